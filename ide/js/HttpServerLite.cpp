/*
 * Serves HTTP requests one at a time on a thread of the server's own. start enters the server in a
 * table of live ones, stores the handler and starts the thread, which runs acceptLoop; that passes
 * each client to handleClient and closes it afterwards. stop clears the running flag, which the
 * loop polls, and retire drops the table entry and the handler. liveLock guards the table shared
 * by all servers, lock_ the handler and listener of one.
 */
#include "ide/js/HttpServerLite.h"

#include <poll.h>

#include <algorithm>
#include <string>

#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "ide/js/HttpLiteText.h"
#include "ide/js/HttpServerLiteRunnable.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;
using Vx::Net::Socket;

namespace {

void log(const std::string& line) { Vx::Lang::LogLine::print(String::fromUtf8("[http-server] " + line)); }

// The request target as log lines show it: the path, never the query or fragment.
std::string loggablePath(const Ref<String>& path) {
    std::string text = path ? path->toStdString() : "";
    // Without a '?' or '#' the search gives npos and substr keeps the whole text; "/a?key=1" is
    // logged as "/a".
    return text.substr(0, text.find_first_of("?#"));
}

// "" when the header is absent; else whether its value is a plain non-negative decimal.
bool plainLength(const Ref<String>& value) {
    std::string text = value ? value->trim()->toStdString() : "";
    // Eighteen digits fit in 64 bits, so std::stoll in handleClient cannot overflow on a value
    // accepted here. Signs, inner blanks and an empty value are refused.
    return !text.empty() && text.size() <= 18 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Names are compared in lower case, so lowerName must be given that way. This separates an absent
// Content-Length, which means 0, from an empty one, which is answered with 400.
bool hasHeaderNamed(const HttpLiteRequest& request, const char* lowerName) {
    for (int32_t i = 0; i < request.headerNames->getSize(); i++)
        if (request.headerNames->get(i)->toLowerCase()->toStdString() == lowerName) return true;
    return false;
}

}  // namespace

namespace {

std::mutex& liveLock() {
    static std::mutex lock;
    return lock;
}

// The references keep running servers alive until retire or stopAll takes them out. Hold liveLock
// while using the table.
std::vector<Ref<HttpServerLite>>& live() {
    static std::vector<Ref<HttpServerLite>> servers;
    return servers;
}

}  // namespace

void HttpServerLite::stopAll() {
    std::vector<Ref<HttpServerLite>> servers;
    {
        std::lock_guard<std::mutex> hold(liveLock());
        // The table is emptied under the lock and the servers are stopped after it is released:
        // stop leads to retire, which locks the same non-recursive mutex and would otherwise
        // deadlock.
        servers.swap(live());
    }
    for (const Ref<HttpServerLite>& server : servers) server->stop();
}

void HttpServerLite::start(int32_t port, Handler handler) {
    if (running_.load()) return;
    {
        std::lock_guard<std::mutex> hold(liveLock());
        live().push_back(Ref<HttpServerLite>(this));
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        handler_ = std::move(handler);
    }
    port_ = port;
    // Set before the thread starts, because acceptLoop tests the flag and would end at once if it
    // were still false.
    running_.store(true);
    thread_ = Vx::make<Vx::Threading::Thread>(Vx::make<HttpServerLiteRunnable>(Ref<HttpServerLite>(this)));
    thread_->name = String::fromUtf8("http-server-" + std::to_string(port));
    thread_->start();
}

void HttpServerLite::stop() {
    // The exchange lets one caller through, so a repeated or simultaneous stop does nothing.
    if (!running_.exchange(false)) return;
    // The accept loop sees the flag within one poll interval and closes the listener itself,
    // so no other thread closes a descriptor that it may still be polling.
    retire();
}

void HttpServerLite::retire() {
    {
        std::lock_guard<std::mutex> hold(liveLock());
        std::vector<Ref<HttpServerLite>>& servers = live();
        for (size_t i = 0; i < servers.size(); i++)
            if (servers[i].get() == this) {
                servers.erase(servers.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
    }
    // Declared before the lock, hence destroyed after it is released: whatever the handler holds
    // is let go without lock_ being held.
    Handler dropped;
    std::lock_guard<std::mutex> hold(lock_);
    std::swap(dropped, handler_);
}

// Hands out a copy taken under the lock, so handleClient can call the handler unlocked while stop
// clears the member.
HttpServerLite::Handler HttpServerLite::currentHandler() {
    std::lock_guard<std::mutex> hold(lock_);
    return handler_;
}

// Returns the index where the blank line's CR LF CR LF begins, or -1. For "GET / HTTP/1.1"
// followed by those four bytes it is 14, and the body starts at 18.
int32_t HttpServerLite::findHeaderEnd(const uint8_t* bytes, int32_t length) {
    for (int32_t i = 0; i + 3 < length; i++)
        if (bytes[i] == '\r' && bytes[i + 1] == '\n' && bytes[i + 2] == '\r' && bytes[i + 3] == '\n') return i;
    return -1;
}

void HttpServerLite::acceptLoop() {
    VX_FRAME();
    Ref<Socket> listener;
    try {
        // Checked here, inside the try, so a bad port is logged and cleaned up like a failed bind.
        // start has already returned by then; its caller can notice through isRunning.
        if (port_ < 1 || port_ > 65535) VX_FAIL(String::fromUtf8("port out of range"));
        listener = Socket::create(2, 1, 0);
        listener->bind(port_, false);
        listener->listen(backlog);
    } catch (Vx::RaisedBase& e) {
        log("bind/listen failed on port " + std::to_string(port_) + ": " + e.message()->toStdString());
        running_.store(false);
        retire();
        return;
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        listener_ = listener;
    }
    log("listening on port " + std::to_string(port_));
    while (running_.load()) {
        pollfd ready{listener->getDescriptor(), POLLIN, 0};
        // Waiting at most 100 ms lets the loop look at running_ again even if no client comes. A
        // timeout and a failed poll both just go round once more.
        int woke = ::poll(&ready, 1, 100);
        if (woke <= 0) continue;
        Ref<Socket> client;
        try {
            client = listener->accept();
        } catch (Vx::RaisedBase&) {
            break;
        }
        log("accepted client");
        // A failure with one client is logged here and the loop goes on to the next; the close
        // below is reached either way.
        try {
            handleClient(client);
        } catch (Vx::RaisedBase& e) {
            log("client failed: " + e.message()->toStdString());
        }
        try {
            client->close();
        } catch (Vx::RaisedBase&) {
        }
    }
    std::lock_guard<std::mutex> hold(lock_);
    listener_ = nullptr;
    // The thread keeps itself alive until this returns; the server no longer needs to.
    thread_ = nullptr;
    try {
        listener->close();
    } catch (Vx::RaisedBase&) {
    }
}

void HttpServerLite::send(const Ref<Socket>& client, const Ref<HttpLiteResponse>& response) {
    log("handler returned status=" + std::to_string(response->status));
    std::vector<uint8_t> bytes = response->serialize();
    Vx::Ref<Vx::Lang::Array<uint8_t>> out = Vx::Lang::Array<uint8_t>::copyOf(bytes.data(), bytes.size());
    uint32_t sent = 0;
    while (sent < out->length()) sent += client->send(*out, sent, out->length() - sent);
    log("response sent (" + std::to_string(bytes.size()) + " bytes)");
}

// Reads one request, calls the handler and sends its answer. Returning or raising early leaves the
// client to acceptLoop, which closes the connection.
void HttpServerLite::handleClient(const Ref<Socket>& client) {
    VX_FRAME();
    client->setReceiveTimeout(clientTimeoutSeconds);
    client->setSendTimeout(clientTimeoutSeconds);
    client->setDeadline(clientDeadlineSeconds);
    auto buffer = Vx::Lang::Array<uint8_t>::create(headBufferBytes);
    int32_t received = 0;
    int32_t headEnd = -1;
    while (headEnd < 0) {
        // The head with its blank line must fit in the buffer; once 8192 bytes hold no end, the
        // client is dropped without an answer.
        if (received >= headBufferBytes) return;
        uint32_t got = client->receive(*buffer, received, static_cast<uint32_t>(headBufferBytes - received));
        if (got == 0) return;
        received += static_cast<int32_t>(got);
        // The search starts from the first byte again, so a blank line split between two reads is
        // still found.
        headEnd = findHeaderEnd(buffer->data(), received);
    }
    Ref<HttpLiteRequest> request = HttpLiteRequest::parseHeader(HttpLiteText::fromBytes(buffer->data(), headEnd));
    if (request->method->isEmpty() && request->path->isEmpty()) VX_FAIL("malformed request line");
    log("headers read: " + request->method->toStdString() + " " + loggablePath(request->path) +
        " received=" + std::to_string(received));
    // The last read may have brought the start of the body along: with headEnd 60 and 100 bytes
    // received, 36 bytes are taken from offset 64.
    std::vector<uint8_t> body(buffer->data() + headEnd + 4, buffer->data() + received);
    int64_t announced = 0;
    if (hasHeaderNamed(*request, "content-length")) {
        Ref<String> value = request->getHeader(VX_STR("Content-Length"));
        if (!plainLength(value)) {
            send(client, HttpLiteResponse::plain(400, VX_STR("Bad Content-Length")));
            return;
        }
        announced = std::stoll(value->trim()->toStdString());
    }
    log("contentLen=" + std::to_string(announced) + " bodySoFar=" + std::to_string(body.size()));
    // Tested before more is read; a body of exactly maxBodyBytes is still accepted.
    if (announced > maxBodyBytes) {
        send(client, HttpLiteResponse::plain(413, VX_STR("Request body too large")));
        return;
    }
    if (static_cast<int64_t>(body.size()) < announced) {
        int64_t missing = announced - static_cast<int64_t>(body.size());
        log("reading " + std::to_string(missing) + " more body bytes...");
        // Piece by piece: what is kept grows with what actually arrives.
        auto piece = Vx::Lang::Array<uint8_t>::create(static_cast<int32_t>(std::min<int64_t>(missing, 65536)));
        // With 99000 bytes missing the piece holds 65536; once those have come, 33464 remain to be
        // asked for. A read of 0 bytes ends the loop, as no more will arrive.
        while (missing > 0) {
            uint32_t want = static_cast<uint32_t>(std::min<int64_t>(missing, piece->length()));
            uint32_t got = client->receive(*piece, 0, want);
            if (got == 0) break;
            body.insert(body.end(), piece->data(), piece->data() + got);
            missing -= got;
        }
    }
    request->body = HttpLiteText::fromBytes(body.data(), body.size());
    log("dispatching to handler");
    Handler handler = currentHandler();
    Ref<HttpLiteResponse> response;
    // The handler is empty if stop ran while the request was being read; the client then still
    // gets a 500.
    if (!handler) {
        response = HttpLiteResponse::plain(500, VX_STR("No handler"));
    } else {
        try {
            response = handler(request);
        } catch (Vx::RaisedBase& e) {
            response = HttpLiteResponse::plain(500, VX_STR("Handler error: ") + e.message());
        }
    }
    // Raising here ends in acceptLoop's log line, and the client is closed without an answer.
    if (!response) VX_FAIL("the handler returned no response");
    send(client, response);
}

}  // namespace RiDir
