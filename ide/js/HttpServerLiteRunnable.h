// RiDir::HttpServerLiteRunnable: the body of a web server's thread: its accept loop.
#pragma once

#include "foundation/lang/Runnable.h"
#include "ide/js/HttpServerLite.h"

namespace RiDir {

class HttpServerLiteRunnable : public Vx::Lang::Object, public Vx::Lang::Runnable {
    VX_OBJECT(HttpServerLiteRunnable, "RiDir.HttpServerLiteRunnable", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    explicit HttpServerLiteRunnable(const Vx::Ref<HttpServerLite>& server) : server(server) {}
    void run() override { server->acceptLoop(); }

    const Vx::Ref<HttpServerLite> server;
};

}  // namespace RiDir
