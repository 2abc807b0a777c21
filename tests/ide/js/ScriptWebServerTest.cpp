// An extension's web server as clients see it: curl and raw sockets on 127.0.0.1 against a
// script handler that runs on the (test's) main thread, the server's limits, and a script that
// calls its own server.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/threading/TaskScheduler.h"
#include "ide/js/DovraServerHost.h"
#include "ide/js/HttpServerLite.h"
#include "ide/js/JsExtensionHost.h"
#include "ide/js/JsHttpRegistry.h"
#include "ide/extensions/Extension.h"
#include "ide/extensions/ExtensionPermissionChecker.h"
#include "tests/support/GrantedExtension.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/toolkit/Headless.h"
#include "toolkit/window/Window.h"

namespace {

using RiDir::HttpServerLite;
using RiDir::Modules::Extensions::Extension;
using RiDir::Modules::Extensions::ExtensionPermissionChecker;
using Vx::make;
using Vx::Ref;
using Vx::Lang::String;

// Sources and paths are built as std::string in the tests, while the script host takes a String,
// so they pass through here as UTF-8.
Ref<String> text(const std::string& s) { return String::fromUtf8(s); }

// A port that was free a moment ago.
int freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zero initialisation leaves sin_port at 0, which makes bind pick an unused port; getsockname
    // then reads back which one it was.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    // The socket was never listened on, so once it is closed the server under test can bind this
    // port. The kernel reports it in network byte order.
    return ntohs(a.sin_port);
}

// Runs the command through the shell and returns its standard output. The exit status is dropped,
// and a pipe that can't be opened gives an empty string, so callers judge by the text alone.
std::string capture(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// Sends the bytes on a new connection and reads until the server closes (or 10 s pass).
std::string raw(int port, const std::string& bytes, bool sendNothing = false) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The marker keeps a refused connection apart from one that was accepted and closed without a
    // reply, which returns an empty string.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return "<refused>";
    }
    // With sendNothing the connection stays open and silent, so only the server can end it.
    // MSG_NOSIGNAL turns a send to a closed peer into an error instead of a SIGPIPE that would end
    // the test process.
    if (!sendNothing) ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    std::string out;
    char buffer[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The limit applies to each wait, not to the whole exchange: every piece that arrives
        // starts a new 10 seconds.
        if (::poll(&p, 1, 10000) <= 0) break;
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // Zero means the server closed and a negative result means an error such as a reset. Both
        // end the reply with what has arrived so far.
        if (n <= 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

class ScriptWebServer : public testing::Test {
protected:
    VxTest::ScratchFolder scratch;
    Ref<Vx::Uix::Window> window = VxTest::Headless::openWindow(200, 100);
    Ref<Vx::Js::JsRuntime> runtime;
    // GoogleTest builds a new fixture object for each test, so each test asks for a port of its
    // own.
    int port = freePort();

    // Read while the fixture is constructed, before SetUp lowers the static value, so TearDown can
    // put the original back.
    int32_t savedTimeout = HttpServerLite::clientTimeoutSeconds;

    void SetUp() override {
        ASSERT_TRUE(scratch.ready());
        // A silent client holds the server this long; the tests need no more.
        HttpServerLite::clientTimeoutSeconds = 2;
        // The grant is keyed by extension id and must match the "demo" that run() gives the
        // runtime.
        VxTest::grantInstalled("demo", {"internet"});
    }
    void TearDown() override {
        HttpServerLite::clientTimeoutSeconds = savedTimeout;
        // The servers stop first and the queues get another turn while the runtime still exists.
        // Only then are the registry, the grants and the runtime dropped, and a last round handles
        // main-thread tasks still queued after that.
        HttpServerLite::stopAll();
        pumpWhile([] { return false; });
        RiDir::Js::JsHttpRegistry::clear();
        VxTest::forgetGrants();
        runtime = nullptr;
        Vx::Threading::TaskScheduler::handleMainTasks();
    }

    // Starts a new runtime for the source and keeps it in the fixture. The handler and the later
    // runIn calls of a test therefore share one set of script globals.
    void run(const std::string& source) {
        auto context = make<RiDir::Js::ScriptRunContext>();
        context->window = window;
        runtime = RiDir::Js::JsExtensionHost::makeRuntime(text(scratch.path()), VX_STR("demo"), context, nullptr,
                                                          nullptr, false);
        RiDir::Js::JsExtensionHost::runIn(runtime, text(source), VX_STR("main.js"), context);
    }
    // Serves the main thread's queues (the handler's turn) while the work runs elsewhere.
    void pumpWhile(const std::function<bool()>& busy) {
        // One round runs the queued main-thread tasks, then the window's, then the registry's
        // sweep, and only then asks whether the work is still busy. The result of waitUntil is not
        // passed on, so a caller learns of a timeout only through its own checks.
        VxTest::waitUntil(
            [&] {
                Vx::Threading::TaskScheduler::handleMainTasks();
                window->pumpMainThreadTasks();
                RiDir::Js::JsHttpRegistry::sweep();
                return !busy();
            },
            20000);
        // Picks up tasks that were queued after the last round had already emptied the queue.
        Vx::Threading::TaskScheduler::handleMainTasks();
    }
    // The script handler needs the main thread. A client that blocked there would wait for an
    // answer that only its own thread could produce, so the client works on another thread while
    // this one pumps.
    std::string offMainThread(const std::function<std::string()>& work) {
        std::atomic<bool> done{false};
        std::string out;
        std::thread worker([&] {
            out = work();
            // Set after out is written, so a true flag means the result is complete.
            done = true;
        });
        pumpWhile([&] { return !done.load(); });
        // The join waits without pumping, so the work must end by itself; curl's --max-time and
        // the poll limit in raw() see to that.
        worker.join();
        return out;
    }
    std::string curl(const std::string& args) {
        // The -i option puts the status line and headers before the body, so tests can compare the
        // whole reply. The arguments go through a shell, which is why callers put URLs in single
        // quotes: a '?' would otherwise be a wildcard.
        return offMainThread([&] { return capture("curl -s -i --max-time 15 " + args + " 2>&1"); });
    }
    std::string url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(port) + path; }
    // Whether a connection is taken; it is closed at once, which the server drops unanswered.
    bool accepts() {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A successful connect needs no turn of the script handler, so this can be called on the
        // main thread without pumping.
        bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        return ok;
    }
    // Tries repeatedly, so a test does not depend on the socket being open the moment run()
    // returns. Call it before the first request.
    bool listening() { return VxTest::waitUntil([&] { return accepts(); }, 5000); }
};

TEST_F(ScriptWebServer, TheHandlersAnswerReachCurlAsWritten) {
    // The query is cut off only for choosing the branch; /echo still returns the full path. A path
    // without a branch, such as /throw, reaches the throw at the end. In the raw string, \r\n
    // stays an escape for JavaScript to read, so the header and status values hold real line
    // breaks when the handler returns them.
    run("dovra.webServer(" + std::to_string(port) + R"(, function (req) {
        var kind = req.path.split('?')[0];
        if (kind == '/echo') return req.method + ' ' + req.path + ' [' + req.body + '] ' + req.headers['X-A'];
        if (kind == '/missing') return { status: 404, body: 'missing' };
        if (kind == '/json') return { headers: { 'Content-Type': 'application/json', 'X-N': 1, 'X-Z': null },
                                      body: '{"a":1}', statusText: 'Fine' };
        if (kind == '/nothing') return undefined;
        if (kind == '/number') return 42;
        if (kind == '/utf8') return 'é€';
        if (kind == '/crlf') return { headers: { 'X-Bad': 'a\r\nSet-Cookie: x=1' }, body: 'x' };
        if (kind == '/crlfstatus') return { statusText: 'OK\r\nSet-Cookie: x=1', body: 'x' };
        if (kind == '/stop') { dovra.stopWebServer(); return 'last'; }
        throw new Error('boom');
      });)");
    ASSERT_TRUE(listening());
    struct Case {
        std::string args, expected;
    };
    // The lengths count bytes: "POST /echo?y=1 [café] 2" has 23 characters, but é takes two bytes,
    // which makes 24. The echo case also shows that the later of two X-A headers wins. In /json
    // the null header is left out and the handler's Content-Type replaces the default, while
    // /missing keeps the text "OK" because it sets only a status.
    const std::vector<Case> cases = {
        {"-H 'X-A: 1' -H 'X-A: 2' --data-binary 'caf\xc3\xa9' '" + url("/echo?y=1") + "'",
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 24\r\nConnection: close\r\n\r\n"
         "POST /echo?y=1 [caf\xc3\xa9] 2"},
        {"'" + url("/missing") + "'",
         "HTTP/1.1 404 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 7\r\nConnection: close\r\n\r\n"
         "missing"},
        {"'" + url("/json") + "'",
         "HTTP/1.1 200 Fine\r\nContent-Type: application/json\r\nX-N: 1\r\nContent-Length: 7\r\nConnection: "
         "close\r\n\r\n{\"a\":1}"},
        {"'" + url("/nothing") + "'",
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
        // Replies go out as UTF-8, counted in bytes.
        {"'" + url("/utf8") + "'",
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 5\r\nConnection: close\r\n\r\n"
         "\xc3\xa9\xe2\x82\xac"},
        // A line break in a header or the status text would add headers of its own.
        {"'" + url("/crlf") + "'",
         "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 79\r\n"
         "Connection: close\r\n\r\nHandler reply refused: web server: header 'X-Bad' holds a line break (CR or LF)"},
        {"'" + url("/crlfstatus") + "'",
         "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 80\r\n"
         "Connection: close\r\n\r\nHandler reply refused: web server: the status text holds a line break (CR or LF)"},
        {"'" + url("/number") + "'",
         "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 33\r\n"
         "Connection: close\r\n\r\nHandler returned unsupported type"},
    };
    // Whole replies are compared, so an extra header, a missing one or a changed order fails the
    // case.
    for (const Case& c : cases) EXPECT_EQ(curl(c.args), c.expected) << c.args;
    std::string thrown = curl("'" + url("/throw") + "'");
    // rfind with position 0 can match only at the start, so this is a prefix test. The body is
    // also checked only up to the message, which leaves room for more detail after it.
    EXPECT_EQ(thrown.rfind("HTTP/1.1 500 Internal Server Error\r\n", 0), 0u) << thrown;
    EXPECT_NE(thrown.find("\r\n\r\nHandler exception: boom"), std::string::npos) << thrown;
    // Stopping the server inside a handler still answers that request.
    std::string last = curl("'" + url("/stop") + "'");
    EXPECT_NE(last.find("\r\n\r\nlast"), std::string::npos) << last;
}

TEST_F(ScriptWebServer, ItListensOnLoopbackOnlyAndStopsWhenAsked) {
    // The port is passed as a string with a fraction, for example '40123.9'. The server must cut
    // it to 40123; rounding up to 40124 would leave listening() without a connection on the
    // expected port.
    run("dovra.webServer('" + std::to_string(port) + ".9', function () { return 'x' });");
    ASSERT_TRUE(listening());
    // Lists listening TCP sockets with numeric addresses. The space after the port in the searches
    // below keeps 4012 from matching 40123.
    std::string sockets = capture("ss -ltnH 2>&1");
    EXPECT_NE(sockets.find("127.0.0.1:" + std::to_string(port) + " "), std::string::npos) << sockets;
    EXPECT_EQ(sockets.find("0.0.0.0:" + std::to_string(port) + " "), std::string::npos) << sockets;
    // Runs in the runtime that started the server, as a second script. The socket may close a
    // little later, so the next check polls.
    RiDir::Js::JsExtensionHost::runIn(runtime, VX_STR("dovra.stopWebServer()"), VX_STR("stop.js"), nullptr);
    EXPECT_TRUE(VxTest::waitUntil([&] { return !accepts(); }, 5000));
}

TEST_F(ScriptWebServer, AStartNeedsThePermissionAPortAndAFunction) {
    // Each failed call adds its message and the last entry tells whether a server runs, so one
    // string shows both errors and that neither attempt left a server behind.
    const std::string probe =
        "var out = [];"
        "[function () { dovra.webServer(1) }, function () { dovra.webServer(1, 'f') }].forEach(function (f) {"
        "  try { f(); out.push('ok') } catch (e) { out.push(e.message) } });"
        "out.push(dovra.isWebServerRunning());"
        "out.join('|')";
    // An empty script is enough here: it creates the runtime in which the probes run.
    run("");
    EXPECT_EQ(runtime->run(text(probe)).toJsString()->toStdString(),
              "dovra.webServer(port, handler): needs 2 args|dovra.webServer: 2nd arg must be a function|false");
    // The runtime stays the same, so the permission must be looked up at the call and not once at
    // creation. The call has no arguments either, and the permission message shows that this check
    // comes before the argument count.
    VxTest::forgetGrants();
    EXPECT_EQ(runtime->run(text("var m; try { dovra.webServer() } catch (e) { m = e.message } m")).toJsString()->toStdString(),
              "extension 'demo' lacks permission 'internet'. Add it to the catalog entry's `permissions` array.");
}

TEST_F(ScriptWebServer, BadHeadsAndBodiesAreRefusedAndTheNextClientIsServed) {
    // The cap is a static that TearDown does not restore, so the test puts it back itself at the
    // end. The timeout is covered by TearDown.
    int64_t savedCap = HttpServerLite::maxBodyBytes;
    HttpServerLite::clientTimeoutSeconds = 1;
    HttpServerLite::maxBodyBytes = 1000;
    run("dovra.webServer(" + std::to_string(port) + ", function (req) { return 'got ' + req.body.length });");
    ASSERT_TRUE(listening());
    // The length is a string independent of the body, so a case can declare a negative,
    // non-numeric or false length.
    auto post = [](const std::string& length, const std::string& body) {
        return "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: " + length + "\r\n\r\n" + body;
    };
    struct Case {
        std::string request, statusLine;
        bool silent;
    };
    // An empty status line means that the server closes without any reply. The case that declares
    // 10 bytes is the exception: it is sent in pieces and checked separately. All cases use the
    // same server, so each one also shows that the one before did not block it.
    const std::vector<Case> cases = {
        {"GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n", "", false},
        {"", "", true},
        {"GET\r\n\r\n", "", false},
        {post("-1", "x"), "HTTP/1.1 400 Bad Request\r\n", false},
        {post("abc", "x"), "HTTP/1.1 400 Bad Request\r\n", false},
        {post("99999999999", "x"), "HTTP/1.1 413 Payload Too Large\r\n", false},
        {post("10", "0123"), "", false},
        {post("4", "0123"), "HTTP/1.1 200 OK\r\n", false},
    };
    for (const Case& c : cases) {
        std::string reply = offMainThread([&] {
            // The split case is recognised by this text alone. A new case whose length merely
            // starts with 10, such as 100, would take the same path.
            if (c.request.find("Content-Length: 10") == std::string::npos) return raw(port, c.request, c.silent);
            // Four bytes with the head, the other six later and in two pieces.
            int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(port));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            ::send(fd, c.request.data(), c.request.size(), MSG_NOSIGNAL);
            // The pauses let the pieces arrive separately: 4 + 3 + 3 bytes make the declared 10.
            // Together they last about 100 ms, well below the client timeout of one second.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ::send(fd, "456", 3, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ::send(fd, "789", 3, MSG_NOSIGNAL);
            std::string out;
            char buffer[1024];
            ssize_t n;
            while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) out.append(buffer, static_cast<size_t>(n));
            ::close(fd);
            return out;
        });
        if (c.request.find("Content-Length: 10") != std::string::npos) {
            EXPECT_NE(reply.find("\r\n\r\ngot 10"), std::string::npos) << reply;
            continue;
        }
        // With an empty status line this compares two empty strings and always holds, so the next
        // line demands an empty reply for those cases.
        EXPECT_EQ(reply.substr(0, c.statusLine.size()), c.statusLine) << c.request.substr(0, 60);
        if (c.statusLine.empty()) { EXPECT_EQ(reply, "") << c.request.substr(0, 60); }
    }
    EXPECT_EQ(curl("'" + url("/after") + "'").rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    HttpServerLite::maxBodyBytes = savedCap;
}

TEST_F(ScriptWebServer, AScriptCallingItsOwnServerGetsAnAnswerAndNeverHangsTheIde) {
    // A short wait keeps the blocking request below from holding the test for long.
    int32_t savedWait = RiDir::Js::DovraServerHost::bridgeWaitSeconds;
    RiDir::Js::DovraServerHost::bridgeWaitSeconds = 1;
    std::string own = url("/self");
    // The script only defines later(); the requests start once the server is known to listen. The
    // blocking get holds the main thread, so the handler cannot run and the server answers 503 by
    // itself. The get with a callback returns at once, which frees the thread for the handler.
    run("var lines = [];"
        "dovra.webServer(" + std::to_string(port) + ", function (req) { return 'served ' + req.path });"
        "function later() {"
        "  var r = dovra.http.get('" + own + "');"
        "  lines.push('blocking ' + r.status);"
        "  dovra.http.get('" + own + "', function (r) { lines.push('callback ' + r.status + ' ' + r.body) });"
        "}");
    ASSERT_TRUE(listening());
    RiDir::Js::JsExtensionHost::runIn(runtime, VX_STR("later()"), VX_STR("later.js"), nullptr);
    // The blocking line exists already, so this pumps until the callback adds the second. The
    // runtime is queried between rounds on the main thread, where the callbacks run too.
    pumpWhile([&] {
        Vx::Js::JsValue n = runtime->run(VX_STR("lines.length"));
        return n.toNumber() < 2;
    });
    EXPECT_EQ(runtime->run(VX_STR("lines.join('|')")).toJsString()->toStdString(),
              "blocking 503|callback 200 served /self");
    RiDir::Js::DovraServerHost::bridgeWaitSeconds = savedWait;
}

}  // namespace
