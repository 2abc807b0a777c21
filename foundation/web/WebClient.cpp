/*
 * Carries out one blocking HTTP/1.1 exchange for each call. The text forms pass through
 * requestString, which encodes the body and may add a Content-Type; these and the byte forms meet
 * in requestBytes, which reads the URL, checks the request, connects, writes head and body, and
 * hands a reader over the stream to readResponse. From there the reply's headers choose how the
 * body is framed: chunked, of a declared length, or running to the end of the connection. One byte
 * count starts at the first status line and is passed down to the chunked reader, so head and
 * framing share a single bound. The body ends up in the response or, block by block, in a sink
 * that the caller chose.
 */
#include "foundation/web/WebClient.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "foundation/lang/Exception.h"
#include "foundation/lang/Long.h"
#include "foundation/net/Socket.h"
#include "foundation/net/SocketStream.h"
#include "foundation/net/SslSocketStream.h"
#include "foundation/web/ByteAccumulator.h"
#include "foundation/web/UrlParser.h"

namespace Vx::Web::Client {

using Lang::String;

namespace {

Ref<WebClient::Headers> emptyHeaders() { return make<WebClient::Headers>(); }

Ref<Lang::Array<uint8_t>> noBytes() { return make<Lang::Array<uint8_t>>(0u); }

// Null and empty text both give a zero-length array, so the request then goes out with no body and
// no Content-Length.
Ref<Lang::Array<uint8_t>> utf8Of(const Ref<String>& text) {
    if (!text || text->isEmpty()) return noBytes();
    return text->toBytes(VX_STR("UTF-8"));
}

// The scan runs over the byte length, so a NUL inside the text is found and does not end the
// search. Null counts as holding no control character: checkRequest refuses a null header name
// later through isHeaderName, while a null value passes.
bool hasControl(const Ref<String>& text) {
    if (!text) return false;
    const char* b = text->bytes();
    for (int32_t i = 0; i < text->byteLength(); i++)
        if (b[i] == '\r' || b[i] == '\n' || b[i] == '\0') return true;
    return false;
}

[[noreturn]] void tooLarge(int64_t limit) {
    VX_FAIL(String::fromUtf8("Response body larger than " + std::to_string(limit) + " bytes"));
}

// Where a body's bytes go as they are read: gathered in memory (at most the accumulator's own
// bound), or handed to a sink block by block, so that a body bound for a file is never held.
class BodyTarget {
public:
    // With a sink the limit is maxBody alone. In memory it is the smaller of maxBody and what the
    // accumulator can hold, so cap() is the figure to test against, not maxBody.
    BodyTarget(const WebClient::BodySink* sink, int64_t maxBody)
        : sink_(sink), cap_(sink ? maxBody : std::min<int64_t>(maxBody, ByteAccumulator::maxSize)) {
        if (!sink_) gathered_ = make<ByteAccumulator>();
    }
    int64_t cap() const noexcept { return cap_; }
    // The accumulator exists only when there is no sink, so the mode has to be tested before
    // gathered_ is touched.
    int64_t size() const noexcept { return sink_ ? taken_ : gathered_->getSize(); }
    // Reads up to count bytes of the reader into the target; how many, 0 at the end.
    int32_t pull(StreamReader& reader, int32_t count) {
        if (!sink_) return gathered_->appendFrom(reader, count);
        // The block is allocated at the first pull and then reused. A sink must therefore copy
        // what it wants to keep, as the next pull overwrites it.
        if (!scratch_)
            scratch_ = make<Lang::Array<uint8_t>>(static_cast<uint32_t>(blockBytes), Lang::Array<uint8_t>::Unset{});
        int32_t got = reader.readInto(*scratch_, 0, count < blockBytes ? count : blockBytes);
        // Only the first got bytes belong to this pull; the rest of the block is unset or left
        // from an earlier one. The count grows after the sink returns, so a block at which the
        // sink raises is not counted.
        if (got > 0) {
            (*sink_)(*scratch_, got);
            taken_ += got;
        }
        return got;
    }
    Ref<Lang::Array<uint8_t>> bytes() const { return sink_ ? noBytes() : gathered_->toArray(); }

    // A body with 100000 bytes left is asked for as 65536 and then, if that block came in full,
    // 34464. The bound also keeps the narrowing to 32 bits in blockFor from losing anything.
    static constexpr int32_t blockBytes = 65536;
    // The bytes to ask for when `left` are still wanted: a block at most.
    static int32_t blockFor(int64_t left) { return static_cast<int32_t>(left < blockBytes ? left : blockBytes); }

private:
    // Borrowed from the caller and must outlive this object; null means that the bytes are
    // gathered in memory.
    const WebClient::BodySink* sink_;
    int64_t cap_;
    int64_t taken_ = 0;
    Ref<ByteAccumulator> gathered_;
    Ref<Lang::Array<uint8_t>> scratch_;
};

[[noreturn]] void headTooLarge() {
    VX_FAIL(String::fromUtf8("Response header block larger than " + std::to_string(WebClient::maxHeaderBlockBytes) +
                             " bytes"));
}

}  // namespace

// ---- The request forms ---------------------------------------------------------------------

Ref<HttpResponse> WebClient::get(const StringRef& url) {
    VX_FRAME();
    return requestString(VX_STR("GET"), url, String::empty(), emptyHeaders());
}
Ref<HttpResponse> WebClient::post(const StringRef& url, const StringRef& body) {
    VX_FRAME();
    return requestString(VX_STR("POST"), url, body, emptyHeaders());
}
Ref<HttpResponse> WebClient::put(const StringRef& url, const StringRef& body) {
    VX_FRAME();
    return requestString(VX_STR("PUT"), url, body, emptyHeaders());
}
Ref<HttpResponse> WebClient::deleteRequest(const StringRef& url) {
    VX_FRAME();
    return requestString(VX_STR("DELETE"), url, String::empty(), emptyHeaders());
}
Ref<HttpResponse> WebClient::getWithHeaders(const StringRef& url, const Ref<Headers>& headers) {
    VX_FRAME();
    return requestString(VX_STR("GET"), url, String::empty(), headers);
}
Ref<HttpResponse> WebClient::postWithHeaders(const StringRef& url, const StringRef& body, const Ref<Headers>& headers) {
    VX_FRAME();
    return requestString(VX_STR("POST"), url, body, headers);
}
Ref<HttpResponse> WebClient::putWithHeaders(const StringRef& url, const StringRef& body, const Ref<Headers>& headers) {
    VX_FRAME();
    return requestString(VX_STR("PUT"), url, body, headers);
}
Ref<HttpResponse> WebClient::deleteWithHeaders(const StringRef& url, const Ref<Headers>& headers) {
    VX_FRAME();
    return requestString(VX_STR("DELETE"), url, String::empty(), headers);
}
Ref<HttpResponse> WebClient::getBytes(const StringRef& url) {
    VX_FRAME();
    return requestBytes(VX_STR("GET"), url, noBytes(), emptyHeaders());
}
Ref<HttpResponse> WebClient::postBytes(const StringRef& url, const Ref<Bytes>& body) {
    VX_FRAME();
    return requestBytes(VX_STR("POST"), url, body, emptyHeaders());
}
Ref<HttpResponse> WebClient::putBytes(const StringRef& url, const Ref<Bytes>& body) {
    VX_FRAME();
    return requestBytes(VX_STR("PUT"), url, body, emptyHeaders());
}
Ref<HttpResponse> WebClient::deleteBytes(const StringRef& url) {
    VX_FRAME();
    return requestBytes(VX_STR("DELETE"), url, noBytes(), emptyHeaders());
}
Ref<HttpResponse> WebClient::getBytesWithHeaders(const StringRef& url, const Ref<Headers>& headers) {
    VX_FRAME();
    return requestBytes(VX_STR("GET"), url, noBytes(), headers);
}
Ref<HttpResponse> WebClient::postBytesWithHeaders(const StringRef& url, const Ref<Bytes>& body,
                                                  const Ref<Headers>& headers) {
    VX_FRAME();
    return requestBytes(VX_STR("POST"), url, body, headers);
}
Ref<HttpResponse> WebClient::putBytesWithHeaders(const StringRef& url, const Ref<Bytes>& body,
                                                 const Ref<Headers>& headers) {
    VX_FRAME();
    return requestBytes(VX_STR("PUT"), url, body, headers);
}

Ref<HttpResponse> WebClient::requestString(const StringRef& method, const StringRef& url, const StringRef& body,
                                           const Ref<Headers>& headers) {
    VX_FRAME();
    // Null headers are replaced here because mergeContentType walks the map without testing it.
    // The content type is judged from the text, before it becomes plain bytes.
    return requestBytes(method, url, utf8Of(body), mergeContentType(headers ? headers : emptyHeaders(), body));
}

// ---- One exchange --------------------------------------------------------------------------

Ref<HttpResponse> WebClient::requestBytes(const StringRef& method, const StringRef& url, const Ref<Bytes>& body,
                                          const Ref<Headers>& headers) {
    VX_FRAME();
    // Null headers and a null body are accepted and stand for none.
    Ref<Headers> sent = headers ? headers : emptyHeaders();
    Ref<Bytes> payload = body ? body : noBytes();
    UrlParser::Parts parts;
    if (!UrlParser::read(url, parts)) VX_FAIL(refusalOf(parts));
    StringRef host = parts.host;
    StringRef path = parts.path;
    int32_t port = parts.port;
    bool secure = parts.https;
    // Runs before the socket exists, so a refused request causes no lookup and no connection.
    // buildHead makes the same check again, since it can be called without this method.
    checkRequest(method, host, path, sent);

    Ref<Net::Socket> socket =
        Net::Socket::create(Net::AddressFamily::INET, Net::SocketType::STREAM, Net::ProtocolFamily::DEFAULT);
    // The stop question, the connect limit and the deadline are set before connect, so that they
    // already govern the connecting itself. A deadline of 0 or less becomes the default of 600
    // seconds: no setting turns it off.
    socket->stopRequested = stopRequested;
    socket->connectTimeoutSeconds = timeoutSeconds > 0 ? timeoutSeconds : Net::Socket::defaultConnectTimeoutSeconds;
    socket->setDeadline(deadlineSeconds > 0 ? deadlineSeconds : defaultDeadlineSeconds);
    socket->connect(host, port);
    // Set before the stream is made, so that anything a stream exchanges while it is being built
    // is limited too.
    int32_t ioLimit = timeoutSeconds > 0 ? timeoutSeconds : Net::Socket::defaultIoTimeoutSeconds;
    socket->setReceiveTimeout(ioLimit);
    socket->setSendTimeout(ioLimit);
    Ref<IO::Stream> stream;
    if (secure)
        stream = make<Net::Ssl::SslSocketStream>(socket, host);
    else
        stream = make<Net::SocketStream>(socket);
    sendRequest(*stream, method, host, port, secure, path, payload, sent);
    auto reader = make<StreamReader>(stream);
    // The raw socket is passed on for plain http alone. Under TLS the bytes on the socket include
    // record overhead, so a body's length says nothing exact about how many the socket will
    // deliver.
    Ref<HttpResponse> response =
        readResponse(*reader, maxBodyBytes, secure ? nullptr : socket.get(), bodySinkFor ? &bodySinkFor : nullptr);
    // The body has been read in full by now, into the response or the sink, so the response does
    // not depend on the open connection.
    socket->close();
    return response;
}

Ref<String> WebClient::refusalOf(const UrlParser::Parts& parts) {
    // Without a refusal text the message falls back to noHost, since appending a null pointer to a
    // std::string is undefined.
    return String::fromUtf8(std::string("Request refused: ") + (parts.refusal ? parts.refusal : UrlParser::noHost));
}

// Returns the caller's own map when there is nothing to add and a copy otherwise, so a map that
// the caller reuses for other requests does not gain a Content-Type.
Ref<WebClient::Headers> WebClient::mergeContentType(const Ref<Headers>& headers, const StringRef& body) {
    VX_FRAME();
    if (!body || body->isEmpty()) return headers;
    if (hasHeader(headers, VX_STR("content-type"))) return headers;
    auto merged = make<Headers>();
    headers->forEachInKeyOrder([&](const StringRef& key, const StringRef& value) { merged->set(key, value); });
    // This is a guess from the text, not a parse: a body that starts with "{" and has a "}"
    // anywhere is sent as JSON, and everything else as a form. A JSON array such as [1,2] counts
    // as a form, so its caller has to name the type in the headers.
    bool json = body->startsWith(VX_STR("{")) && body->indexOf(VX_STR("}")) >= 0;
    merged->set(VX_STR("Content-Type"), json ? VX_STR("application/json") : VX_STR("application/x-www-form-urlencoded"));
    return merged;
}

// The map keeps names in the capitals the caller used, so the keys are walked and compared in
// lower case. lowerName must already be lower-case, or nothing matches.
bool WebClient::hasHeader(const Ref<Headers>& headers, const StringRef& lowerName) {
    if (!headers) return false;
    bool found = false;
    headers->forEachInKeyOrder([&](const StringRef& key, const StringRef&) {
        if (!found && key && key->toLowerCase()->equals(lowerName.get())) found = true;
    });
    return found;
}

bool WebClient::isHeaderName(const StringRef& name) {
    if (!name || name->isEmpty()) return false;
    // The cast matters: isalnum is undefined for a negative value, which a byte above 127 would be
    // where char is signed.
    for (char c : name->view())
        if (!std::isalnum(static_cast<unsigned char>(c)) &&
            std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos)
            return false;
    return true;
}

bool WebClient::isOwnHeader(const StringRef& name) {
    if (!name) return false;
    StringRef lower = name->toLowerCase();
    // This list has to keep step with buildHead: a header written there unconditionally belongs
    // here too, or a caller could send it twice. User-Agent is absent because buildHead gives way
    // to the caller's. Transfer-Encoding is listed although buildHead does not write it: bodies go
    // out under Content-Length, and a second framing would contradict that.
    for (std::string_view own : {"host", "content-length", "transfer-encoding", "connection", "accept-encoding"})
        if (lower->view() == own) return true;
    return false;
}

void WebClient::checkRequest(const StringRef& method, const StringRef& host, const StringRef& path,
                             const Ref<Headers>& headers) {
    VX_FRAME();
    if (hasControl(method)) VX_FAIL("Request refused: CR, LF or NUL in the method");
    if (hasControl(host)) VX_FAIL("Request refused: CR, LF or NUL in the host");
    if (hasControl(path)) VX_FAIL("Request refused: CR, LF or NUL in the target");
    if (!headers) return;
    // A name that is no token could end the line and start a header of its own; a second copy
    // of a header the client writes is read one way by one server and the other way by the
    // next. Only a token is safe to repeat in the refusal.
    std::string bad;
    // The first fault in key order is kept and raised after the walk. The control character tests
    // come first to give the more exact message. The refusal that quotes the name comes last, when
    // the name is known to be a token.
    headers->forEachInKeyOrder([&](const StringRef& key, const StringRef& value) {
        if (!bad.empty()) return;
        if (hasControl(key))
            bad = "Request refused: CR, LF or NUL in a header name";
        else if (hasControl(value))
            bad = "Request refused: CR, LF or NUL in a header value";
        else if (!isHeaderName(key))
            bad = "Request refused: a header name that is not an HTTP token";
        else if (isOwnHeader(key))
            bad = "Request refused: the client writes the " + std::string(key->view()) + " header itself";
    });
    if (!bad.empty()) VX_FAIL(String::fromUtf8(bad));
}

Ref<String> WebClient::encodeTarget(const StringRef& path) {
    // A raw space would split the request line in the wrong place. Nothing but spaces is replaced,
    // so escapes already present stay as they are: "/a b%20c" becomes "/a%20b%20c". Null comes
    // back as null.
    if (!path || path->indexOf(VX_STR(" ")) < 0) return path;
    std::string out;
    for (char c : path->view()) {
        if (c == ' ')
            out += "%20";
        else
            out += c;
    }
    return String::fromUtf8(out);
}

Ref<String> WebClient::buildHead(const StringRef& method, const StringRef& host, int32_t port, bool https,
                                 const StringRef& path, int64_t bodyLength, const Ref<Headers>& headers) {
    VX_FRAME();
    checkRequest(method, host, path, headers);
    std::string head;
    head += method->view();
    head += ' ';
    head += encodeTarget(path)->view();
    head += " HTTP/1.1\r\nHost: ";
    head += host->view();
    // The port is left out when it is the scheme's default. An https URL on 8443 gives "Host:
    // name:8443", and plain http on 443 still names its port, because the default is judged by
    // scheme.
    if (port != (https ? 443 : 80)) {
        head += ':';
        head += std::to_string(port);
    }
    head += "\r\n";
    if (!hasHeader(headers, VX_STR("user-agent"))) {
        head += "User-Agent: ";
        head += defaultUserAgent->view();
        head += "\r\n";
    }
    // "Connection: close" lets readBody take the end of the stream as the end of a body without a
    // length, and "identity" asks for a body that needs no decompression, which nothing here
    // performs.
    head += "Connection: close\r\nAccept-Encoding: identity\r\n";
    if (headers) {
        headers->forEachInKeyOrder([&](const StringRef& key, const StringRef& value) {
            // checkRequest has already refused a null name, but a null value does get this far and
            // goes out as the text "null".
            head += key ? key->view() : std::string_view("null");
            head += ": ";
            head += value ? value->view() : std::string_view("null");
            head += "\r\n";
        });
    }
    if (bodyLength > 0) {
        head += "Content-Length: ";
        head += std::to_string(bodyLength);
        head += "\r\n";
    }
    head += "\r\n";
    return String::fromUtf8(head);
}

void WebClient::sendRequest(IO::Stream& stream, const StringRef& method, const StringRef& host, int32_t port,
                            bool https, const StringRef& path, const Ref<Bytes>& body, const Ref<Headers>& headers) {
    VX_FRAME();
    // The same length goes into the head and decides whether the body is written, so the two
    // cannot disagree. A null body counts as 0.
    int64_t length = body ? body->length() : 0;
    Ref<String> head = buildHead(method, host, port, https, path, length, headers);
    Ref<Bytes> headBytes = head->toBytes(VX_STR("UTF-8"));
    stream.write(*headBytes, 0, headBytes->length());
    if (length > 0) stream.write(*body, 0, body->length());
}

// ---- The response --------------------------------------------------------------------------

Ref<String> WebClient::parseStatusLine(const StringRef& line, int32_t& code) {
    VX_FRAME();
    // "HTTP/" and a version, one space, three digits of which the first is not 0, then the end
    // or a space and the reason. Anything else is no HTTP reply (another service on the port, a
    // proxy's banner), and a status read out of it would be a number the server never sent.
    std::string text = line->toStdString();
    // In "HTTP/1.1 200 OK" the space is at 8, the digits at 9 to 11, the next space at 12 and the
    // reason begins at 13. The size test ensures that all three digits exist before the loop reads
    // them; with no space at all, valid is already false and the loop does not run.
    size_t space = text.find(' ');
    bool valid = text.rfind("HTTP/", 0) == 0 && space != std::string::npos && text.size() >= space + 4 &&
                 (text.size() == space + 4 || text[space + 4] == ' ');
    for (size_t i = space + 1; valid && i < space + 4; i++)
        valid = text[i] >= (i == space + 1 ? '1' : '0') && text[i] <= '9';
    if (!valid) VX_FAIL(notHttp);
    code = (text[space + 1] - '0') * 100 + (text[space + 2] - '0') * 10 + (text[space + 3] - '0');
    // A line that ends in the space after the code also gives an empty reason: substr may start
    // exactly at the end of the text.
    return text.size() == space + 4 ? String::empty() : String::fromUtf8(text.substr(space + 5));
}

Ref<HttpResponse> WebClient::readResponse(StreamReader& reader, int64_t maxBody, Net::Socket* plain,
                                          const BodySinkChooser* chooser) {
    VX_FRAME();
    // The interim responses count towards the head's bound, so an endless run of them ends.
    int64_t headBytes = 0;
    for (;;) {
        StringRef statusLine = reader.readLine();
        // A null line is the end of the stream. This also covers a server that sends an interim
        // response and then closes.
        if (!statusLine) VX_FAIL(closedWithoutReply);
        // The 2 stands for the line break, which is not part of the line's text.
        headBytes += statusLine->byteLength() + 2;
        if (headBytes > maxHeaderBlockBytes) headTooLarge();
        int32_t code = 0;
        StringRef message = parseStatusLine(statusLine, code);
        auto headers = make<Headers>();
        for (;;) {
            StringRef line = reader.readLine();
            if (!line || line->isEmpty()) break;
            headBytes += line->byteLength() + 2;
            if (headBytes > maxHeaderBlockBytes) headTooLarge();
            int32_t colon = line->indexOf(VX_STR(":"));
            // A line without a colon, or with nothing before it, is skipped, yet it has already
            // been counted towards the bound.
            if (colon <= 0) continue;
            // Lower-case names are what readBody's lookups and the sink chooser rely on. The split
            // is at the first colon, so a value such as a URL keeps its own colons.
            StringRef name = line->substring(0, static_cast<uint32_t>(colon))->toLowerCase();
            StringRef value = line->substringToEnd(static_cast<uint32_t>(colon + 1))->trim();
            headers->set(name, value);
        }
        // An interim response announces the final one, which follows on the same connection.
        if (code >= 100 && code <= 199 && code != 101) continue;
        // Both the pointer and the function it points to are tested, as calling an empty
        // std::function throws. The sink lives in this scope until readBody returns, because
        // readBody takes just a pointer to it.
        BodySink sink = chooser && *chooser ? (*chooser)(code, headers) : BodySink();
        Ref<Bytes> body = readBody(reader, headers, maxBody, headBytes, plain, sink ? &sink : nullptr);
        return make<HttpResponse>(code, message, headers, body);
    }
}

Ref<WebClient::Bytes> WebClient::readBody(StreamReader& reader, const Ref<Headers>& headers, int64_t maxBody,
                                          int64_t headBytes, Net::Socket* plain, const BodySink* sink) {
    VX_FRAME();
    // Chunked framing is tested first, so it wins over a Content-Length in the same reply, as HTTP
    // requires.
    if (headers->containsKey(VX_STR("transfer-encoding")) &&
        headers->get(VX_STR("transfer-encoding"))->toLowerCase()->indexOf(VX_STR("chunked")) >= 0)
        return readChunkedBody(reader, maxBody, headBytes, sink);
    BodyTarget target(sink, maxBody);
    if (headers->containsKey(VX_STR("content-length"))) {
        StringRef text = headers->get(VX_STR("content-length"))->trim();
        int64_t n = Lang::Long::parse(text);
        if (n < 0) VX_FAIL("Invalid Content-Length: " + text);
        // Refused before any memory is taken for the body. A body held in memory must also fit the
        // 32-bit count of readExact, at most 2147483647; one bound for a sink is held to maxBody
        // alone.
        if (n > maxBody || (!sink && n > 0x7FFFFFFF)) tooLarge(maxBody);
        if (n == 0) return noBytes();
        // The peer owes what the reader does not hold yet.
        if (plain) plain->setOwedBytes(n - (reader.bufferLen - reader.bufferPos));
        if (!sink) return reader.readExact(static_cast<int32_t>(n));
        // Asks for no more than what is left, so the loop stops exactly at the declared length. A
        // stream that ends earlier raises, though the sink has by then received the blocks that
        // came.
        while (target.size() < n) {
            int64_t left = n - target.size();
            if (target.pull(reader, BodyTarget::blockFor(left)) <= 0)
                VX_FAIL(String::fromUtf8("Unexpected EOF \xE2\x80\x94 wanted " + std::to_string(n) + " bytes, got " +
                                         std::to_string(target.size())));
        }
        return noBytes();
    }
    // With neither framing header, the body runs to the end of the connection.
    for (;;) {
        int64_t room = target.cap() - target.size();
        // A body of exactly the cap ends here; one byte more is one too many.
        if (room <= 0) {
            // At the cap, one more read tells a body that ends exactly there from a longer one; a
            // negative answer is the end of the stream.
            if (reader.read1() >= 0) tooLarge(target.cap());
            break;
        }
        if (target.pull(reader, BodyTarget::blockFor(room)) <= 0) break;
    }
    return target.bytes();
}

Ref<WebClient::Bytes> WebClient::readChunkedBody(StreamReader& reader, int64_t maxBody, int64_t headBytes,
                                                 const BodySink* sink) {
    VX_FRAME();
    // Framing that carries no body bytes (blank lines between chunks, chunk extensions, the
    // trailer) counts towards the head's bound, so a server cannot keep a request going with
    // it for as long as it likes.
    int64_t framing = headBytes;
    auto countFraming = [&framing](int64_t bytes) {
        framing += bytes;
        if (framing > maxHeaderBlockBytes) headTooLarge();
    };
    BodyTarget target(sink, maxBody);
    for (;;) {
        StringRef line = reader.readLine();
        if (!line) VX_FAIL("Truncated chunked response");
        int32_t semicolon = line->indexOf(VX_STR(";"));
        if (semicolon >= 0) {
            // Counts the semicolon and what follows it: for "1a;x=y" that is 4 bytes, and "1a"
            // remains as the size.
            countFraming(line->byteLength() - semicolon);
            line = line->substring(0, static_cast<uint32_t>(semicolon));
        }
        line = line->trim();
        // A blank line is skipped but costs 2 bytes of the bound, so an endless run of them ends
        // in a refusal.
        if (line->isEmpty()) {
            countFraming(2);
            continue;
        }
        int32_t size = parseChunkSize(line);
        // A zero size is the last chunk; the trailer after it is read below.
        if (size == 0) break;
        // Added in 64 bits, so that a large chunk after a large body cannot overflow past the
        // test. It comes before the chunk is read, so none of an oversized chunk reaches the sink.
        if (target.size() + static_cast<int64_t>(size) > target.cap()) tooLarge(target.cap());
        // The chunk arrives in blocks, so memory grows only with the bytes that really came.
        int32_t left = size;
        while (left > 0) {
            int32_t r = target.pull(reader, BodyTarget::blockFor(left));
            if (r <= 0)
                VX_FAIL(String::fromUtf8("Unexpected EOF \xE2\x80\x94 wanted " + std::to_string(size) + " bytes, got " +
                                         std::to_string(size - left)));
            left -= r;
        }
        // The line break after the chunk; anything else on that line is framing too.
        if (StringRef rest = reader.readLine()) countFraming(rest->byteLength());
    }
    // Trailer fields are read up to the empty line or the end of the stream and dropped; they do
    // not join the response's headers.
    for (;;) {
        StringRef trailer = reader.readLine();
        if (!trailer || trailer->isEmpty()) break;
        countFraming(trailer->byteLength() + 2);
    }
    return target.bytes();
}

int32_t WebClient::parseHexInt(const StringRef& text) {
    VX_FRAME();
    // Unsigned, because unsigned arithmetic wraps by definition while signed overflow is
    // undefined. "1a" gives 1 * 16 + 10 = 26, and empty text gives 0.
    uint32_t value = 0;
    for (char c : text->view()) {
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else
            VX_FAIL("Bad hex digit: " + text);
        value = value * 16 + digit;
    }
    // Values from 2^31 up come out negative, which parseChunkSize uses as its sign of a size too
    // large.
    return static_cast<int32_t>(value);
}

int32_t WebClient::parseChunkSize(const StringRef& text) {
    VX_FRAME();
    // Parsed first, so a character that is not a hex digit is reported as such and not as a size
    // problem.
    int32_t value = parseHexInt(text);
    // More than eight significant digits, or eight with the top bit set, do not fit.
    size_t first = text->view().find_first_not_of('0');
    // The wrapped value alone is not enough: "100000001" wraps to 1 and is caught by its nine
    // digits, while "80000000" has eight and is caught by its sign. Leading zeros do not count, so
    // "00000000001a" is still 26, and a text of zeros alone has no significant digits.
    size_t digits = first == std::string_view::npos ? 0 : text->view().size() - first;
    if (digits > 8 || value < 0) VX_FAIL("Chunk size too large: " + text);
    return value;
}

}  // namespace Vx::Web::Client
