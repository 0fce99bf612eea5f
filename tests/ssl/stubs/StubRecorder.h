/* Stand-in OpenSSL libraries for the loader tests: each call is reported to the test. */
#pragma once

typedef void (*StubRecorder)(const char* call);
