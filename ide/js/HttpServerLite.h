// RiDir::HttpServerLite: the small HTTP/1.1 server an extension starts with `dovra.webServer`.
// One thread of its own ("http-server-" and the port) accepts one client at a time, reads one
// request, hands it to the handler and writes the response, then closes the connection.
//
// It listens on 127.0.0.1 only. A client gets clientTimeoutSeconds per wait and
// clientDeadlineSeconds in all to send its request, or is dropped without an answer; a body is
// read piece by piece, never allocated at its announced length, and one past maxBodyBytes is
// answered 413 unread; a Content-Length that is not a plain non-negative number gets 400.
// `running`, `listener` and `handler` are shared with the thread that starts and stops it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "foundation/lang/Function.h"
#include "foundation/net/Socket.h"
#include "foundation/threading/Thread.h"
#include "ide/js/HttpLiteRequest.h"
#include "ide/js/HttpLiteResponse.h"

namespace RiDir {

class HttpServerLite : public Vx::Lang::Object {
    VX_OBJECT(HttpServerLite, "RiDir.HttpServerLite", Vx::Lang::Object)
public:
    using Handler = Vx::Lang::Function<Vx::Ref<HttpLiteResponse>(const Vx::Ref<HttpLiteRequest>&)>;

    // Returns at once; the socket is opened on the server thread. Nothing when running.
    void start(int32_t port, Handler handler);
    // Nothing when not running; the thread ends within one poll interval.
    void stop();
    // Stops every server still running (shut-down): each keeps its script's runtime alive.
    static void stopAll();
    bool isRunning() const { return running_.load(); }
    int32_t getPort() const { return port_; }
    void acceptLoop();
    void handleClient(const Vx::Ref<Vx::Net::Socket>& client);
    static int32_t findHeaderEnd(const uint8_t* bytes, int32_t length);

    static constexpr int32_t headBufferBytes = 8192;
    static constexpr int32_t backlog = 16;
    static inline int32_t clientTimeoutSeconds = 10;
    static inline int32_t clientDeadlineSeconds = 30;
    static inline int64_t maxBodyBytes = 8 * 1024 * 1024;

private:
    Handler currentHandler();
    // Leaves the table of live servers and lets go of the handler.
    void retire();
    void send(const Vx::Ref<Vx::Net::Socket>& client, const Vx::Ref<HttpLiteResponse>& response);

    std::atomic<bool> running_{false};
    std::mutex lock_;
    Vx::Ref<Vx::Net::Socket> listener_;
    Handler handler_;
    Vx::Ref<Vx::Threading::Thread> thread_;
    int32_t port_ = 0;
};

}  // namespace RiDir
