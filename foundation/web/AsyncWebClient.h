// Vx::Web::Client::AsyncWebClient: awaitable HTTP requests.
//
// The wrapped forms hand one blocking WebClient call to the IO worker (thread type 1) and
// continue the awaiting caller on the main thread (through the scheduler's main queue, type 2)
// with the response, or with an exception whose message names the form and carries the
// failure's text. The worker runs one request at a time in the order they were made. The
// blocking client's time limits apply, so a silent server cannot hold the worker for good.
//
// getAsync sends "https://" URLs through getHttpsAsync, a chain of awaited TLS stream steps
// on the IO worker (connect and handshake, write, read until the server closes) whose reply
// is parsed by the one response reader of WebClient; its caller too goes on on the main
// thread, after a failure as well. Both kinds end within deadlineSeconds.
#pragma once

#include <cstdint>

#include "foundation/async/Awaitable.h"
#include "foundation/async/Continuation.h"
#include "foundation/lang/Function.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"
#include "foundation/web/AsyncStreamReader.h"
#include "foundation/web/HttpResponse.h"
#include "foundation/web/WebClient.h"

namespace Vx::Web::Client {

class AsyncWebClient : public Lang::Object {
    VX_OBJECT(AsyncWebClient, "Vx.Web.Client.AsyncWebClient", Lang::Object)
public:
    using Headers = WebClient::Headers;
    using Bytes = WebClient::Bytes;
    using StringRef = Ref<Lang::String>;
    using Response = Async::Awaitable<Ref<HttpResponse>>;

    AsyncWebClient() = default;

    Response postWithHeadersAsync(StringRef url, StringRef body, Ref<Headers> headers);
    Response getWithHeadersAsync(StringRef url, Ref<Headers> headers);
    Response postAsync(StringRef url, StringRef body);
    Response putAsync(StringRef url, StringRef body);
    Response deleteAsync(StringRef url);
    Response getBytesAsync(StringRef url);
    Response postBytesAsync(StringRef url, Ref<Bytes> bytes);
    Response getBytesWithHeadersAsync(StringRef url, Ref<Headers> headers);
    Response getViaWrappedSync(StringRef url);

    // Queues the continuation's resume for the main thread.
    static void resumeOnMain(Ref<Async::Continuation> continuation);

    // The direct path.
    Response getAsync(StringRef url);
    Response getHttpsAsync(StringRef url);
    Async::Awaitable<void> resumeOnMainAsync();
    static Ref<Bytes> buildRequestBytes(const StringRef& method, const StringRef& host, int32_t port, bool tls,
                                        const StringRef& path, const Ref<Bytes>& body, const Ref<Headers>& headers);
    // Parses a whole reply as WebClient reads one from a connection.
    static Ref<HttpResponse> parseResponseBytes(const Ref<Bytes>& bytes);
    static Response readResponseAsync(Ref<AsyncStreamReader> reader);
    static StringRef scanLine(const Bytes& bytes, int32_t start, int32_t count);
    static int32_t advancePastLine(const Bytes& bytes, int32_t start, int32_t count);

    // The most the direct path reads; a reply that reaches it without being complete raises.
    static constexpr int32_t directReadLimit = 2097152;

    // Every request of this client, wrapped or direct, ends within this many seconds from
    // its connect; past it the request fails with "Time limit of N s reached". The default,
    // ten minutes, leaves an AI service time for its longest answers while a server that
    // trickles its reply cannot hold the IO worker, and every request queued behind it, for
    // good. Read when a request starts.
    int32_t deadlineSeconds = WebClient::defaultDeadlineSeconds;
    // The most a reply's body may hold, for the client each wrapped request makes (the direct
    // path reads at most directReadLimit). Read when a request starts.
    int64_t maxBodyBytes = WebClient::defaultMaxBodyBytes;
    // Given to the socket of every request of this client, wrapped or direct: once it answers
    // true, a request under way fails with Net::Socket::stoppedMessage (in its form's failure
    // text) within a fraction of a second and its connection is closed; one still waiting its
    // turn on the IO worker fails as it starts, sending nothing. It is asked on the IO worker,
    // so it must be safe to call there. Read when a request starts.
    std::function<bool()> stopRequested;

private:
    struct Limits {
        int32_t deadline;
        int64_t maxBody;
        std::function<bool()> stop;
    };
    static Response wrapAsync(Limits limits, StringRef failurePrefix, StringRef noResponseText,
                              Lang::Function<Ref<HttpResponse>(const Ref<WebClient>&)> call);
    Limits limits() const { return {deadlineSeconds, maxBodyBytes, stopRequested}; }
};

}  // namespace Vx::Web::Client
