/*
 * The request id is the one link between a finished request and its script callback: run() trades
 * it for the registry's entry and hands the stored outcome to the callback unchanged.
 */
#include "ide/js/JsHttpCallbackApplier.h"

#include "ide/js/JsHttpRegistry.h"

namespace RiDir::Js {

JsHttpCallbackApplier::JsHttpCallbackApplier(int64_t requestId, int32_t status, const StringRef& statusText,
                                             const StringRef& body, const Vx::Ref<TextList>& headerNames,
                                             const Vx::Ref<TextList>& headerValues, const StringRef& error,
                                             const StringRef& path, int64_t bytes)
    : requestId(requestId), status(status), statusText(statusText), body(body), headerNames(headerNames),
      headerValues(headerValues), error(error), path(path), bytes(bytes) {}

void JsHttpCallbackApplier::run() {
    Vx::Ref<JsHttpPending> entry = JsHttpRegistry::take(requestId);
    // A late result ends here, because the id has already left the registry's list, and so the
    // callback is not called a second time.
    if (!entry) return;
    JsHttpRegistry::fire(entry, status, statusText, body, headerNames, headerValues, error, path, bytes);
}

}  // namespace RiDir::Js
