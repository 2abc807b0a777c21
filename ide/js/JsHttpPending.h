// RiDir::Js::JsHttpPending: one `dovra.http` request with a callback that waits for its result:
// the runtime the callback runs in, the callback (rooted in that runtime's heap until the entry
// goes), and the deadline after which the sweep reports it as timed out.
#pragma once

#include <cstdint>
#include <memory>

#include "javascript/engine/JsRuntime.h"
#include "javascript/runtime/JsRootedValues.h"

namespace RiDir::Js {

class JsHttpPending : public Vx::Lang::Object {
    VX_OBJECT(JsHttpPending, "RiDir.Js.JsHttpPending", Vx::Lang::Object)
public:
    // A null runtime makes an entry without a callback (the test entries).
    JsHttpPending(int64_t id, const Vx::Ref<Vx::Js::JsRuntime>& runtime, const Vx::Js::JsValue& callback,
                  uint64_t deadline);

    bool hasCallback() const { return runtime && callback_ && !callback_->values.empty(); }
    const Vx::Js::JsValue& callback() const { return callback_->values[0]; }

    const int64_t id;
    const Vx::Ref<Vx::Js::JsRuntime> runtime;
    // Milliseconds since 1970; 0 expires at the next sweep.
    const uint64_t deadline;
    bool taken = false;

private:
    std::shared_ptr<Vx::Js::JsRootedValues> callback_;
};

}  // namespace RiDir::Js
