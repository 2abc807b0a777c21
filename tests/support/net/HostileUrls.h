// Addresses for the rule that a secret (an AI key, the account's token, a download) travels
// only over https or to this computer, and for the client that then connects: URLs that two
// readers could take apart differently, or whose host is no address to inet_pton, beside
// ordinary ones that must keep working. Every place that applies the rule runs this table.
#pragma once

#include <string>
#include <vector>

namespace VxTest {

struct RuleCase {
    std::string url;
    // Whether a secret may go there (https, or plain http to a loopback host).
    bool mayCarrySecret;
    // Whether the URL names its port (extshelf takes plain http only with one).
    bool explicitPort;
};

inline const std::vector<RuleCase>& secretRuleCases() {
    static const std::vector<RuleCase> cases = {
        // Credentials: the rule once judged the host after the "@", the client the one before.
        {"http://evil.example:80@127.0.0.1/ext.zip", false, true},
        {"http://[::1]:8080@127.0.0.1/x", false, true},
        {"http://127.0.0.1@evil.example/x", false, false},
        {"https://user:pw@registry.example/x", false, false},
        // Dotted quads the C library does not read as addresses (it asks the DNS instead), or
        // reads in a form of its own.
        {"http://127.0.0.081/", false, false},
        {"http://127.0.0.09/", false, false},
        {"http://127.1.1.327/", false, false},
        {"http://127.0.0.01:8080/", false, true},
        {"http://127.1:8080/", false, true},
        {"http://0x7f.0.0.1:8080/", false, true},
        // Ports: 1 to 5 digits up to the path, in 1..65535, or no URL at all.
        {"http://127.0.0.1:0/", false, true},
        {"http://127.0.0.1:65536/", false, true},
        {"http://127.0.0.1:80x/", false, true},
        {"http://127.0.0.1:123456/", false, true},
        {"http://127.0.0.1:/", false, true},
        {"https://registry.example:0/x", false, true},
        {"https://registry.example:99999/x", false, true},
        // Brackets around no address, or an address with more after its "]".
        {"http://[::1%25lo]:8080/", false, true},
        {"http://[::1]x:8080/", false, true},
        {"http://[127.0.0.1]:8080/", false, true},
        // Hosts elsewhere over plain http.
        {"http://registry.example/x", false, false},
        {"http://127.0.0.1.example.org:8080/", false, true},
        {"http://[::2]:8080/", false, true},
        // Ordinary addresses: names, IPv6 brackets, default ports, queries.
        {"https://registry.example/x?y=1&z=2", true, false},
        {"https://registry.example:8443/api", true, true},
        {"https://[2001:db8::1]/x", true, false},
        {"http://127.0.0.1:8080/x?q=1", true, true},
        {"http://127.9.0.1:8080", true, true},
        {"http://localhost:8080/", true, true},
        {"http://localhost/v1", true, false},
        {"http://[::1]:8080/v1", true, true},
        {"http://[::ffff:127.0.0.1]:65535/x", true, true},
        {"http://127.0.0.1:1?x=1", true, true},
    };
    return cases;
}

}  // namespace VxTest
