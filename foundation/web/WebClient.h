// Vx::Web::Client::WebClient: blocking HTTP/1.1, one new connection per request.
//
// Each call connects (TLS, verified, for "https://"), writes the head with "Connection: close"
// and "Accept-Encoding: identity", reads the whole response and closes. No reuse, no
// redirects, no compression, no retries. Any HTTP status is data; only connection, TLS and
// framing failures raise: a connection that ends before a status line raises
// closedWithoutReply, and a reply that does not begin with an HTTP status line notHttp, so no
// caller ever sees a status the server did not send.
//
// Outside text never changes a request: a CR, LF or NUL in the method, host, target, a header
// name or value, a header name that is not a token, and a caller's copy of a header the client
// writes itself (Host, Content-Length, Transfer-Encoding, Connection, Accept-Encoding) are
// refused before a connection is made, and spaces in the target go out as "%20". Every request is time-limited: connect, send and every receive wait at most
// timeoutSeconds (or the socket layer's defaults when it is 0), and the whole exchange ends
// within deadlineSeconds, however the server spaces its bytes. Replies are bounded before
// anything is allocated for them: a header line (StreamReader's line limit), the header
// block (maxHeaderBlockBytes, which also bounds the framing of a chunked body: blank lines,
// chunk extensions and the trailer), chunk sizes (below 2^31) and the body (maxBodyBytes,
// also for a declared Content-Length; a body of exactly that size is taken).
//
// A body bound for a file need not be held at all: a caller that sets bodySinkFor is handed
// each block of it as it arrives. A caller whose user may cancel sets stopRequested: every
// wait of the request asks it a few times a second and ends the request when it says so.
//
// The header map is a HashMap of String to String; its lines go out in the map's key order.
#pragma once

#include <cstdint>
#include <functional>

#include "foundation/collections/HashMap.h"
#include "foundation/io/Stream.h"
#include "foundation/lang/Array.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"
#include "foundation/net/Socket.h"
#include "foundation/web/HttpResponse.h"
#include "foundation/web/StreamReader.h"
#include "foundation/web/UrlParser.h"

namespace Vx::Web::Client {

class WebClient : public Lang::Object {
    VX_OBJECT(WebClient, "Vx.Web.Client.WebClient", Lang::Object)
public:
    using Headers = Collections::HashMap<Ref<Lang::String>, Ref<Lang::String>>;
    using Bytes = Lang::Array<uint8_t>;
    using StringRef = Ref<Lang::String>;
    // Takes a body block by block as it arrives (the first `count` bytes of the block); raises
    // to end the request.
    using BodySink = std::function<void(const Bytes& block, int32_t count)>;
    // Asked once the head of the final response has been read, with its status and its
    // headers (lower-case names): a sink it answers takes the body, which the response then
    // does not hold; an empty one leaves the body in the response.
    using BodySinkChooser = std::function<BodySink(int32_t status, const Ref<Headers>& headers)>;

    WebClient() = default;

    Ref<HttpResponse> get(const StringRef& url);
    Ref<HttpResponse> post(const StringRef& url, const StringRef& body);
    Ref<HttpResponse> put(const StringRef& url, const StringRef& body);
    // The DELETE request (`delete` is a reserved word in C++).
    Ref<HttpResponse> deleteRequest(const StringRef& url);
    Ref<HttpResponse> getWithHeaders(const StringRef& url, const Ref<Headers>& headers);
    Ref<HttpResponse> postWithHeaders(const StringRef& url, const StringRef& body, const Ref<Headers>& headers);
    Ref<HttpResponse> putWithHeaders(const StringRef& url, const StringRef& body, const Ref<Headers>& headers);
    Ref<HttpResponse> deleteWithHeaders(const StringRef& url, const Ref<Headers>& headers);
    Ref<HttpResponse> getBytes(const StringRef& url);
    Ref<HttpResponse> postBytes(const StringRef& url, const Ref<Bytes>& body);
    Ref<HttpResponse> putBytes(const StringRef& url, const Ref<Bytes>& body);
    Ref<HttpResponse> deleteBytes(const StringRef& url);
    Ref<HttpResponse> getBytesWithHeaders(const StringRef& url, const Ref<Headers>& headers);
    Ref<HttpResponse> postBytesWithHeaders(const StringRef& url, const Ref<Bytes>& body, const Ref<Headers>& headers);
    Ref<HttpResponse> putBytesWithHeaders(const StringRef& url, const Ref<Bytes>& body, const Ref<Headers>& headers);

    Ref<HttpResponse> requestString(const StringRef& method, const StringRef& url, const StringRef& body,
                                    const Ref<Headers>& headers);
    Ref<HttpResponse> requestBytes(const StringRef& method, const StringRef& url, const Ref<Bytes>& body,
                                   const Ref<Headers>& headers);

    static Ref<Headers> mergeContentType(const Ref<Headers>& headers, const StringRef& body);
    // Whether some key, lower-cased, equals the lower-case name.
    static bool hasHeader(const Ref<Headers>& headers, const StringRef& lowerName);
    // Whether the name is an HTTP token: letters, digits and !#$%&'*+-.^_`|~, at least one.
    static bool isHeaderName(const StringRef& name);
    // Whether the name, in any case, is one the client writes itself: Host, Content-Length,
    // Transfer-Encoding, Connection or Accept-Encoding. A caller cannot send these.
    static bool isOwnHeader(const StringRef& name);
    // Raises, before anything is sent, when a part of the request holds CR, LF or NUL, or a
    // header name is not a token or is one of the client's own.
    static void checkRequest(const StringRef& method, const StringRef& host, const StringRef& path,
                             const Ref<Headers>& headers);
    // The request target as sent: spaces become "%20".
    static StringRef encodeTarget(const StringRef& path);
    // The head: request line, Host, User-Agent (unless given), Connection, Accept-Encoding,
    // the caller's lines, Content-Length for a body, and the empty line.
    static StringRef buildHead(const StringRef& method, const StringRef& host, int32_t port, bool https,
                               const StringRef& path, int64_t bodyLength, const Ref<Headers>& headers);
    static void sendRequest(IO::Stream& stream, const StringRef& method, const StringRef& host, int32_t port,
                            bool https, const StringRef& path, const Ref<Bytes>& body, const Ref<Headers>& headers);
    // Reads one response; interim 1xx responses (but 101) are read and skipped. `plain` is the
    // socket under the reader when nothing lies between them: a body of announced length is
    // owed to it (Socket::setOwedBytes), so that its receives wait for the body in batches.
    static Ref<HttpResponse> readResponse(StreamReader& reader, int64_t maxBodyBytes = defaultMaxBodyBytes,
                                          Net::Socket* plain = nullptr, const BodySinkChooser* chooser = nullptr);
    // The status line's code (three digits, 100 to 999) and its reason (what follows the code's space, or
    // empty); raises notHttp unless the line is "HTTP/<version> <code>[ <reason>]".
    static Ref<Lang::String> parseStatusLine(const StringRef& line, int32_t& code);
    // headBytes: what the head took of maxHeaderBlockBytes; a chunked body's framing (blank
    // lines, chunk extensions, the trailer) takes the rest of that bound. With a sink the
    // bytes go to it and the answer is empty.
    static Ref<Bytes> readBody(StreamReader& reader, const Ref<Headers>& headers,
                               int64_t maxBodyBytes = defaultMaxBodyBytes, int64_t headBytes = 0,
                               Net::Socket* plain = nullptr, const BodySink* sink = nullptr);
    static Ref<Bytes> readChunkedBody(StreamReader& reader, int64_t maxBodyBytes = defaultMaxBodyBytes,
                                      int64_t headBytes = 0, const BodySink* sink = nullptr);
    // Hex digits in 32-bit signed arithmetic that wraps; any other character raises.
    static int32_t parseHexInt(const StringRef& text);
    // A chunk size: hex digits whose value must stay below 2^31.
    static int32_t parseChunkSize(const StringRef& text);

    // The failures of a reply that never began.
    static inline Ref<Lang::String> closedWithoutReply = VX_STR("the server closed the connection without a reply");
    static inline Ref<Lang::String> notHttp = VX_STR("the server's reply is not HTTP (it does not begin with a status line)");
    static inline Ref<Lang::String> defaultUserAgent = VX_STR("Velin-WebClient/1.0");
    static inline int64_t defaultMaxBodyBytes = 1LL << 30;
    static inline int32_t maxHeaderBlockBytes = 262144;
    // Ten minutes: room for a slow download or an AI service's longest answer, yet a server
    // that trickles its reply cannot hold a thread for good.
    static constexpr int32_t defaultDeadlineSeconds = 600;
    // The refusal of a URL that UrlParser::read cannot take: "Request refused: " and what is
    // wrong with it; the URL itself is left out, since what it refuses may be credentials.
    static Ref<Lang::String> refusalOf(const UrlParser::Parts& parts);

    // Connect, send and receive limit in whole seconds; 0 or less takes the socket layer's
    // defaults (Socket::defaultConnectTimeoutSeconds and defaultIoTimeoutSeconds).
    int32_t timeoutSeconds = 0;
    // The whole request, from connect to the last byte of the reply, in whole seconds; past
    // it the request raises "Time limit of N s reached". 0 or less takes the default.
    int32_t deadlineSeconds = defaultDeadlineSeconds;
    int64_t maxBodyBytes = defaultMaxBodyBytes;
    // Given to the socket of each request (Net::Socket::stopRequested): once it answers true,
    // the request raises Net::Socket::stoppedMessage within a fraction of a second.
    std::function<bool()> stopRequested;
    BodySinkChooser bodySinkFor;
};

}  // namespace Vx::Web::Client
