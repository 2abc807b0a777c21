/*
 * Offers HTTP requests that can be awaited from the main thread. Most methods go through
 * wrapAsync, which runs a blocking WebClient call on the IO worker, parks the coroutine meanwhile
 * and resumes it through the main-thread queue. A GET of an https address instead awaits an
 * asynchronous TLS stream directly, collects the raw reply and parses it from memory. In both ways
 * failures are caught off the main thread, carried over and raised only after the switch back. The
 * remaining functions build requests and parse replies from bytes or from an awaited reader.
 */
#include "foundation/web/AsyncWebClient.h"

#include <string>

#include "foundation/io/MemoryStream.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "foundation/lang/Long.h"
#include "foundation/net/AsyncSecureSocketStream.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/TaskThreadType.h"
#include "foundation/web/AsyncWebResult.h"
#include "foundation/web/UrlParser.h"

namespace Vx::Web::Client {

using Lang::String;
using Threading::TaskScheduler;
using Threading::TaskThreadType;

// ---- The wrapped forms ---------------------------------------------------------------------

AsyncWebClient::Response AsyncWebClient::wrapAsync(Limits limits, StringRef failurePrefix, StringRef noResponseText,
                                                   Lang::Function<Ref<HttpResponse>(const Ref<WebClient>&)> call) {
    // Shared by the waiting coroutine and the IO task. The task fills it before it schedules the
    // resumption, and the coroutine reads it only after being resumed, so it needs no lock of its
    // own.
    auto result = make<AsyncWebResult>();
    VX_SUSPEND([result, call, limits](Ref<Async::Continuation> c) {
        // Captures by value and without this, so the task does not depend on the AsyncWebClient
        // still existing when the worker reaches it.
        TaskScheduler::schedule(TaskThreadType::IO, [result, call, limits, c] {
            try {
                auto client = make<WebClient>();
                client->deadlineSeconds = limits.deadline;
                client->maxBodyBytes = limits.maxBody;
                client->stopRequested = limits.stop;
                result->response = call(client);
            } catch (Raised<Lang::Exception>& e) {
                // Only the message crosses to the main thread; it is raised there as a new failure
                // with the caller's prefix.
                result->errorMessage = e.message();
            }
            // Comes after the try block so that it runs for a response and for a caught failure
            // alike; without it the coroutine would stay suspended.
            resumeOnMain(c);
        });
    });
    if (result->errorMessage) VX_FAIL(failurePrefix + result->errorMessage);
    // A null response is a failure only for callers that pass a text for it; with a null text it
    // is returned as it is.
    if (!result->response && noResponseText) VX_FAIL(noResponseText);
    co_return result->response;
}

void AsyncWebClient::resumeOnMain(Ref<Async::Continuation> continuation) {
    VX_FRAME();
    // The continuation runs when the main loop next drains its queue with handleMainTasks, not
    // inside this call.
    TaskScheduler::schedule(TaskThreadType::MAIN, [continuation] { continuation->resume(); });
}

AsyncWebClient::Response AsyncWebClient::postWithHeadersAsync(StringRef url, StringRef body, Ref<Headers> headers) {
    // limits() is evaluated here, in the caller, so later changes to this object's settings do not
    // reach a request already queued. The headers object is shared with the IO worker rather than
    // copied, so it should stay unchanged until the request is done.
    return wrapAsync(limits(), VX_STR("AsyncWebClient.postWithHeadersAsync failed: "),
                     VX_STR("AsyncWebClient.postWithHeadersAsync: no response (IO worker exited without setting "
                            "response or errorMessage)"),
                     [url, body, headers](const Ref<WebClient>& c) { return c->postWithHeaders(url, body, headers); });
}

AsyncWebClient::Response AsyncWebClient::getWithHeadersAsync(StringRef url, Ref<Headers> headers) {
    // Works like postWithHeadersAsync: the lambda runs on the IO worker with the client that
    // wrapAsync made for this one request.
    return wrapAsync(limits(), VX_STR("AsyncWebClient.getWithHeadersAsync failed: "),
                     VX_STR("AsyncWebClient.getWithHeadersAsync: no response (IO worker exited without setting "
                            "response or errorMessage)"),
                     [url, headers](const Ref<WebClient>& c) { return c->getWithHeaders(url, headers); });
}

AsyncWebClient::Response AsyncWebClient::postAsync(StringRef url, StringRef body) {
    // The null text lets a null response through to the caller, unlike the two methods above.
    return wrapAsync(limits(), VX_STR("AsyncWebClient.postAsync failed: "), nullptr,
                     [url, body](const Ref<WebClient>& c) { return c->post(url, body); });
}

AsyncWebClient::Response AsyncWebClient::putAsync(StringRef url, StringRef body) {
    return wrapAsync(limits(), VX_STR("AsyncWebClient.putAsync failed: "), nullptr,
                     [url, body](const Ref<WebClient>& c) { return c->put(url, body); });
}

AsyncWebClient::Response AsyncWebClient::deleteAsync(StringRef url) {
    return wrapAsync(limits(), VX_STR("AsyncWebClient.deleteAsync failed: "), nullptr,
                     [url](const Ref<WebClient>& c) { return c->deleteRequest(url); });
}

AsyncWebClient::Response AsyncWebClient::getBytesAsync(StringRef url) {
    return wrapAsync(limits(), VX_STR("AsyncWebClient.getBytesAsync failed: "), nullptr,
                     [url](const Ref<WebClient>& c) { return c->getBytes(url); });
}

AsyncWebClient::Response AsyncWebClient::postBytesAsync(StringRef url, Ref<Bytes> bytes) {
    // bytes is shared with the IO worker, so the caller should leave the array alone until the
    // request is done.
    return wrapAsync(limits(), VX_STR("AsyncWebClient.postBytesAsync failed: "), nullptr,
                     [url, bytes](const Ref<WebClient>& c) { return c->postBytes(url, bytes); });
}

AsyncWebClient::Response AsyncWebClient::getBytesWithHeadersAsync(StringRef url, Ref<Headers> headers) {
    return wrapAsync(limits(), VX_STR("AsyncWebClient.getBytesWithHeadersAsync failed: "), nullptr,
                     [url, headers](const Ref<WebClient>& c) { return c->getBytesWithHeaders(url, headers); });
}

AsyncWebClient::Response AsyncWebClient::getViaWrappedSync(StringRef url) {
    // The failure text names getAsync because that is the method the caller used; getAsync comes
    // here for addresses that are not https.
    return wrapAsync(limits(), VX_STR("AsyncWebClient.getAsync failed: "), nullptr,
                     [url](const Ref<WebClient>& c) { return c->get(url); });
}

// ---- The direct path -----------------------------------------------------------------------

AsyncWebClient::Response AsyncWebClient::getAsync(StringRef url) {
    auto parser = make<UrlParser>();
    Ref<HttpResponse> response;
    // Only https has the direct path; whatever isHttps turns down goes to the blocking client on
    // the IO worker.
    if (parser->isHttps(url))
        response = VX_AWAIT(getHttpsAsync(url));
    else
        response = VX_AWAIT(getViaWrappedSync(url));
    co_return response;
}

AsyncWebClient::Response AsyncWebClient::getHttpsAsync(StringRef url) {
    // Read before the first suspension, while this is held.
    int32_t deadline = deadlineSeconds;
    // Copied into the coroutine, since the object may be gone by the time the stream asks it.
    std::function<bool()> stop = stopRequested;
    UrlParser::Parts parts;
    // A refused address is only noted here and raised inside the try, so that this failure too
    // reaches the caller after the switch to the main thread.
    bool readable = UrlParser::read(url, parts);
    StringRef host = parts.host;
    int32_t port = parts.port;
    StringRef path = parts.path;
    Ref<HttpResponse> response;
    Ref<Lang::Exception> failure;
    try {
        if (!readable) VX_FAIL(WebClient::refusalOf(parts));
        Ref<Bytes> request =
            buildRequestBytes(VX_STR("GET"), host, port, true, path, make<Bytes>(0u), make<Headers>());
        // From this wait until resumeOnMainAsync the method may be running on the IO worker, so it
        // works on its locals only and not on members.
        Ref<Net::Ssl::AsyncSecureSocketStream> stream =
            VX_AWAIT(Net::Ssl::AsyncSecureSocketStream::createAsync(host, port, host, deadline, stop));
        VX_AWAIT(stream->writeAsync(request, 0, request->length()));
        // Reads until the peer closes or the limit is reached, so the length alone cannot tell a
        // complete reply of that size from one cut short.
        Ref<Bytes> received = VX_AWAIT(stream->readToEndAsync(directReadLimit));
        stream = nullptr;  // the connection closes here, on the IO worker
        if (received->length() >= static_cast<uint32_t>(directReadLimit)) {
            // Complete only when a declared length is all there; a reply that the limit cut
            // short is too large, however its framing ends.
            Ref<HttpResponse> parsed;
            try {
                // A parse failure at the limit is most likely the cut itself, so it is dropped
                // here and reported below as a reply that is too large.
                parsed = parseResponseBytes(received);
            } catch (Raised<Lang::Exception>&) {
                parsed = nullptr;
            }
            // A reply at the limit passes only if it parsed, declares a content-length and has no
            // transfer-encoding. One without a length would look complete wherever it was cut.
            if (!parsed || !parsed->getHeader(VX_STR("content-length")) ||
                parsed->getHeader(VX_STR("transfer-encoding")))
                VX_FAIL(String::fromUtf8("AsyncWebClient.getHttpsAsync: reply larger than " +
                                         std::to_string(directReadLimit) + " bytes"));
            response = parsed;
        } else {
            response = parseResponseBytes(received);
        }
    } catch (Raised<Lang::Exception>& e) {
        // C++ does not allow co_await inside a catch handler, so the exception is kept and the
        // switch to the main thread happens after the block.
        failure = e.exception();
    }
    VX_AWAIT(resumeOnMainAsync());
    // Raised after the switch, so that the awaiting code handles the failure on the main thread,
    // just as it receives a response there.
    if (failure) Lang::raiseAgain(failure, nullptr, 0, Lang::SiteKind::PassedOn);
    co_return response;
}

Async::Awaitable<void> AsyncWebClient::resumeOnMainAsync() {
    // Suspends and at once queues its own continuation for the main thread, so the code after the
    // await runs there.
    VX_SUSPEND([](Ref<Async::Continuation> c) { resumeOnMain(c); });
}

Ref<AsyncWebClient::Bytes> AsyncWebClient::buildRequestBytes(const StringRef& method, const StringRef& host,
                                                             int32_t port, bool tls, const StringRef& path,
                                                             const Ref<Bytes>& body, const Ref<Headers>& headers) {
    VX_FRAME();
    // A null body counts as an empty one and is not touched below.
    int64_t bodyLength = body ? body->length() : 0;
    Ref<Bytes> head = WebClient::buildHead(method, host, port, tls, path, bodyLength, headers)->toBytes(VX_STR("UTF-8"));
    // One array holds head and body, so the request can go out in a single write: a head of 120
    // bytes and a body of 30 give 150, with the body starting at 120.
    auto out = make<Bytes>(head->length() + static_cast<uint32_t>(bodyLength));
    head->copyTo(*out, 0, 0, head->length());
    if (bodyLength > 0) body->copyTo(*out, head->length(), 0, body->length());
    return out;
}

Ref<HttpResponse> AsyncWebClient::parseResponseBytes(const Ref<Bytes>& bytes) {
    VX_FRAME();
    // Puts a memory stream under the blocking reader, so the direct path uses the same reply
    // parser as WebClient.
    auto reader = make<StreamReader>(IO::MemoryStream::newMemoryStream(*bytes));
    return WebClient::readResponse(*reader);
}

Ref<String> AsyncWebClient::scanLine(const Bytes& bytes, int32_t start, int32_t count) {
    // Null means that no line is left, while an empty line gives an empty string.
    if (start >= count) return nullptr;
    int32_t end = start;
    while (end < count && bytes.get(static_cast<uint32_t>(end)) != 10) end++;
    // Drops one carriage return before the line feed; the test against start keeps an empty line
    // from reaching back into the previous one.
    if (end > start && bytes.get(static_cast<uint32_t>(end - 1)) == 13) end--;
    std::string text;
    for (int32_t i = start; i < end; i++) {
        uint8_t b = bytes.get(static_cast<uint32_t>(i));
        // Each byte is taken as one character from 0 to 255 and written as UTF-8, so any input
        // gives valid text: 0xE9 becomes C3 A9.
        if (b < 0x80) {
            text += static_cast<char>(b);
        } else {
            text += static_cast<char>(0xC0 | (b >> 6));
            text += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return String::fromUtf8(text);
}

int32_t AsyncWebClient::advancePastLine(const Bytes& bytes, int32_t start, int32_t count) {
    // The counterpart of scanLine: it gives the start of the next line, or count when no line feed
    // follows, for which scanLine then answers null. A negative start is treated as 0.
    for (int32_t i = start < 0 ? 0 : start; i < count; i++)
        if (bytes.get(static_cast<uint32_t>(i)) == 10) return i + 1;
    return count;
}

AsyncWebClient::Response AsyncWebClient::readResponseAsync(Ref<AsyncStreamReader> reader) {
    StringRef statusLine = VX_AWAIT(reader->readLineAsync());
    // A null line means that the stream ended before any reply came.
    if (!statusLine) VX_FAIL(WebClient::closedWithoutReply);
    Vx::Lang::LogLine::print(String::fromUtf8("readResponseAsync: statusLine='" + statusLine->toStdString() +
                                              "' len=" + std::to_string(statusLine->length())));
    int32_t code = 0;
    StringRef message = WebClient::parseStatusLine(statusLine, code);
    auto headers = make<Headers>();
    // Stays -1 when no length is declared, which selects reading to the end of the stream below.
    int64_t contentLength = -1;
    int64_t headBytes = statusLine->byteLength();
    for (int32_t i = 0;; i++) {
        StringRef line = VX_AWAIT(reader->readLineAsync());
        if (!line) {
            String::fromUtf8("readResponseAsync: header line " + std::to_string(i) + " was NULL")->println();
            break;
        }
        if (line->isEmpty()) {
            String::fromUtf8("readResponseAsync: header line " + std::to_string(i) + " len=0 (end of headers)")
                ->println();
            break;
        }
        String::fromUtf8("readResponseAsync: header line " + std::to_string(i) +
                         " len=" + std::to_string(line->length()))
            ->println();
        // The 2 stands for the line ending that the reader took off. Lines skipped below for lack
        // of a name count as well, so they cannot get round the limit.
        headBytes += line->byteLength() + 2;
        if (headBytes > WebClient::maxHeaderBlockBytes)
            VX_FAIL(String::fromUtf8("Response header block larger than " +
                                     std::to_string(WebClient::maxHeaderBlockBytes) + " bytes"));
        int32_t colon = line->indexOf(VX_STR(":"));
        // Skips a line without a colon and one that starts with it, as neither has a name.
        if (colon <= 0) continue;
        // Lower case makes the lookup independent of the server's spelling: "Content-Length: 42"
        // is stored as "content-length" with "42".
        StringRef name = line->substring(0, static_cast<uint32_t>(colon))->toLowerCase()->trim();
        StringRef value = line->substringToEnd(static_cast<uint32_t>(colon + 1))->trim();
        headers->set(name, value);
        if (name->equals(VX_STR("content-length").get())) {
            contentLength = Lang::Long::parse(value);
            // Checked before anything is allocated for the body; the second bound keeps the cast
            // to int32_t below from losing bits.
            if (contentLength > WebClient::defaultMaxBodyBytes || contentLength > 0x7FFFFFFF)
                VX_FAIL(String::fromUtf8("Response body larger than " + std::to_string(WebClient::defaultMaxBodyBytes) +
                                         " bytes"));
        }
    }
    Ref<Bytes> body;
    // A declared 0 must not wait for the stream, since a connection kept open would never end. A
    // positive length is read exactly, and a stream that ends early raises. Otherwise the body
    // runs to the end of the stream, within readToEndAsync's default limit.
    if (contentLength == 0)
        body = make<Bytes>(0u);
    else if (contentLength >= 1)
        body = VX_AWAIT(reader->readExactAsync(static_cast<int32_t>(contentLength)));
    else
        body = VX_AWAIT(reader->readToEndAsync());
    co_return make<HttpResponse>(code, message, headers, body);
}

}  // namespace Vx::Web::Client
