// Vx::Web::Client::AsyncWebResult: what the IO worker hands back to an awaiting request form.
// The worker sets at most one field, before it asks for the resumption.
#pragma once

#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"
#include "foundation/web/HttpResponse.h"

namespace Vx::Web::Client {

class AsyncWebResult : public Lang::Object {
    VX_OBJECT(AsyncWebResult, "Vx.Web.Client.AsyncWebResult", Lang::Object)
public:
    Ref<HttpResponse> response;
    Ref<Lang::String> errorMessage;
};

}  // namespace Vx::Web::Client
