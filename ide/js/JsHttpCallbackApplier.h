// RiDir::Js::JsHttpCallbackApplier: a finished `dovra.http` request on its way back to the main
// thread; running it takes the waiting entry and fires its callback, or drops the result when
// the entry already timed out or was cleared.
#pragma once

#include <cstdint>

#include "foundation/collections/List.h"
#include "foundation/lang/Runnable.h"
#include "foundation/lang/String.h"

namespace RiDir::Js {

class JsHttpCallbackApplier : public Vx::Lang::Object, public Vx::Lang::Runnable {
    VX_OBJECT(JsHttpCallbackApplier, "RiDir.Js.JsHttpCallbackApplier", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using TextList = Vx::Collections::List<StringRef>;

    JsHttpCallbackApplier(int64_t requestId, int32_t status, const StringRef& statusText, const StringRef& body,
                          const Vx::Ref<TextList>& headerNames, const Vx::Ref<TextList>& headerValues,
                          const StringRef& error, const StringRef& path, int64_t bytes);
    void run() override;

    const int64_t requestId;
    const int32_t status;
    const StringRef statusText;
    const StringRef body;
    const Vx::Ref<TextList> headerNames;
    const Vx::Ref<TextList> headerValues;
    const StringRef error;
    const StringRef path;
    const int64_t bytes;
};

}  // namespace RiDir::Js
