/* An SSL library of the old kind: SSLv2 methods, the "_nx" exports and the old start calls, but
   no SSLv23 methods and no client CA calls. */
#include "StubRecorder.h"

#include <stddef.h>

static StubRecorder recorder;
static int libraryInitResult = 1;
static void* appData[4];
static int method;

void qev_stub_set_recorder(StubRecorder r) {
    recorder = r;
}
void qev_stub_set_library_init_result(int result) {
    libraryInitResult = result;
}

static void record(const char* call) {
    if (recorder)
        recorder(call);
}

int SSL_library_init(void) {
    record("SSL_library_init");
    return libraryInitResult;
}
void SSL_load_error_strings(void) {
    record("SSL_load_error_strings");
}

const void* SSLv2_method(void) {
    return &method;
}
const void* SSLv2_server_method(void) {
    return &method;
}
const void* SSLv2_client_method(void) {
    return &method;
}
const void* SSLv3_server_method(void) {
    return &method;
}

void SSL_CTX_set_info_callback_nx(void* ctx, void* cb) {
    (void)ctx, (void)cb;
}
void* X509_STORE_CTX_get_app_data_nx(void* store) {
    return store;
}
const unsigned char* SSL_SESSION_get_id_nx(const void* s, unsigned int* len) {
    (void)s;
    *len = 0;
    return NULL;
}
const unsigned char* SSL_SESSION_get_id_ctx_nx(const void* s, unsigned int* len) {
    (void)s;
    *len = 0;
    return NULL;
}
int SSL_CTX_get_version_nx(const void* ctx) {
    (void)ctx;
    return 2;
}
unsigned long SSL_CTX_set_options_nx(void* ctx, unsigned long options) {
    (void)ctx;
    return options;
}
const void* X509_get_notBefore_nx(const void* x) {
    return x;
}
const void* X509_get_notAfter_nx(const void* x) {
    return x;
}

/* Slot-checked application data, so the test sees which index the loader passes. */
int SSL_set_ex_data(void* ssl, int index, void* data) {
    (void)ssl;
    if (index < 0 || index >= 4)
        return 0;
    appData[index] = data;
    return 1;
}
void* SSL_get_ex_data(const void* ssl, int index) {
    (void)ssl;
    return index >= 0 && index < 4 ? appData[index] : NULL;
}

void* qev_stub_app_data(int index) {
    return index >= 0 && index < 4 ? appData[index] : NULL;
}
