// FakeAiServer: an AI service on 127.0.0.1 for tests, plain or TLS, built on TestServer.
//
// It routes each request by its path to a queue of scripted replies of that wire format:
// OpenAI chat completions ("/v1/chat/completions"), OpenAI responses ("/v1/responses"),
// Anthropic messages ("/v1/messages") and the model list ("/v1/models"). Each request takes
// the next reply of its queue; an empty queue or an unknown path answers 500 with an error
// object that names what was missing, so a test that sends one request too many fails on its
// own words. Every request is logged whole (head and body) in arrival order.
//
// The reply helpers cover what the clients must handle: JSON replies with a Content-Length,
// chunked and close-delimited bodies, a body shorter than its Content-Length, HTML error
// pages and silence (the connection stays open and quiet until the server stops, which the
// client's time limit must end). Point "openaiBaseUrl"/"anthropicBaseUrl" at baseUrl().
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/net/TestServer.h"

namespace VxTest {

class FakeAiServer {
public:
    enum class Wire { ChatCompletions, Responses, Messages, Models };

    explicit FakeAiServer(const TlsIdentity* tls = nullptr)
        : tls_(tls != nullptr), server_([this](const std::string& request) { return next(request); }, tls) {}
    ~FakeAiServer() { release(); }

    // Appends a reply to the queue of that wire format.
    void queue(Wire wire, ScriptedReply reply) {
        std::lock_guard<std::mutex> hold(lock_);
        queues_[wire].push_back(std::move(reply));
    }
    // "http://127.0.0.1:PORT" (or "https://localhost:PORT" with TLS, the name the test
    // certificate carries), without a trailing "/".
    std::string baseUrl() const {
        return tls_ ? "https://localhost:" + std::to_string(server_.port()) : "http://127.0.0.1:" + std::to_string(server_.port());
    }
    // Every request so far, head and body, in arrival order.
    std::vector<std::string> requests() { return server_.requests(); }
    // The bodies of the requests to one path.
    std::vector<std::string> bodiesTo(const std::string& path) {
        std::vector<std::string> bodies;
        for (const std::string& request : server_.requests())
            if (requestLine(request).find(" " + path + " ") != std::string::npos) bodies.push_back(requestBody(request));
        return bodies;
    }
    int connections() const { return server_.connections(); }
    // Connections the client closed while a trickling or silent reply was still under way.
    int clientHangups() const { return server_.clientHangups(); }

    // ---- Replies -------------------------------------------------------------------------

    static ScriptedReply json(int status, const std::string& body) { return httpReply(status, body); }
    // A chat-completions answer with text only.
    static ScriptedReply chatText(const std::string& text, int promptTokens = 0) {
        return json(200, "{\"choices\":[{\"message\":{\"role\":\"assistant\",\"content\":\"" + text +
                             "\"}}],\"usage\":{\"prompt_tokens\":" + std::to_string(promptTokens) + "}}");
    }
    // A chat-completions answer asking for one tool call.
    static ScriptedReply chatToolCall(const std::string& id, const std::string& name, const std::string& argumentsJsonEscaped) {
        return json(200, "{\"choices\":[{\"message\":{\"role\":\"assistant\",\"content\":null,\"tool_calls\":[{\"id\":\"" + id +
                             "\",\"type\":\"function\",\"function\":{\"name\":\"" + name + "\",\"arguments\":\"" +
                             argumentsJsonEscaped + "\"}}]}}]}");
    }
    static ScriptedReply messagesText(const std::string& text) {
        return json(200, "{\"content\":[{\"type\":\"text\",\"text\":\"" + text + "\"}],\"usage\":{\"input_tokens\":7}}");
    }
    static ScriptedReply responsesText(const std::string& text) {
        return json(200, "{\"output\":[{\"type\":\"message\",\"content\":[{\"type\":\"output_text\",\"text\":\"" + text +
                             "\"}]}]}");
    }
    // The body in chunks of `chunk` bytes, with Transfer-Encoding: chunked.
    static ScriptedReply chunked(int status, const std::string& body, size_t chunk = 7) {
        std::string out = "HTTP/1.1 " + std::to_string(status) +
                          " OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
        for (size_t at = 0; at < body.size(); at += chunk) {
            std::string part = body.substr(at, chunk);
            char size[16];
            std::snprintf(size, sizeof size, "%zx", part.size());
            out += std::string(size) + "\r\n" + part + "\r\n";
        }
        return ScriptedReply(out + "0\r\n\r\n");
    }
    // The body ends where the server closes: no Content-Length, no chunks.
    static ScriptedReply closeDelimited(int status, const std::string& body) {
        return ScriptedReply("HTTP/1.1 " + std::to_string(status) +
                             " OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n" + body);
    }
    // A Content-Length larger than the body that follows, then the close.
    static ScriptedReply shortBody(int status, const std::string& body) {
        return ScriptedReply("HTTP/1.1 " + std::to_string(status) + " OK\r\nContent-Type: application/json\r\nContent-Length: " +
                             std::to_string(body.size() + 50) + "\r\nConnection: close\r\n\r\n" + body);
    }
    static ScriptedReply html(int status, const std::string& page) { return httpReply(status, page, "text/html"); }
    // Reads the request and never answers.
    static ScriptedReply silence() { return ScriptedReply("", ScriptedReply::End::Silent); }
    // A 200 head at once, then a body of `bytes` bytes that comes one byte every `everyMs`: a
    // service that keeps a request going for minutes.
    static ScriptedReply dripping(int bytes = 40, int everyMs = 3000) {
        return trickling("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(bytes) +
                             "\r\nConnection: close\r\n\r\n",
                         bytes, everyMs);
    }

    // Queues a chat-completions text answer whose body is sent only once release() is called
    // (or after 20 s), so a test can act while a reply is on its way.
    void queueHeldChatText(const std::string& text) {
        std::string body = "{\"choices\":[{\"message\":{\"role\":\"assistant\",\"content\":\"" + text + "\"}}]}";
        queue(Wire::ChatCompletions,
              ScriptedReply("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n",
                            ScriptedReply::End::Close, [this, body](const std::function<bool(const char*, size_t)>& send) {
                                std::unique_lock<std::mutex> wait(gateLock_);
                                gate_.wait_for(wait, std::chrono::seconds(20), [this] { return released_; });
                                send(body.data(), body.size());
                            }));
    }
    void release() {
        {
            std::lock_guard<std::mutex> hold(gateLock_);
            released_ = true;
        }
        gate_.notify_all();
    }

private:
    static bool routeOf(const std::string& request, Wire& wire) {
        std::string line = requestLine(request);
        const std::pair<const char*, Wire> routes[] = {{" /v1/chat/completions ", Wire::ChatCompletions},
                                                       {" /v1/responses ", Wire::Responses},
                                                       {" /v1/messages ", Wire::Messages},
                                                       {" /v1/models ", Wire::Models}};
        for (const auto& [path, kind] : routes)
            if (line.find(path) != std::string::npos) {
                wire = kind;
                return true;
            }
        return false;
    }

    ScriptedReply next(const std::string& request) {
        Wire wire;
        if (!routeOf(request, wire)) return json(500, "{\"error\":{\"message\":\"fake server: unknown path\"}}");
        std::lock_guard<std::mutex> hold(lock_);
        std::deque<ScriptedReply>& replies = queues_[wire];
        if (replies.empty()) return json(500, "{\"error\":{\"message\":\"fake server: no scripted reply left\"}}");
        ScriptedReply reply = std::move(replies.front());
        replies.pop_front();
        return reply;
    }

    std::mutex lock_;
    std::map<Wire, std::deque<ScriptedReply>> queues_;
    std::mutex gateLock_;
    std::condition_variable gate_;
    bool released_ = false;
    bool tls_;
    // Last, so that it stops (and joins its thread) before the queues go.
    TestServer server_;
};

}  // namespace VxTest
