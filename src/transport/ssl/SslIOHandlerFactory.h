// The TLS I/O handler as the encrypted transport of a call uses it: trusted roots from
// "Zevora1.pfx" in the current folder, the peer verified, a chain of depth 1.
#pragma once

#include "transport/ssl/NxSSLIOHandlerSocket.h"

#include <memory>

namespace qev::transport {

// The file of trusted root certificates, a bare name resolved against the current folder.
inline constexpr const char* kTrustedRootFile = "Zevora1.pfx";
// The read time-out of the encrypted call; the handshake is held to it as well.
inline constexpr int kSslCallReadTimeoutMs = 14000;

std::unique_ptr<NxSSLIOHandlerSocket> makeCallSslIOHandler();

} // namespace qev::transport
