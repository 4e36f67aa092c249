/*
 * Builds a short-lived two-level certificate chain in memory and writes it out as PEM files for a
 * loopback HTTPS server. Two key pairs are made first; the authority signs itself, and its
 * certificate and key then sign the server's, so the authority has to be finished before the
 * server certificate is begun. OpenSSL objects are held by owning pointers, so every early return
 * frees them. Only the server's private key reaches the disk: the authority's is freed on return,
 * so a later run makes a new authority and clients have to load the new ca.pem.
 */
#include "TestCertificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>

namespace tools {
namespace {

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// Turns a textual value such as "critical,CA:TRUE" into an extension and appends it (-1 means at
// the end). The certificate's public key must already be set, because "hash" is computed from it,
// and "keyid" is taken from the issuer's subject key identifier.
bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    // Clears the context's configuration pointer, which is otherwise indeterminate in this stack
    // struct; the values passed here need no configuration database.
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) return false;
    bool ok = X509_add_ext(cert, ext, -1) == 1;
    // X509_add_ext stores a copy, so this one is freed whether or not adding succeeded.
    X509_EXTENSION_free(ext);
    return ok;
}

// A null issuer means self-signed: the certificate serves as its own issuer, and issuerKey must
// then be its own key. Returns null on failure.
Cert MakeCertificate(EVP_PKEY* key, const std::string& commonName, X509* issuer, EVP_PKEY* issuerKey,
                     long serial, bool authority) {
    Cert cert(X509_new());
    if (!cert) return nullptr;
    // Version numbers count from zero, so 2 is X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from an hour ago, which tolerates a slightly slow clock, until 60 * 60 * 24 * 30 =
    // 2,592,000 seconds (30 days) from now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 30);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Knotless tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    X509* issuerCert = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(issuerCert));
    bool ok = true;
    if (authority) {
        ok = ok && AddExtension(cert.get(), issuerCert, NID_basic_constraints, "critical,CA:TRUE");
        ok = ok && AddExtension(cert.get(), issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
        ok = ok && AddExtension(cert.get(), issuerCert, NID_subject_key_identifier, "hash");
    } else {
        ok = ok && AddExtension(cert.get(), issuerCert, NID_basic_constraints, "critical,CA:FALSE");
        ok = ok &&
             AddExtension(cert.get(), issuerCert, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        ok = ok && AddExtension(cert.get(), issuerCert, NID_ext_key_usage, "serverAuth");
        ok = ok && AddExtension(cert.get(), issuerCert, NID_subject_alt_name,
                                "DNS:localhost,IP:127.0.0.1,IP:0:0:0:0:0:0:0:1");
        ok = ok && AddExtension(cert.get(), issuerCert, NID_authority_key_identifier, "keyid");
    }
    // Signing comes last because the signature covers all the fields and extensions above.
    // X509_sign returns the signature's size, with 0 for failure.
    if (!ok || X509_sign(cert.get(), issuerKey, EVP_sha256()) == 0) return nullptr;
    return cert;
}

// Writes the certificate when one is given, otherwise the key, unencrypted so that it loads
// without a passphrase. An existing file is replaced.
bool WritePem(const std::filesystem::path& path, X509* cert, EVP_PKEY* key) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    bool ok = cert ? PEM_write_X509(f, cert) == 1
                   : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    // fclose flushes buffered data and can itself fail, so its result counts too; it comes first
    // in the condition so the file is closed even after a failed write.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

bool GenerateTestCertificates(const std::filesystem::path& folder, const std::string& name,
                              CertificateFiles* out, std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // The error code is tested, not the return value, which is also false when the folder already
    // exists.
    if (ec) return fail("cannot create " + folder.string() + ": " + ec.message());

    // Elliptic-curve keys: made in a millisecond, where RSA would cost each test a noticeable pause.
    Key caKey(EVP_EC_gen("P-256"));
    Key serverKey(EVP_EC_gen("P-256"));
    if (!caKey || !serverKey) return fail("cannot make a key");
    Cert ca = MakeCertificate(caKey.get(), name + " authority", nullptr, caKey.get(), 1, true);
    if (!ca) return fail("cannot make the authority's certificate");
    // Serial 2, because the authority's own certificate took 1 and serials must differ under one
    // issuer.
    Cert server = MakeCertificate(serverKey.get(), "localhost", ca.get(), caKey.get(), 2, false);
    if (!server) return fail("cannot make the server certificate");

    CertificateFiles files{folder / "ca.pem", folder / "server.pem", folder / "server-key.pem"};
    if (!WritePem(files.authority, ca.get(), nullptr) ||
        !WritePem(files.certificate, server.get(), nullptr) ||
        !WritePem(files.privateKey, nullptr, serverKey.get()))
        return fail("cannot write the certificates into " + folder.string());
    if (out) *out = files;
    return true;
}

}  // namespace tools
