#pragma once
// A throw-away certificate authority and a server certificate for the loopback addresses, so the test backend
// can speak HTTPS and the game can verify it with the authority as its CA file. Made with OpenSSL at run
// time; nothing is checked in.

#include <filesystem>
#include <string>

namespace tools {

struct CertificateFiles {
    std::filesystem::path authority;  // PEM certificate of the authority: the game's CaFile
    std::filesystem::path
        certificate;  // PEM server certificate signed by it, for localhost, 127.0.0.1 and ::1
    std::filesystem::path privateKey;  // PEM private key of the server certificate
};

// Writes "ca.pem", "server.pem" and "server-key.pem" into `folder` (made when missing). `name` goes into the
// authority's common name so two authorities are told apart in error messages.
bool GenerateTestCertificates(const std::filesystem::path& folder, const std::string& name,
                              CertificateFiles* out, std::string* error);

}  // namespace tools
