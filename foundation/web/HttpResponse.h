// Vx::Web::Client::HttpResponse: the outcome of one request: status, headers, body.
//
// Plain data: an error status is never an exception here, callers test isSuccess or the code.
// The client stores header names in lower case; getHeader also finds a name asked with
// capitals. The getters hand out the stored objects themselves.
#pragma once

#include <cstdint>

#include "foundation/collections/HashMap.h"
#include "foundation/collections/Map.h"
#include "foundation/lang/Array.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace Vx::Web::Client {

class HttpResponse : public Lang::Object {
    VX_OBJECT(HttpResponse, "Vx.Web.Client.HttpResponse", Lang::Object)
public:
    using HeaderMap = Collections::Map<Ref<Lang::String>, Ref<Lang::String>>;

    HttpResponse(int32_t statusCode, Ref<Lang::String> statusMessage, Ref<HeaderMap> headers,
                 Ref<Lang::Array<uint8_t>> body);

    int32_t getStatusCode() const noexcept { return statusCode; }
    const Ref<Lang::String>& getStatusMessage() const noexcept { return statusMessage; }
    const Ref<HeaderMap>& getHeaders() const noexcept { return headers; }
    // The value under the name itself, else under its lower-case form; null when neither.
    Ref<Lang::String> getHeader(const Ref<Lang::String>& name) const;
    bool hasHeader(const Ref<Lang::String>& name) const;
    Ref<Lang::String> getBodyAsString() const;
    const Ref<Lang::Array<uint8_t>>& getBodyAsBytes() const noexcept { return body; }
    bool isSuccess() const noexcept { return statusCode >= 200 && statusCode <= 299; }
    bool isRedirect() const noexcept { return statusCode >= 300 && statusCode <= 399; }
    bool isClientError() const noexcept { return statusCode >= 400 && statusCode <= 499; }
    bool isServerError() const noexcept { return statusCode >= 500; }
    Ref<Lang::String> toString() const override;

    int32_t statusCode;
    Ref<Lang::String> statusMessage;
    Ref<HeaderMap> headers;
    Ref<Lang::Array<uint8_t>> body;
};

}  // namespace Vx::Web::Client
