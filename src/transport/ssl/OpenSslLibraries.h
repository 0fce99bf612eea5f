// Finding and binding the OpenSSL libraries at run time from one fixed folder: the process-wide
// handles, the entry-point table, the use count and the stage messages shown while loading.
#pragma once

#include "transport/ssl/OpenSslEntryPoints.h"

#include <QString>
#include <cstdint>
#include <mutex>

namespace qev::transport {

// File names of the crypto and the SSL library inside the library folder.
inline constexpr const char* kCryptoLibraryName = "libcrypto.so.3";
inline constexpr const char* kSslLibraryName = "libssl.so.3";

// The folder the libraries are loaded from: fixed when the client is built.
QString openSslFolder();
// Points loading at another folder (an empty text goes back to the built-in one). For tests.
void setOpenSslFolderForTests(const QString& folder);
QString cryptoLibraryPath();
QString sslLibraryPath();

// Loads the crypto library, then the SSL library, and binds the entry points, reporting every
// stage in a message box. True when both libraries are loaded.
bool LoadSSLLibraries();
// Loads and binds both libraries without a message, for checks that need OpenSSL before any
// encrypted connection (a client certificate of the default transport). The next
// LoadSSLLibraries() then shows the stages as if it had loaded them. True when both are loaded.
bool loadSslLibrariesQuietly();
// Held while the libraries are loaded or started, so that threads do it once, one after the other.
std::mutex& openSslStartMutex();
// Releases the SSL library, then the crypto library; the entry-point table is kept until the
// next load fills it again.
void UnloadSSLLibraries();

// A handle as the stage messages show it: 0 when the library is not loaded.
std::int32_t cryptoLibraryHandle();
std::int32_t sslLibraryHandle();

// An export of the SSL or the crypto library itself; null when the library is not loaded or
// has no such export.
void* lookupSslFunction(const char* name);
void* lookupCryptoFunction(const char* name);

// The bound entry points. A null entry was not found under any of its names.
const ossl::EntryPoints& openSsl();

// SSL contexts created with a successful library start in this process; never counts down.
std::int32_t& sslLibraryUseCount();

// Application data on an SSL connection, slot 0; does nothing (null, 0) without the entry point.
int setSslAppData(ossl::SSL* ssl, void* data);
void* sslAppData(const ossl::SSL* ssl);
// Seeds the random generator from the screen when the crypto library offers that.
void seedRandomFromScreen();

} // namespace qev::transport
