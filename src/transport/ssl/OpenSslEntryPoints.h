// The table of OpenSSL entry points bound at run time: the SSL layer calls OpenSSL only through it.
// Keep this header away from OpenSSL's own headers: their macros carry several of these names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

namespace qev::transport::ossl {

// Opaque stand-ins for OpenSSL's types; we only ever hold pointers to them.
struct SSL;
// These types are never completed here, so sizeof and member access on them do not compile;
// objects come from the table's functions and go back through the matching free function.
struct SSL_CTX;
struct SSL_METHOD;
struct SSL_SESSION;
struct SSL_CIPHER;
struct X509;
struct X509_NAME;
struct X509_STORE_CTX;
struct X509_VERIFY_PARAM;
struct EVP_MD;
struct ASN1_TIME;
struct STACK_OF_X509_NAME;
struct DES_key_schedule;
struct BIO;
struct EVP_PKEY;
struct PKCS12;
// The untyped stack beneath OpenSSL's typed ones; the element type is known only to the caller,
// who casts what OPENSSL_sk_value returns.
struct OPENSSL_STACK;
using DES_cblock = unsigned char[8];

using VerifyCallback = int (*)(int preverifyOk, X509_STORE_CTX* store);
using PasswordCallback = int (*)(char* buffer, int size, int rwflag, void* userdata);
using InfoCallback = void (*)(const SSL* ssl, int where, int ret);
using ClientCertCallback = int (*)(SSL* ssl, X509** certificate, EVP_PKEY** key);

// Constants of OpenSSL's stable interface used through the generic control calls.
inline constexpr int kSslFiletypePem = 1;
// Verify modes are bits to be ORed: 0x01 | 0x02 = 0x03 makes a server also refuse a client that
// sends no certificate. The 0x02 and 0x04 bits count only on the server side and only together
// with 0x01.
inline constexpr int kSslVerifyNone = 0;
inline constexpr int kSslVerifyPeer = 0x01;
inline constexpr int kSslVerifyFailIfNoPeerCert = 0x02;
inline constexpr int kSslVerifyClientOnce = 0x04;
// Results of SSL_get_error, which must run on the same thread directly after the failed call,
// because it also looks at that thread's error queue; a leftover entry there can turn a harmless
// result into kSslErrorSsl.
inline constexpr int kSslErrorNone = 0;
inline constexpr int kSslErrorSsl = 1;
// Not failures: the same call is repeated once the socket is readable or writable. A read can ask
// for writing and a write for reading, since TLS handshake messages may flow in between.
inline constexpr int kSslErrorWantRead = 2;
inline constexpr int kSslErrorWantWrite = 3;
// Fatal like kSslErrorSsl: the connection takes no more I/O after it, and SSL_shutdown must not be
// called.
inline constexpr int kSslErrorSyscall = 5;
// The peer closed its sending side properly with a close_notify, so this is the regular end of the
// data rather than a cut connection.
inline constexpr int kSslErrorZeroReturn = 6;
// SSL_set_tlsext_host_name is a macro in OpenSSL and has no symbol to bind; SSL_ctrl(ssl, 55, 0,
// name) is the call behind it.
inline constexpr int kSslCtrlSetTlsextHostname = 55;
inline constexpr long kTlsextNametypeHostName = 0;
inline constexpr int kSslCtrlSetMinProtoVersion = 123;
inline constexpr int kSslCtrlGetMinProtoVersion = 130;
// Major byte 3, minor byte 3: TLS counts on from SSL 3.0 (0x0300), so 1.0 is 0x0301 and 1.2 is
// 0x0303.
inline constexpr long kTls12Version = 0x0303;
inline constexpr long kX509VerifyOk = 0;
// With a long argument of 0 the context takes over the caller's reference to the certificate, with
// 1 it adds its own; freeing the certificate after the first form would release it twice.
inline constexpr int kSslCtrlChainCert = 89;
inline constexpr std::uint64_t kOpensslInitLoadCryptoStrings = 0x00000002ULL;
inline constexpr std::uint64_t kOpensslInitLoadSslStrings = 0x00200000ULL;

// Each slot is null until binding finds its function, so a call needs a null check or QEV_OSSL
// first. Signatures are written by hand and the addresses are cast to them unchecked: a wrong
// parameter type compiles and breaks at the call.
struct EntryPoints {
    // The listed entry points, in the order they are resolved.
    int (*SSL_CTX_set_cipher_list)(SSL_CTX*, const char*) = nullptr;
    SSL_CTX* (*SSL_CTX_new)(const SSL_METHOD*) = nullptr;
    void (*SSL_CTX_free)(SSL_CTX*) = nullptr;
    int (*SSL_set_fd)(SSL*, int) = nullptr;
    int (*SSL_CTX_use_PrivateKey_file)(SSL_CTX*, const char*, int) = nullptr;
    int (*SSL_CTX_use_certificate_file)(SSL_CTX*, const char*, int) = nullptr;
    void (*SSL_load_error_strings)() = nullptr;
    const char* (*SSL_state_string_long)(const SSL*) = nullptr;
    // Adds a reference: the result goes to X509_free, unlike the session from SSL_get_session,
    // which stays the connection's.
    X509* (*SSL_get_peer_certificate)(const SSL*) = nullptr;
    void (*SSL_CTX_set_verify)(SSL_CTX*, int, VerifyCallback) = nullptr;
    void (*SSL_CTX_set_verify_depth)(SSL_CTX*, int) = nullptr;
    int (*SSL_CTX_get_verify_depth)(const SSL_CTX*) = nullptr;
    void (*SSL_CTX_set_default_passwd_cb)(SSL_CTX*, PasswordCallback) = nullptr;
    void (*SSL_CTX_set_default_passwd_cb_userdata)(SSL_CTX*, void*) = nullptr;
    int (*SSL_CTX_check_private_key)(const SSL_CTX*) = nullptr;
    SSL* (*SSL_new)(SSL_CTX*) = nullptr;
    void (*SSL_free)(SSL*) = nullptr;
    int (*SSL_accept)(SSL*) = nullptr;
    int (*SSL_connect)(SSL*) = nullptr;
    int (*SSL_read)(SSL*, void*, int) = nullptr;
    int (*SSL_peek)(SSL*, void*, int) = nullptr;
    int (*SSL_write)(SSL*, const void*, int) = nullptr;
    int (*SSL_get_error)(const SSL*, int) = nullptr;
    const SSL_METHOD* (*SSLv2_method)() = nullptr;
    const SSL_METHOD* (*SSLv2_server_method)() = nullptr;
    const SSL_METHOD* (*SSLv2_client_method)() = nullptr;
    const SSL_METHOD* (*SSLv3_method)() = nullptr;
    const SSL_METHOD* (*SSLv3_server_method)() = nullptr;
    const SSL_METHOD* (*SSLv3_client_method)() = nullptr;
    const SSL_METHOD* (*SSLv23_method)() = nullptr;
    const SSL_METHOD* (*SSLv23_server_method)() = nullptr;
    const SSL_METHOD* (*SSLv23_client_method)() = nullptr;
    const SSL_METHOD* (*TLSv1_method)() = nullptr;
    const SSL_METHOD* (*TLSv1_server_method)() = nullptr;
    const SSL_METHOD* (*TLSv1_client_method)() = nullptr;
    int (*SSL_shutdown)(SSL*) = nullptr;
    void (*SSL_set_connect_state)(SSL*) = nullptr;
    void (*SSL_set_accept_state)(SSL*) = nullptr;
    void (*SSL_set_shutdown)(SSL*, int) = nullptr;
    int (*SSL_CTX_load_verify_locations)(SSL_CTX*, const char*, const char*) = nullptr;
    SSL_SESSION* (*SSL_get_session)(const SSL*) = nullptr;
    int (*SSL_library_init)() = nullptr;
    void (*SSL_CTX_set_info_callback_nx)(SSL_CTX*, InfoCallback) = nullptr;
    void* (*X509_STORE_CTX_get_app_data_nx)(X509_STORE_CTX*) = nullptr;
    const unsigned char* (*SSL_SESSION_get_id_nx)(const SSL_SESSION*, unsigned int*) = nullptr;
    const unsigned char* (*SSL_SESSION_get_id_ctx_nx)(const SSL_SESSION*, unsigned int*) = nullptr;
    int (*SSL_CTX_get_version_nx)(const SSL_CTX*) = nullptr;
    std::uint64_t (*SSL_CTX_set_options_nx)(SSL_CTX*, std::uint64_t) = nullptr;
    char* (*X509_NAME_oneline)(const X509_NAME*, char*, int) = nullptr;
    unsigned long (*X509_NAME_hash)(const X509_NAME*) = nullptr;
    int (*X509_set_issuer_name)(X509*, const X509_NAME*) = nullptr;
    X509_NAME* (*X509_get_issuer_name)(const X509*) = nullptr;
    int (*X509_set_subject_name)(X509*, const X509_NAME*) = nullptr;
    X509_NAME* (*X509_get_subject_name)(const X509*) = nullptr;
    int (*X509_digest)(const X509*, const EVP_MD*, unsigned char*, unsigned int*) = nullptr;
    const EVP_MD* (*EVP_md5)() = nullptr;
    const ASN1_TIME* (*X509_get_notBefore_nx)(const X509*) = nullptr;
    const ASN1_TIME* (*X509_get_notAfter_nx)(const X509*) = nullptr;
    int (*X509_STORE_CTX_get_error)(const X509_STORE_CTX*) = nullptr;
    void (*X509_STORE_CTX_set_error)(X509_STORE_CTX*, int) = nullptr;
    int (*X509_STORE_CTX_get_error_depth)(const X509_STORE_CTX*) = nullptr;
    X509* (*X509_STORE_CTX_get_current_cert)(const X509_STORE_CTX*) = nullptr;
    void (*RAND_screen)() = nullptr;
    void (*des_set_odd_parity)(DES_cblock*) = nullptr;
    int (*des_set_key)(const DES_cblock*, DES_key_schedule*) = nullptr;
    void (*des_ecb_encrypt)(const DES_cblock*, DES_cblock*, DES_key_schedule*, int) = nullptr;
    int (*SSL_set_ex_data)(SSL*, int, void*) = nullptr;
    void* (*SSL_get_ex_data)(const SSL*, int) = nullptr;
    STACK_OF_X509_NAME* (*SSL_load_client_CA_file)(const char*) = nullptr;
    void (*SSL_CTX_set_client_CA_list)(SSL_CTX*, STACK_OF_X509_NAME*) = nullptr;
    int (*SSL_CTX_set_default_verify_paths)(SSL_CTX*) = nullptr;
    int (*SSL_CTX_set_session_id_context)(SSL_CTX*, const unsigned char*, unsigned int) = nullptr;
    char* (*SSL_CIPHER_description)(const SSL_CIPHER*, char*, int) = nullptr;
    const SSL_CIPHER* (*SSL_get_current_cipher)(const SSL*) = nullptr;
    const char* (*SSL_CIPHER_get_name)(const SSL_CIPHER*) = nullptr;
    const char* (*SSL_CIPHER_get_version)(const SSL_CIPHER*) = nullptr;
    int (*SSL_CIPHER_get_bits)(const SSL_CIPHER*, int*) = nullptr;

    // Entry points of today's OpenSSL that the TLS handler needs beyond the listed ones, and
    // the current names behind listed entry points whose signature changed.
    int (*OPENSSL_init_ssl)(std::uint64_t, const void*) = nullptr;
    long (*SSL_ctrl)(SSL*, int, long, void*) = nullptr;
    long (*SSL_CTX_ctrl)(SSL_CTX*, int, long, void*) = nullptr;
    int (*SSL_set1_host)(SSL*, const char*) = nullptr;
    X509_VERIFY_PARAM* (*SSL_get0_param)(SSL*) = nullptr;
    // Also gives kX509VerifyOk when the peer sent no certificate, so it proves something only
    // along with a certificate being present.
    long (*SSL_get_verify_result)(const SSL*) = nullptr;
    // Decrypted bytes already held in memory; waiting on the socket would not report them, so this
    // is asked before a wait.
    int (*SSL_pending)(const SSL*) = nullptr;
    int (*X509_VERIFY_PARAM_set1_ip_asc)(X509_VERIFY_PARAM*, const char*) = nullptr;
    const char* (*X509_verify_cert_error_string)(long) = nullptr;
    void* (*X509_STORE_CTX_get_ex_data)(const X509_STORE_CTX*, int) = nullptr;
    unsigned long (*X509_NAME_hash_ex)(const X509_NAME*, void*, const char*, int*) = nullptr;
    void (*X509_free)(X509*) = nullptr;
    unsigned long (*ERR_get_error)() = nullptr;
    void (*ERR_error_string_n)(unsigned long, char*, std::size_t) = nullptr;
    void (*ERR_clear_error)() = nullptr;

    // Client certificates: PEM and PKCS#12 files read from memory, their checks, and their use
    // on a context.
    BIO* (*BIO_new_mem_buf)(const void*, int) = nullptr;
    // The memory behind a BIO_new_mem_buf is not copied, so it has to stay alive and unchanged
    // until this call.
    int (*BIO_free)(BIO*) = nullptr;
    X509* (*PEM_read_bio_X509)(BIO*, X509**, PasswordCallback, void*) = nullptr;
    EVP_PKEY* (*PEM_read_bio_PrivateKey)(BIO*, EVP_PKEY**, PasswordCallback, void*) = nullptr;
    PKCS12* (*d2i_PKCS12_bio)(BIO*, PKCS12**) = nullptr;
    int (*PKCS12_verify_mac)(PKCS12*, const char*, int) = nullptr;
    int (*PKCS12_parse)(PKCS12*, const char*, EVP_PKEY**, X509**, OPENSSL_STACK**) = nullptr;
    void (*PKCS12_free)(PKCS12*) = nullptr;
    void (*EVP_PKEY_free)(EVP_PKEY*) = nullptr;
    int (*X509_check_private_key)(const X509*, const EVP_PKEY*) = nullptr;
    // Negative when the time is past or now, positive when it is still ahead, 0 on an error; 0
    // must not be read as equal.
    int (*X509_cmp_current_time)(const ASN1_TIME*) = nullptr;
    int (*ASN1_TIME_to_tm)(const ASN1_TIME*, std::tm*) = nullptr;
    int (*OPENSSL_sk_num)(const OPENSSL_STACK*) = nullptr;
    void* (*OPENSSL_sk_value)(const OPENSSL_STACK*, int) = nullptr;
    // Frees the stack alone; certificates in it are released one by one with X509_free.
    void (*OPENSSL_sk_free)(OPENSSL_STACK*) = nullptr;
    int (*SSL_CTX_use_certificate)(SSL_CTX*, X509*) = nullptr;
    int (*SSL_CTX_use_PrivateKey)(SSL_CTX*, EVP_PKEY*) = nullptr;
    // A callback returning 1 hands certificate and key over to OpenSSL, which frees them; 0
    // continues the handshake without a certificate.
    void (*SSL_CTX_set_client_cert_cb)(SSL_CTX*, ClientCertCallback) = nullptr;
};

} // namespace qev::transport::ossl
