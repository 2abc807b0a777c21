// TestServer: a small HTTP server on 127.0.0.1 that plays scripted replies, plain or TLS.
//
// It listens on a port the system picks, takes one connection at a time, reads the request
// (head and any Content-Length body) and keeps it, then writes the reply for that connection
// (the last reply repeats; or the one a responder picks from the request, for servers that
// route by method and path), at once or a byte at a time, and ends it as the script says: an
// orderly close, a reset, or silence until the server stops. Everything is bounded: accepts
// poll, reads give up after a few seconds, a trickle has a fixed length, and stopping wakes a
// silent or trickling connection. Built on the system's sockets and OpenSSL directly, not on
// the code under test.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace VxTest {

struct ScriptedReply {
    enum class End { Close, Reset, Silent };
    ScriptedReply(std::string b = "", End e = End::Close,
                  std::function<void(const std::function<bool(const char*, size_t)>&)> m = nullptr)
        : bytes(std::move(b)), end(e), more(std::move(m)) {}
    std::string bytes;
    End end = End::Close;
    // Bytes sent after `bytes` in one go, made on demand (large bodies).
    std::function<void(const std::function<bool(const char*, size_t)>& send)> more;
    // Then this many bytes ("t"), one every trickleEveryMs, as a server that keeps a request
    // going by sending just enough; it stops early when the client hangs up or the server stops.
    int trickleBytes = 0;
    int trickleEveryMs = 0;
};

// A reply whose head comes at once and whose body then trickles.
inline ScriptedReply trickling(std::string head, int bytes, int everyMs) {
    ScriptedReply reply(std::move(head));
    reply.trickleBytes = bytes;
    reply.trickleEveryMs = everyMs;
    return reply;
}

// A whole HTTP/1.1 reply with a Content-Length and "Connection: close"; `headers` are extra
// lines, each ending in CRLF.
inline ScriptedReply httpReply(int status, const std::string& body,
                               const std::string& contentType = "application/json",
                               const std::string& headers = "") {
    std::string head = "HTTP/1.1 " + std::to_string(status) + (status < 400 ? " OK" : " Error") +
                       "\r\nContent-Type: " + contentType +
                       "\r\nContent-Length: " + std::to_string(body.size()) +
                       "\r\nConnection: close\r\n" + headers + "\r\n";
    return ScriptedReply(head + body);
}

// The request line of a logged request ("POST /v1/chat/completions HTTP/1.1").
inline std::string requestLine(const std::string& request) {
    return request.substr(0, request.find("\r\n"));
}

// The body of a logged request (what follows the blank line).
inline std::string requestBody(const std::string& request) {
    size_t at = request.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : request.substr(at + 4);
}

// The value of a request header, by case-insensitive name; "" when absent.
inline std::string requestHeader(const std::string& request, const std::string& name) {
    std::string lower = request.substr(0, request.find("\r\n\r\n"));
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    std::string want = name;
    std::transform(want.begin(), want.end(), want.begin(), ::tolower);
    size_t at = lower.find("\r\n" + want + ":");
    if (at == std::string::npos) return "";
    size_t start = at + 3 + want.size();
    size_t end = request.find("\r\n", start);
    std::string value = request.substr(start, end - start);
    size_t first = value.find_first_not_of(' ');
    return first == std::string::npos ? "" : value.substr(first);
}

struct TlsIdentity {
    std::string certFile;
    std::string keyFile;
};

class TestServer {
public:
    // Picks the reply for one request from the request's bytes (head and body). Runs on the
    // server's thread.
    using Responder = std::function<ScriptedReply(const std::string& request)>;

    explicit TestServer(Responder responder, const TlsIdentity* tls = nullptr)
        : TestServer(std::vector<ScriptedReply>{}, tls) {
        std::lock_guard<std::mutex> hold(lock_);
        responder_ = std::move(responder);
    }

    // Where it listens: 127.0.0.1, or the IPv6 loopback address ::1.
    enum class Family { V4, V6 };

    explicit TestServer(std::vector<ScriptedReply> replies, const TlsIdentity* tls = nullptr, Family family = Family::V4)
        : replies_(std::move(replies)), v6_(family == Family::V6) {
        // OpenSSL writes to the descriptor without MSG_NOSIGNAL; a client that hangs up
        // early must not end the test program.
        signal(SIGPIPE, SIG_IGN);
        if (tls) {
            ctx_ = SSL_CTX_new(TLS_server_method());
            SSL_CTX_use_certificate_chain_file(ctx_, tls->certFile.c_str());
            SSL_CTX_use_PrivateKey_file(ctx_, tls->keyFile.c_str(), SSL_FILETYPE_PEM);
            SSL_CTX_set_tlsext_servername_callback(ctx_, &TestServer::recordServerName);
            SSL_CTX_set_tlsext_servername_arg(ctx_, this);
        }
        listenFd_ = ::socket(v6_ ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (v6_) {
            sockaddr_in6 addr{};
            addr.sin6_family = AF_INET6;
            addr.sin6_addr = in6addr_loopback;
            bound_ = ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
            socklen_t len = sizeof addr;
            getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
            port_ = ntohs(addr.sin6_port);
        } else {
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            bound_ = ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
            socklen_t len = sizeof addr;
            getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
            port_ = ntohs(addr.sin_port);
        }
        ::listen(listenFd_, 16);
        thread_ = std::thread([this] { serve(); });
    }
    ~TestServer() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
        ::close(listenFd_);
        if (ctx_) SSL_CTX_free(ctx_);
    }
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    int port() const { return port_; }
    // Whether the address could be taken (a machine may have no IPv6 loopback).
    bool bound() const { return bound_; }
    std::string url(const std::string& path = "/") const {
        return std::string(ctx_ ? "https" : "http") + (v6_ ? "://[::1]:" : "://127.0.0.1:") + std::to_string(port_) + path;
    }
    std::vector<std::string> requests() {
        std::lock_guard<std::mutex> hold(lock_);
        return requests_;
    }
    // The server name of each TLS connection, "" when the client sent none.
    std::vector<std::string> serverNames() {
        std::lock_guard<std::mutex> hold(lock_);
        return serverNames_;
    }
    int handshakeFailures() const { return handshakeFailures_.load(); }
    // TLS connections whose handshake resumed an earlier session.
    int resumedHandshakes() const { return resumedHandshakes_.load(); }
    int connections() const { return connections_.load(); }
    // Connections that the client closed while the server was still trickling its reply or
    // keeping silent: a client that gives a request up is seen doing so.
    int clientHangups() const { return clientHangups_.load(); }

private:
    bool stopping() {
        std::lock_guard<std::mutex> hold(lock_);
        return stop_;
    }

    // Waits `span`, or less when the server stops; false as soon as the client has closed its
    // end of the connection (its FIN has come), which it is looked for every few milliseconds.
    bool waitWhileConnected(int fd, std::chrono::milliseconds span) {
        auto until = std::chrono::steady_clock::now() + span;
        for (;;) {
            pollfd p{fd, POLLRDHUP, 0};
            if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) return false;
            auto now = std::chrono::steady_clock::now();
            if (now >= until) return true;
            std::unique_lock<std::mutex> hold(lock_);
            auto slice = std::min<std::chrono::steady_clock::duration>(until - now, std::chrono::milliseconds(20));
            if (wake_.wait_for(hold, slice, [this] { return stop_; })) return true;
        }
    }

    static int recordServerName(SSL* ssl, int*, void* self) {
        auto* server = static_cast<TestServer*>(self);
        const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
        std::lock_guard<std::mutex> hold(server->lock_);
        server->sniSeen_ = name ? name : "";
        return SSL_TLSEXT_ERR_OK;
    }

    void serve() {
        for (size_t n = 0;; n++) {
            int fd = -1;
            while (fd < 0) {
                {
                    std::lock_guard<std::mutex> hold(lock_);
                    if (stop_) return;
                }
                pollfd p{listenFd_, POLLIN, 0};
                if (::poll(&p, 1, 50) > 0) fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            }
            connections_++;
            handle(fd, n);
        }
    }

    ScriptedReply replyFor(size_t n, const std::string& request) {
        Responder responder;
        {
            std::lock_guard<std::mutex> hold(lock_);
            responder = responder_;
        }
        if (responder) return responder(request);
        return replies_.empty() ? ScriptedReply{} : replies_[std::min(n, replies_.size() - 1)];
    }

    void handle(int fd, size_t n) {
        timeval tv{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        SSL* ssl = nullptr;
        if (ctx_) {
            ssl = SSL_new(ctx_);
            SSL_set_fd(ssl, fd);
            {
                std::lock_guard<std::mutex> hold(lock_);
                sniSeen_.clear();
            }
            if (SSL_accept(ssl) != 1) {
                handshakeFailures_++;
                ERR_clear_error();
                SSL_free(ssl);
                ::close(fd);
                return;
            }
            if (SSL_session_reused(ssl)) resumedHandshakes_++;
        }
        auto recvSome = [&](char* buf, size_t n) -> long {
            return ssl ? SSL_read(ssl, buf, static_cast<int>(n)) : ::recv(fd, buf, n, 0);
        };
        auto sendAll = [&](const char* data, size_t n) -> bool {
            while (n > 0) {
                long r = ssl ? SSL_write(ssl, data, static_cast<int>(std::min<size_t>(n, 1 << 20)))
                             : ::send(fd, data, n, MSG_NOSIGNAL);
                if (r <= 0) return false;
                data += r;
                n -= static_cast<size_t>(r);
            }
            return true;
        };
        std::string request;
        char buf[4096];
        size_t headEnd;
        while ((headEnd = request.find("\r\n\r\n")) == std::string::npos) {
            long r = recvSome(buf, sizeof buf);
            if (r <= 0) break;
            request.append(buf, static_cast<size_t>(r));
        }
        if (headEnd != std::string::npos) {
            std::string lower = request.substr(0, headEnd);
            std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
            size_t at = lower.find("\r\ncontent-length:");
            if (at != std::string::npos) {
                size_t want = std::stoul(lower.substr(at + 17));
                while (request.size() < headEnd + 4 + want) {
                    long r = recvSome(buf, sizeof buf);
                    if (r <= 0) break;
                    request.append(buf, static_cast<size_t>(r));
                }
            }
        }
        {
            std::lock_guard<std::mutex> hold(lock_);
            requests_.push_back(request);
            if (ssl) serverNames_.push_back(sniSeen_);
        }
        const ScriptedReply reply = replyFor(n, request);
        bool sent = sendAll(reply.bytes.data(), reply.bytes.size());
        if (sent && reply.more) reply.more(sendAll);
        bool hungUp = false;
        for (int i = 0; sent && !hungUp && i < reply.trickleBytes; i++) {
            hungUp = !waitWhileConnected(fd, std::chrono::milliseconds(reply.trickleEveryMs));
            if (!hungUp && !stopping()) sent = sendAll("t", 1);
            if (stopping()) break;
        }
        if (sent && !hungUp && reply.end == ScriptedReply::End::Silent)
            hungUp = !waitWhileConnected(fd, std::chrono::seconds(20));
        if (hungUp) clientHangups_++;
        if (reply.end == ScriptedReply::End::Reset) {
            linger l{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        } else if (ssl) {
            SSL_shutdown(ssl);
        }
        if (ssl) SSL_free(ssl);
        ::close(fd);
    }

    std::vector<ScriptedReply> replies_;
    Responder responder_;
    SSL_CTX* ctx_ = nullptr;
    bool v6_ = false;
    bool bound_ = false;
    int listenFd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::vector<std::string> requests_;
    std::vector<std::string> serverNames_;
    std::string sniSeen_;
    std::atomic<int> handshakeFailures_{0};
    std::atomic<int> resumedHandshakes_{0};
    std::atomic<int> connections_{0};
    std::atomic<int> clientHangups_{0};
};

}  // namespace VxTest
