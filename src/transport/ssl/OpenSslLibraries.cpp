/*
 * Opens OpenSSL's crypto and SSL libraries from one folder with dlopen and fills the process-wide
 * table of function pointers through which OpenSSL is called. Both loaders, the reporting
 * LoadSSLLibraries and loadSslLibrariesQuietly, open what is missing, crypto first. After an
 * opening, bindEntryPoints walks two lists; a listed name that is not found is tried again under
 * its current OpenSSL name, and what stays unfound is null. Handles, table and folder live in
 * function-local statics shared by everything here. A quiet load of both libraries leaves a mark,
 * so that the next LoadSSLLibraries shows the stage messages without opening anything again.
 */
#include "transport/ssl/OpenSslLibraries.h"

#include "platform/core/Prompter.h"

#include <QDir>
#include <QFile>
#include <dlfcn.h>
#include <link.h>
#include <mutex>

#ifndef QEV_OPENSSL_DIR
#error "QEV_OPENSSL_DIR must name the folder of the OpenSSL libraries"
#endif

namespace qev::transport {

using ossl::EntryPoints;

namespace {

enum class Lib { Ssl, Crypto };

// A null handle means not loaded. Each non-null handle stands for exactly one dlopen, which
// UnloadSSLLibraries balances with one dlclose.
struct LoadedLibraries {
    void* crypto = nullptr;
    void* ssl = nullptr;
    void* third = nullptr;   // never loaded here; released with the others
    bool unreported = false; // loaded quietly; the stage messages are still due
};

LoadedLibraries& libraries() {
    static LoadedLibraries instance;
    return instance;
}

EntryPoints& table() {
    static EntryPoints instance;
    return instance;
}

QString& folderOverride() {
    static QString folder;
    return folder;
}

// Keeps the low 32 bits of the address as a signed number: a low half of 0x00000400 shows as 1024,
// 0xFFFFFFF0 as -16, and a handle of 0x5500000000, whose low half is 0, as 1.
std::int32_t handleNumber(void* handle) {
    if (!handle)
        return 0;
    // A readable number for the messages; a loaded library never shows as 0.
    const auto number =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handle)));
    return number != 0 ? number : 1;
}

// Only what the library itself exports: dlsym on a handle would also answer from the
// libraries it depends on.
void* exportOf(void* handle, const char* name) {
    // dlsym takes a null handle as RTLD_DEFAULT and would search the whole process, finding
    // functions of an OpenSSL that something else has loaded.
    if (!handle)
        return nullptr;
    void* found = ::dlsym(handle, name);
    if (!found)
        return nullptr;
    // own is the link map of the opened library, holder that of the library containing the
    // address. X509_digest asked of the SSL handle is found in libcrypto, so the two differ and
    // the answer is null; bindEntryPoints then asks the crypto library.
    link_map* own = nullptr;
    link_map* holder = nullptr;
    Dl_info info{};
    // The two calls report success in opposite ways: dlinfo with 0, dladdr1 with a nonzero value.
    // A failure of either counts as not found.
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &own) != 0 ||
        !::dladdr1(found, &info, reinterpret_cast<void**>(&holder), RTLD_DL_LINKMAP) || holder != own)
        return nullptr;
    return found;
}

void* lookup(Lib lib, const char* name) {
    return exportOf(lib == Lib::Ssl ? libraries().ssl : libraries().crypto, name);
}

void* openLibrary(const QString& path) {
    // RTLD_NOW makes a library with unresolved symbols fail here with null instead of at some
    // later call. RTLD_LOCAL keeps its symbols out of the global scope, where other libraries
    // could pick them up.
    return ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
}

void show(const QString& text) {
    Prompter::current().showMessage(text);
}

template <class F> void assign(F& slot, void* address) {
    slot = reinterpret_cast<F>(address);
}

// Listed entry points whose current OpenSSL name takes other arguments reach it through these.
int libraryInitByCurrentName() {
    // The adapters read table() when called, not while binding, so they work only after
    // bindEntryPoints has put the new table in place.
    return table().OPENSSL_init_ssl(0, nullptr);
}
void errorStringsByCurrentName() {
    table().OPENSSL_init_ssl(ossl::kOpensslInitLoadSslStrings | ossl::kOpensslInitLoadCryptoStrings, nullptr);
}
void* storeAppDataByCurrentName(ossl::X509_STORE_CTX* store) {
    return table().X509_STORE_CTX_get_ex_data(store, 0);
}
int contextVersionByCurrentName(const ossl::SSL_CTX* context) {
    // Gives the lowest protocol version the context accepts, for example 0x0303 (771) for TLS 1.2,
    // and 0 when no minimum was set. The control call takes a non-const context, hence the cast;
    // this command only reads.
    return static_cast<int>(table().SSL_CTX_ctrl(const_cast<ossl::SSL_CTX*>(context),
                                                 ossl::kSslCtrlGetMinProtoVersion, 0, nullptr));
}
unsigned long nameHashByCurrentName(const ossl::X509_NAME* name) {
    int ok = 0;
    // The null arguments select the default library context and properties. ok stays 0 on failure,
    // and the result is then 0 whatever came back.
    const unsigned long hash = table().X509_NAME_hash_ex(name, nullptr, nullptr, &ok);
    return ok ? hash : 0;
}

using Assign = void (*)(EntryPoints&, void*);

struct Binding {
    const char* name;
    Lib lib;
    Assign bind;
    // Today's OpenSSL name of the same function, tried when the listed name is missing.
    const char* currentName = nullptr;
    Lib currentLib = Lib::Ssl;
    Assign bindCurrent = nullptr; // null: the current function goes into the slot as it is
};

#define QEV_SLOT(member)                                                                                     \
    [](EntryPoints& t, void* p) {                                                                            \
        assign(t.member, p);                                                                                 \
    }
// Fills two slots: the current function goes into its own, where the adapter finds it through
// table(), and the adapter goes into the listed one. The pass over kExtra later writes the same
// address into the first slot again.
#define QEV_ADAPTED(member, current, adapter)                                                                \
    [](EntryPoints& t, void* p) {                                                                            \
        assign(t.current, p);                                                                                \
        t.member = &adapter;                                                                                 \
    }
// The slot's own spelling is the symbol looked up, so renaming a field of EntryPoints changes what
// is searched for.
#define QEV_LISTED(member, lib)                                                                              \
    { #member, Lib::lib, QEV_SLOT(member) }
#define QEV_RENAMED(member, lib, current, currentLib)                                                        \
    { #member, Lib::lib, QEV_SLOT(member), current, Lib::currentLib }
#define QEV_WRAPPED(member, lib, current, currentLib, adapter)                                               \
    { #member, Lib::lib, QEV_SLOT(member), #current, Lib::currentLib, QEV_ADAPTED(member, current, adapter) }

// The listed entry points in their order of resolution. SSLv2 and SSLv3 have no counterpart in
// today's OpenSSL and stay unbound; the version-flexible SSLv23 methods are today's TLS methods.
const Binding kListed[] = {
    QEV_LISTED(SSL_CTX_set_cipher_list, Ssl),
    QEV_LISTED(SSL_CTX_new, Ssl),
    QEV_LISTED(SSL_CTX_free, Ssl),
    QEV_LISTED(SSL_set_fd, Ssl),
    QEV_LISTED(SSL_CTX_use_PrivateKey_file, Ssl),
    QEV_LISTED(SSL_CTX_use_certificate_file, Ssl),
    QEV_WRAPPED(SSL_load_error_strings, Ssl, OPENSSL_init_ssl, Ssl, errorStringsByCurrentName),
    QEV_LISTED(SSL_state_string_long, Ssl),
    QEV_RENAMED(SSL_get_peer_certificate, Ssl, "SSL_get1_peer_certificate", Ssl),
    QEV_LISTED(SSL_CTX_set_verify, Ssl),
    QEV_LISTED(SSL_CTX_set_verify_depth, Ssl),
    QEV_LISTED(SSL_CTX_get_verify_depth, Ssl),
    QEV_LISTED(SSL_CTX_set_default_passwd_cb, Ssl),
    QEV_LISTED(SSL_CTX_set_default_passwd_cb_userdata, Ssl),
    QEV_LISTED(SSL_CTX_check_private_key, Ssl),
    QEV_LISTED(SSL_new, Ssl),
    QEV_LISTED(SSL_free, Ssl),
    QEV_LISTED(SSL_accept, Ssl),
    QEV_LISTED(SSL_connect, Ssl),
    QEV_LISTED(SSL_read, Ssl),
    QEV_LISTED(SSL_peek, Ssl),
    QEV_LISTED(SSL_write, Ssl),
    QEV_LISTED(SSL_get_error, Ssl),
    QEV_LISTED(SSLv2_method, Ssl),
    QEV_LISTED(SSLv2_server_method, Ssl),
    QEV_LISTED(SSLv2_client_method, Ssl),
    QEV_LISTED(SSLv3_method, Ssl),
    QEV_LISTED(SSLv3_server_method, Ssl),
    QEV_LISTED(SSLv3_client_method, Ssl),
    QEV_RENAMED(SSLv23_method, Ssl, "TLS_method", Ssl),
    QEV_RENAMED(SSLv23_server_method, Ssl, "TLS_server_method", Ssl),
    QEV_RENAMED(SSLv23_client_method, Ssl, "TLS_client_method", Ssl),
    QEV_LISTED(TLSv1_method, Ssl),
    QEV_LISTED(TLSv1_server_method, Ssl),
    QEV_LISTED(TLSv1_client_method, Ssl),
    QEV_LISTED(SSL_shutdown, Ssl),
    QEV_LISTED(SSL_set_connect_state, Ssl),
    QEV_LISTED(SSL_set_accept_state, Ssl),
    QEV_LISTED(SSL_set_shutdown, Ssl),
    QEV_LISTED(SSL_CTX_load_verify_locations, Ssl),
    QEV_LISTED(SSL_get_session, Ssl),
    QEV_WRAPPED(SSL_library_init, Ssl, OPENSSL_init_ssl, Ssl, libraryInitByCurrentName),
    QEV_RENAMED(SSL_CTX_set_info_callback_nx, Ssl, "SSL_CTX_set_info_callback", Ssl),
    QEV_WRAPPED(X509_STORE_CTX_get_app_data_nx, Ssl, X509_STORE_CTX_get_ex_data, Crypto,
                storeAppDataByCurrentName),
    QEV_RENAMED(SSL_SESSION_get_id_nx, Ssl, "SSL_SESSION_get_id", Ssl),
    QEV_RENAMED(SSL_SESSION_get_id_ctx_nx, Ssl, "SSL_SESSION_get0_id_context", Ssl),
    QEV_WRAPPED(SSL_CTX_get_version_nx, Ssl, SSL_CTX_ctrl, Ssl, contextVersionByCurrentName),
    QEV_RENAMED(SSL_CTX_set_options_nx, Ssl, "SSL_CTX_set_options", Ssl),
    QEV_LISTED(X509_NAME_oneline, Crypto),
    QEV_WRAPPED(X509_NAME_hash, Ssl, X509_NAME_hash_ex, Crypto, nameHashByCurrentName),
    QEV_LISTED(X509_set_issuer_name, Crypto),
    QEV_LISTED(X509_get_issuer_name, Crypto),
    QEV_LISTED(X509_set_subject_name, Crypto),
    QEV_LISTED(X509_get_subject_name, Crypto),
    QEV_RENAMED(X509_digest, Ssl, "X509_digest", Crypto),
    QEV_RENAMED(EVP_md5, Ssl, "EVP_md5", Crypto),
    QEV_RENAMED(X509_get_notBefore_nx, Ssl, "X509_get0_notBefore", Crypto),
    QEV_RENAMED(X509_get_notAfter_nx, Ssl, "X509_get0_notAfter", Crypto),
    QEV_LISTED(X509_STORE_CTX_get_error, Crypto),
    QEV_LISTED(X509_STORE_CTX_set_error, Crypto),
    QEV_LISTED(X509_STORE_CTX_get_error_depth, Crypto),
    QEV_LISTED(X509_STORE_CTX_get_current_cert, Crypto),
    QEV_LISTED(RAND_screen, Crypto),
    QEV_RENAMED(des_set_odd_parity, Crypto, "DES_set_odd_parity", Crypto),
    QEV_RENAMED(des_set_key, Crypto, "DES_set_key", Crypto),
    QEV_RENAMED(des_ecb_encrypt, Crypto, "DES_ecb_encrypt", Crypto),
    QEV_LISTED(SSL_set_ex_data, Ssl),
    QEV_LISTED(SSL_get_ex_data, Ssl),
    QEV_LISTED(SSL_load_client_CA_file, Ssl),
    QEV_LISTED(SSL_CTX_set_client_CA_list, Ssl),
    QEV_LISTED(SSL_CTX_set_default_verify_paths, Ssl),
    QEV_LISTED(SSL_CTX_set_session_id_context, Ssl),
    QEV_LISTED(SSL_CIPHER_description, Ssl),
    QEV_LISTED(SSL_get_current_cipher, Ssl),
    QEV_LISTED(SSL_CIPHER_get_name, Ssl),
    QEV_LISTED(SSL_CIPHER_get_version, Ssl),
    QEV_LISTED(SSL_CIPHER_get_bits, Ssl),
};
static_assert(std::size(kListed) == 77);

// Bound after the listed ones, without messages.
const Binding kExtra[] = {
    QEV_LISTED(OPENSSL_init_ssl, Ssl),
    QEV_LISTED(SSL_ctrl, Ssl),
    QEV_LISTED(SSL_CTX_ctrl, Ssl),
    QEV_LISTED(SSL_set1_host, Ssl),
    QEV_LISTED(SSL_get0_param, Ssl),
    QEV_LISTED(SSL_get_verify_result, Ssl),
    QEV_LISTED(SSL_pending, Ssl),
    QEV_LISTED(X509_VERIFY_PARAM_set1_ip_asc, Crypto),
    QEV_LISTED(X509_verify_cert_error_string, Crypto),
    QEV_LISTED(X509_STORE_CTX_get_ex_data, Crypto),
    QEV_LISTED(X509_NAME_hash_ex, Crypto),
    QEV_LISTED(X509_free, Crypto),
    QEV_LISTED(ERR_get_error, Crypto),
    QEV_LISTED(ERR_error_string_n, Crypto),
    QEV_LISTED(ERR_clear_error, Crypto),
    QEV_LISTED(BIO_new_mem_buf, Crypto),
    QEV_LISTED(BIO_free, Crypto),
    QEV_LISTED(PEM_read_bio_X509, Crypto),
    QEV_LISTED(PEM_read_bio_PrivateKey, Crypto),
    QEV_LISTED(d2i_PKCS12_bio, Crypto),
    QEV_LISTED(PKCS12_verify_mac, Crypto),
    QEV_LISTED(PKCS12_parse, Crypto),
    QEV_LISTED(PKCS12_free, Crypto),
    QEV_LISTED(EVP_PKEY_free, Crypto),
    QEV_LISTED(X509_check_private_key, Crypto),
    QEV_LISTED(X509_cmp_current_time, Crypto),
    QEV_LISTED(ASN1_TIME_to_tm, Crypto),
    QEV_LISTED(OPENSSL_sk_num, Crypto),
    QEV_LISTED(OPENSSL_sk_value, Crypto),
    QEV_LISTED(OPENSSL_sk_free, Crypto),
    QEV_LISTED(SSL_CTX_use_certificate, Ssl),
    QEV_LISTED(SSL_CTX_use_PrivateKey, Ssl),
    QEV_LISTED(SSL_CTX_set_client_cert_cb, Ssl),
};

#undef QEV_SLOT
#undef QEV_ADAPTED
#undef QEV_LISTED
#undef QEV_RENAMED
#undef QEV_WRAPPED

// Builds a complete new table and then replaces the old one, so no address from an earlier binding
// survives for a symbol that is not found now. A library that is not loaded gives null for all its
// names.
void bindEntryPoints() {
    EntryPoints fresh;
    for (const Binding& b : kListed) {
        if (void* address = lookup(b.lib, b.name)) {
            b.bind(fresh, address);
        } else if (b.currentName) {
            // SSLv23_method, for example, is not exported by a current libssl; TLS_method is then
            // looked up and its address put into the SSLv23_method slot.
            if (void* current = lookup(b.currentLib, b.currentName))
                (b.bindCurrent ? b.bindCurrent : b.bind)(fresh, current);
        }
    }
    // No fallback name here: a missing symbol stores null, and the lack shows only when the
    // function is needed.
    for (const Binding& b : kExtra)
        b.bind(fresh, lookup(b.lib, b.name));
    table() = fresh;
}

struct EntryPointMessage {
    const char* label;
    bool (*bound)(const EntryPoints&);
};

#define QEV_MESSAGE(label, member)                                                                           \
    {                                                                                                        \
        label, [](const EntryPoints& t) {                                                                    \
            return t.member != nullptr;                                                                      \
        }                                                                                                    \
    }
const EntryPointMessage kMessages[] = {
    QEV_MESSAGE("@NxSslMethodV2 =", SSLv2_method),
    QEV_MESSAGE("@NxSslMethodServerV2 =", SSLv2_server_method),
    QEV_MESSAGE("@NxSslMethodClientV2 =", SSLv2_client_method),
    QEV_MESSAGE("@NxSslMethodServerV3 =", SSLv3_server_method),
    QEV_MESSAGE("@NxSslMethodV23 =", SSLv23_method),
    QEV_MESSAGE("@NxSslMethodServerV23 =", SSLv23_server_method),
    QEV_MESSAGE("@NxSslMethodClientV23 =", SSLv23_client_method),
    QEV_MESSAGE("@NxSslCtxSetInfoCallback =", SSL_CTX_set_info_callback_nx),
    QEV_MESSAGE("@NxSslX509StoreCtxGetAppData =", X509_STORE_CTX_get_app_data_nx),
    QEV_MESSAGE("@NxSslSessionGetId =", SSL_SESSION_get_id_nx),
    QEV_MESSAGE("@NxSslSessionGetIdCtx =", SSL_SESSION_get_id_ctx_nx),
    QEV_MESSAGE("@NxSslCtxGetVersion =", SSL_CTX_get_version_nx),
    QEV_MESSAGE("@NxSslCtxSetOptions =", SSL_CTX_set_options_nx),
    QEV_MESSAGE("@NxSslX509GetNotBefore =", X509_get_notBefore_nx),
    QEV_MESSAGE("@NxSslX509GetNotAfter =", X509_get_notAfter_nx),
    QEV_MESSAGE("@NxSSLLoadClientCAFile =", SSL_load_client_CA_file),
    QEV_MESSAGE("@NxSSLCtxSetClientCAList =", SSL_CTX_set_client_CA_list),
};
#undef QEV_MESSAGE
static_assert(std::size(kMessages) == 17);

// Builds an absolute path with its dot parts folded away, so the folder /opt/a/../ssl gives
// /opt/ssl/ plus the file name; whether the file exists is left to dlopen.
QString libraryPath(const char* fileName) {
    return QDir::cleanPath(QDir(openSslFolder()).absoluteFilePath(QString::fromLatin1(fileName)));
}

} // namespace

QString openSslFolder() {
    return folderOverride().isEmpty() ? QStringLiteral(QEV_OPENSSL_DIR) : folderOverride();
}

// Affects libraries opened afterwards; those already open stay until UnloadSSLLibraries. An empty
// folder brings back the built-in one.
void setOpenSslFolderForTests(const QString& folder) {
    folderOverride() = folder;
}

QString cryptoLibraryPath() {
    return libraryPath(kCryptoLibraryName);
}

QString sslLibraryPath() {
    return libraryPath(kSslLibraryName);
}

// Returns true only when both libraries are open; one that failed is tried again at the next call.
// It takes no lock of its own, unlike loadSslLibrariesQuietly.
bool LoadSSLLibraries() {
    LoadedLibraries& libs = libraries();
    if (libs.unreported) {
        // Loaded without messages for a certificate check: the first start reports them now.
        libs.unreported = false;
        show(QStringLiteral("#002 - LoadSSLOpenHeaders"));
        show(QStringLiteral("#003 - LoadSSLOpenHeaders ") + cryptoLibraryPath() +
             QString::number(handleNumber(libs.crypto)));
        show(QStringLiteral("#004 - LoadSSLOpenHeaders ") + sslLibraryPath() +
             QString::number(handleNumber(libs.ssl)));
        show(QStringLiteral("#5 - LoadSSLOpenHeaders"));
        for (const EntryPointMessage& m : kMessages)
            show(QString::fromLatin1(m.label) +
                 (m.bound(table()) ? QStringLiteral("-1") : QStringLiteral("0")));
        return libs.crypto && libs.ssl;
    }
    show(QStringLiteral("#002 - LoadSSLOpenHeaders"));
    const QString cryptoPath = cryptoLibraryPath();
    const bool cryptoWasLoaded = libs.crypto != nullptr;
    // Crypto goes first: libssl depends on it, and the loader then meets that need with the copy
    // already open rather than searching its own path. Opening an open library again would raise
    // its reference count beyond the single dlclose.
    if (!libs.crypto)
        libs.crypto = openLibrary(cryptoPath);
    show(QStringLiteral("#003 - LoadSSLOpenHeaders ") + cryptoPath +
         QString::number(handleNumber(libs.crypto)));
    if (libs.ssl) {
        // A crypto library that arrives after the SSL library still gets its entry points bound.
        if (!cryptoWasLoaded && libs.crypto)
            bindEntryPoints();
        return libs.crypto != nullptr;
    }

    const QString sslPath = sslLibraryPath();
    libs.ssl = openLibrary(sslPath);
    show(QStringLiteral("#004 - LoadSSLOpenHeaders ") + sslPath + QString::number(handleNumber(libs.ssl)));
    // Runs even when a library failed to open; its slots then stay null while those of the other
    // are filled.
    bindEntryPoints();
    show(QStringLiteral("#5 - LoadSSLOpenHeaders"));
    for (const EntryPointMessage& m : kMessages)
        show(QString::fromLatin1(m.label) + (m.bound(table()) ? QStringLiteral("-1") : QStringLiteral("0")));
    return libs.crypto && libs.ssl;
}

bool loadSslLibrariesQuietly() {
    // The mutex is not recursive: a thread already holding it must not come in here.
    std::lock_guard lock(openSslStartMutex());
    LoadedLibraries& libs = libraries();
    if (libs.crypto && libs.ssl)
        return true;
    const bool none = !libs.crypto && !libs.ssl;
    if (!libs.crypto)
        libs.crypto = openLibrary(cryptoLibraryPath());
    if (!libs.ssl)
        libs.ssl = openLibrary(sslLibraryPath());
    bindEntryPoints();
    // none was taken before the opening, so the mark is set only if this call opened both
    // libraries; with one of them open beforehand it stays off.
    libs.unreported = none && libs.crypto && libs.ssl;
    return libs.crypto && libs.ssl;
}

std::mutex& openSslStartMutex() {
    static std::mutex mutex;
    return mutex;
}

void UnloadSSLLibraries() {
    LoadedLibraries& libs = libraries();
    libs.unreported = false;
    // The SSL library is closed before the crypto library it depends on. The loop goes over the
    // addresses of the fields, so each field itself is set to null and a second call closes
    // nothing.
    for (void** handle : {&libs.ssl, &libs.crypto, &libs.third}) {
        if (*handle)
            ::dlclose(*handle);
        *handle = nullptr;
    }
}

std::int32_t cryptoLibraryHandle() {
    return handleNumber(libraries().crypto);
}

std::int32_t sslLibraryHandle() {
    return handleNumber(libraries().ssl);
}

void* lookupSslFunction(const char* name) {
    return lookup(Lib::Ssl, name);
}

void* lookupCryptoFunction(const char* name) {
    return lookup(Lib::Crypto, name);
}

// The reference stays valid across a new binding, which replaces the contents in place; a function
// pointer copied out of it does not follow.
const EntryPoints& openSsl() {
    return table();
}

// Returned by reference for callers to change in place. It is a plain integer, so changes from
// several threads need a common lock.
std::int32_t& sslLibraryUseCount() {
    static std::int32_t count = 0;
    return count;
}

int setSslAppData(ossl::SSL* ssl, void* data) {
    // Index 0 is the place of OpenSSL's app data. An unbound function gives 0, the same as
    // OpenSSL's own failure.
    return table().SSL_set_ex_data ? table().SSL_set_ex_data(ssl, 0, data) : 0;
}

void* sslAppData(const ossl::SSL* ssl) {
    return table().SSL_get_ex_data ? table().SSL_get_ex_data(ssl, 0) : nullptr;
}

// RAND_screen exists only in Windows builds of OpenSSL, so this normally does nothing here;
// current versions seed themselves.
void seedRandomFromScreen() {
    if (table().RAND_screen)
        table().RAND_screen();
}

} // namespace qev::transport
