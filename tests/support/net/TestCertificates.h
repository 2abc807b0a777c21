// TestCertificates: a test CA and server identities made with the openssl tool, once per test
// program, in a temporary folder: a good leaf for "localhost" and 127.0.0.1, a self-signed
// one, one issued for another name, and an expired one. trustTestCa points SSL_CERT_FILE at
// the CA, which the TLS stream then trusts in place of the system's store.
#pragma once

#include <cstdlib>
#include <string>

#include "tests/support/net/TestServer.h"

namespace VxTest {

class TestCertificates {
public:
    static const TestCertificates& get() {
        static const TestCertificates made;
        return made;
    }
    static void trustTestCa() { setenv("SSL_CERT_FILE", get().caFile.c_str(), 1); }

    bool ready = false;
    std::string folder;
    std::string caFile;
    TlsIdentity good, selfSigned, wrongName, expired;

    ~TestCertificates() {
        if (!folder.empty()) std::system(("rm -rf '" + folder + "'").c_str());
    }

private:
    TestCertificates() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vx-certs-XXXXXX";
        if (!mkdtemp(pattern.data())) return;
        folder = pattern;
        caFile = folder + "/ca.pem";
        const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        std::string script = "cd '" + folder + "' && exec >/dev/null 2>&1 && "
            "openssl req -x509" + key + " -keyout ca.key -out ca.pem -days 30 -subj '/CN=Vx Test CA' "
            "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign && "
            "printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\n' > good.ext && "
            "printf 'subjectAltName=DNS:other.invalid\\n' > wrong.ext && "
            "openssl req" + key + " -keyout good.key -out good.csr -subj '/CN=localhost' && "
            "openssl x509 -req -in good.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 30 -extfile good.ext -out good.pem && "
            "openssl req" + key + " -keyout wrong.key -out wrong.csr -subj '/CN=other.invalid' && "
            "openssl x509 -req -in wrong.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 30 -extfile wrong.ext -out wrong.pem && "
            "openssl req" + key + " -keyout expired.key -out expired.csr -subj '/CN=localhost' && "
            "openssl x509 -req -in expired.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days -1 -extfile good.ext -out expired.pem && "
            "openssl req -x509" + key + " -keyout self.key -out self.pem -days 30 -subj '/CN=localhost' "
            "-addext subjectAltName=DNS:localhost,IP:127.0.0.1";
        ready = std::system(("/bin/sh -c \"" + escape(script) + "\"").c_str()) == 0;
        good = {folder + "/good.pem", folder + "/good.key"};
        wrongName = {folder + "/wrong.pem", folder + "/wrong.key"};
        expired = {folder + "/expired.pem", folder + "/expired.key"};
        selfSigned = {folder + "/self.pem", folder + "/self.key"};
    }
    static std::string escape(const std::string& s) {
        std::string out;
        for (char c : s) {
            if (c == '"' || c == '\\' || c == '$' || c == '`') out += '\\';
            out += c;
        }
        return out;
    }
};

}  // namespace VxTest
