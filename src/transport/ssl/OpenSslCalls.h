// Calls through the bound entry-point table that never go through a null entry, and the text of
// OpenSSL's error queue for messages.
#pragma once

#include "transport/ssl/OpenSslErrors.h"
#include "transport/ssl/OpenSslLibraries.h"

namespace qev::transport {

template <class F> F requireEntryPoint(F entry, const char* name) {
    if (!entry)
        throw ENxOSSLMissingEntryPoint(name);
    return entry;
}

// The entry point of that name, or ENxOSSLMissingEntryPoint when it was not bound.
#define QEV_OSSL(name) ::qev::transport::requireEntryPoint(::qev::transport::openSsl().name, #name)

// Empties OpenSSL's error queue of this thread; its entries joined with "; ", empty when none.
QString takeOpenSslErrors();
// Empties the queue before a call whose errors are to be reported.
void clearOpenSslErrors();

} // namespace qev::transport
