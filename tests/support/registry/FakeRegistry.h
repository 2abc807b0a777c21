// FakeRegistry: an extension registry on 127.0.0.1 for tests, on TestServer's responder.
//
// Replies are scripted per request target (path and query, exactly as sent): the listing
// "/extensions", an entry "/extensions/<id>", a version page "/extensions/<id>/v?page=<n>", a
// version "/extensions/<id>/v/<version>", a resource
// "/extensions/<id>/v/<version>/<platform>/r/<name>" and the older feed "/all-extensions.json".
// A target without a script gets 404 Not Found. Every request is logged with its target, so a
// test can say which paths were asked for and in what order. Replies may be changed while the
// server runs; a reply can also stay silent (a registry that never answers), be no reply at
// all (a registry that hangs up) or be held back until the test releases it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/net/TestServer.h"

namespace VxTest {

class FakeRegistry {
public:
    explicit FakeRegistry(const TlsIdentity* tls = nullptr)
        : server_([this](const std::string& request) { return respond(request); }, tls) {}

    // The base address the clients are given (no trailing "/").
    std::string baseUrl() const {
        std::string url = server_.url("/");
        return url.substr(0, url.size() - 1);
    }

    // Scripts the reply for one request target.
    void reply(const std::string& target, int status, const std::string& body,
               const std::string& contentType = "application/json") {
        std::lock_guard<std::mutex> hold(lock_);
        routes_[target] = make(status, body, contentType);
    }
    // The connection of a request for the target is closed without a reply.
    void closes(const std::string& target) {
        std::lock_guard<std::mutex> hold(lock_);
        routes_[target] = ScriptedReply("", ScriptedReply::End::Close);
    }
    // The target is held open without a reply until the server stops.
    void silent(const std::string& target) {
        std::lock_guard<std::mutex> hold(lock_);
        routes_[target] = ScriptedReply("", ScriptedReply::End::Silent);
    }
    // The reply for one target is sent only once release() is called (or after 20 s), so a
    // test can act while a request is under way.
    void held(const std::string& target, int status, const std::string& body,
              const std::string& contentType = "application/octet-stream") {
        std::string whole = make(status, body, contentType).bytes;
        std::lock_guard<std::mutex> hold(lock_);
        routes_[target] = ScriptedReply("", ScriptedReply::End::Close,
                                        [this, whole](const std::function<bool(const char*, size_t)>& send) {
                                            {
                                                std::unique_lock<std::mutex> wait(gateLock_);
                                                gate_.wait_for(wait, std::chrono::seconds(20), [this] { return released_; });
                                            }
                                            send(whole.data(), whole.size());
                                        });
    }
    void release() {
        {
            std::lock_guard<std::mutex> hold(gateLock_);
            released_ = true;
        }
        gate_.notify_all();
    }
    ~FakeRegistry() { release(); }

    void listing(const std::string& body) { reply("/extensions", 200, body); }
    void entry(const std::string& id, const std::string& body) { reply("/extensions/" + id, 200, body); }
    void version(const std::string& id, const std::string& version, const std::string& body) {
        reply("/extensions/" + id + "/v/" + version, 200, body);
    }
    void resource(const std::string& id, const std::string& version, const std::string& platform,
                  const std::string& name, const std::string& bytes) {
        reply("/extensions/" + id + "/v/" + version + "/" + platform + "/r/" + name, 200, bytes,
              "application/octet-stream");
    }

    // The request targets in the order they arrived.
    std::vector<std::string> targets() {
        std::vector<std::string> out;
        for (const std::string& request : server_.requests()) out.push_back(targetOf(request));
        return out;
    }
    // The whole requests (head and body).
    std::vector<std::string> requests() { return server_.requests(); }
    int count(const std::string& target) {
        int n = 0;
        for (const std::string& t : targets()) n += t == target;
        return n;
    }

    static std::string reason(int status) {
        switch (status) {
            case 200: return "OK";
            case 404: return "Not Found";
            case 500: return "Internal Server Error";
            case 503: return "Service Unavailable";
            default: return status < 400 ? "OK" : "Error";
        }
    }

private:
    static std::string targetOf(const std::string& request) {
        std::string line = requestLine(request);
        size_t start = line.find(' ');
        size_t end = line.rfind(' ');
        return start == std::string::npos || end <= start ? line : line.substr(start + 1, end - start - 1);
    }
    static ScriptedReply make(int status, const std::string& body, const std::string& contentType) {
        return ScriptedReply("HTTP/1.1 " + std::to_string(status) + " " + reason(status) +
                             "\r\nContent-Type: " + contentType + "\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    }
    ScriptedReply respond(const std::string& request) {
        std::lock_guard<std::mutex> hold(lock_);
        auto found = routes_.find(targetOf(request));
        return found != routes_.end() ? found->second : make(404, "{\"error\":\"not found\"}", "application/json");
    }

    std::mutex lock_;
    std::map<std::string, ScriptedReply> routes_;
    std::mutex gateLock_;
    std::condition_variable gate_;
    bool released_ = false;
    // Last: the server's thread calls respond, so it must stop before the routes go.
    TestServer server_;
};

}  // namespace VxTest
