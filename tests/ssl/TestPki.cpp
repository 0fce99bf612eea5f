/*
 * Generates throwaway P-256 keys and certificates with OpenSSL and writes them to a folder for TLS
 * tests to load. The constructor does the work in one go: it makes two root CAs and an
 * intermediate, then issues server certificates that differ in issuer, dates or names, and one
 * client certificate. Each certificate comes from a Blueprint through makeCert, and the paths come
 * from the same const methods that tests call later. The CA keys stay in memory and are gone when
 * the constructor returns.
 */
#include "ssl/TestPki.h"

#include <QDir>
#include <QFile>
#include <cstdio>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>
#include <vector>

namespace qev::test {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* x) const { X509_free(x); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// In seconds, the unit X509_gmtime_adj takes: 365 days give 31,536,000, which fits a 32-bit long.
constexpr long kDay = 24 * 60 * 60;

void check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string("making test certificates failed at ") + what);
}

Key newKey() {
    Key key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key");
    return key;
}

// X509_add_ext stores a copy, so the extension made here is still ours to free; -1 appends it. A
// value OpenSSL can't parse throws with that value in the message.
void addExtension(X509* cert, X509V3_CTX* ctx, int nid, const char* value) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value);
    check(ext != nullptr, value);
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// Days count from now, negative ones lying in the past. usage is read only when ca is false, and
// null altNames leaves that extension out.
struct Blueprint {
    const char* commonName;
    long fromDays = -1;
    long toDays = 30;
    bool ca = false;
    const char* altNames = nullptr;
    const char* usage = "serverAuth";
};

// Signed by issuer/issuerKey, or by itself when there is no issuer.
Cert makeCert(const Blueprint& blueprint, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey) {
    // Shared by every TestPki in the process, so two certificates under the same issuer name
    // differ in serial; the first gets 1001. It is a plain long, so only one thread at a time may
    // make certificates.
    static long serial = 1000;
    Cert cert(X509_new());
    X509* x = cert.get();
    // The version field counts from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), ++serial);
    X509_gmtime_adj(X509_getm_notBefore(x), blueprint.fromDays * kDay);
    X509_gmtime_adj(X509_getm_notAfter(x), blueprint.toDays * kDay);
    X509_set_pubkey(x, key);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("qevtester tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(blueprint.commonName), -1, -1, 0);
    X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name);

    X509V3_CTX ctx;
    // The extension builders read from these two certificates: "hash" digests the subject's public
    // key, and "keyid:always" copies the issuer's subject key identifier. The key must therefore
    // be set before this point, and an issuer must already carry its identifier.
    X509V3_set_ctx(&ctx, issuer ? issuer : x, x, nullptr, nullptr, 0);
    addExtension(x, &ctx, NID_basic_constraints, blueprint.ca ? "critical,CA:TRUE" : "critical,CA:FALSE");
    addExtension(x, &ctx, NID_key_usage,
                 blueprint.ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,keyEncipherment");
    addExtension(x, &ctx, NID_subject_key_identifier, "hash");
    if (issuer)
        addExtension(x, &ctx, NID_authority_key_identifier, "keyid:always");
    if (!blueprint.ca)
        addExtension(x, &ctx, NID_ext_key_usage, blueprint.usage);
    if (blueprint.altNames)
        addExtension(x, &ctx, NID_subject_alt_name, blueprint.altNames);
    // Signing comes last because the signature covers everything set above. X509_sign returns the
    // signature's length, or zero on failure.
    check(X509_sign(x, issuerKey ? issuerKey : key, EVP_sha256()) > 0, "signing");
    return cert;
}

struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};

// The folder must already exist, since BIO_new_file creates files but no directories. An existing
// file is overwritten.
std::unique_ptr<BIO, BioFree> openForWriting(const QString& path) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new_file(QFile::encodeName(path).constData(), "wb"));
    check(bio != nullptr, "opening a file");
    return bio;
}

void writeChain(const QString& path, const std::vector<X509*>& chain) {
    auto bio = openForWriting(path);
    for (X509* x : chain)
        check(PEM_write_bio_X509(bio.get(), x) == 1, "writing a certificate");
}

void writeKey(const QString& path, EVP_PKEY* key) {
    auto bio = openForWriting(path);
    check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "writing a key");
}

const char* fileStem(ServerCert which) {
    switch (which) {
    case ServerCert::Good:
        return "good";
    case ServerCert::Untrusted:
        return "untrusted";
    case ServerCert::Expired:
        return "expired";
    case ServerCert::NotYetValid:
        return "notyet";
    case ServerCert::WrongHost:
        return "wronghost";
    case ServerCert::SelfSigned:
        return "selfsigned";
    case ServerCert::DeepChain:
        return "deep";
    }
    return "unknown";
}

constexpr const char* kLoopbackNames = "DNS:localhost,IP:127.0.0.1";

} // namespace

TestPki::TestPki(const QString& folder) : folder_(folder) {
    const Key caKey = newKey();
    const Cert ca = makeCert({"qevtester test CA", -1, 365, true}, caKey.get(), nullptr, nullptr);
    writeChain(caPem(), {ca.get()});
    {
        auto bio = openForWriting(caDer());
        check(i2d_X509_bio(bio.get(), ca.get()) == 1, "writing DER");
    }

    // This CA is not written anywhere, so a client that trusts only ca.pem can't build a chain to
    // it.
    const Key otherKey = newKey();
    const Cert other = makeCert({"some other CA", -1, 365, true}, otherKey.get(), nullptr, nullptr);
    const Key interKey = newKey();
    const Cert inter =
        makeCert({"qevtester intermediate CA", -1, 365, true}, interKey.get(), ca.get(), caKey.get());

    // The pointers in extra are borrowed and must outlive the call. The server's own certificate
    // has to come first in the file, as TLS expects the leaf before its issuers.
    auto issue = [&](ServerCert which, const Blueprint& blueprint, X509* issuer, EVP_PKEY* issuerKey,
                     std::vector<X509*> extra = {}) {
        const Key key = newKey();
        const Cert cert = makeCert(blueprint, key.get(), issuer, issuerKey);
        std::vector<X509*> chain{cert.get()};
        chain.insert(chain.end(), extra.begin(), extra.end());
        const CertFiles files = server(which);
        writeChain(files.chain, chain);
        writeKey(files.key, key.get());
    };
    issue(ServerCert::Good, {"localhost", -1, 30, false, kLoopbackNames}, ca.get(), caKey.get());
    issue(ServerCert::Untrusted, {"localhost", -1, 30, false, kLoopbackNames}, other.get(), otherKey.get());
    issue(ServerCert::Expired, {"localhost", -30, -1, false, kLoopbackNames}, ca.get(), caKey.get());
    issue(ServerCert::NotYetValid, {"localhost", 1, 30, false, kLoopbackNames}, ca.get(), caKey.get());
    issue(ServerCert::WrongHost, {"other.invalid", -1, 30, false, "DNS:other.invalid,IP:10.11.12.13"},
          ca.get(), caKey.get());
    issue(ServerCert::SelfSigned, {"localhost", -1, 30, false, kLoopbackNames}, nullptr, nullptr);
    {
        const Key key = newKey();
        const Cert cert = makeCert({"qevtester client", -1, 30, false, nullptr, "clientAuth"}, key.get(),
                                   ca.get(), caKey.get());
        writeChain(client().chain, {cert.get()});
        writeKey(client().key, key.get());
    }
    {
        char hashName[32];
        // OpenSSL finds a CA in a verify folder by its subject hash as eight hex digits plus a
        // counter: a hash of 0x1a2b gives "/00001a2b.0".
        std::snprintf(hashName, sizeof hashName, "/%08lx.0", X509_subject_name_hash(ca.get()));
        QDir().mkpath(hashedCaFolder());
        writeChain(hashedCaFolder() + QLatin1String(hashName), {ca.get()});
    }
    // The intermediate travels with the server certificate because a client holding only the root
    // could not otherwise link the two.
    issue(ServerCert::DeepChain, {"localhost", -1, 30, false, kLoopbackNames}, inter.get(), interKey.get(),
          {inter.get()});
}

CertFiles TestPki::client() const {
    return {folder_ + QStringLiteral("/client.pem"), folder_ + QStringLiteral("/client.key")};
}

CertFiles TestPki::server(ServerCert which) const {
    const QString stem = folder_ + QLatin1Char('/') + QLatin1String(fileStem(which));
    return {stem + QStringLiteral(".pem"), stem + QStringLiteral(".key")};
}

} // namespace qev::test
