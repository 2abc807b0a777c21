/*
 * Ties a request's callback to the heap of the runtime it runs in, through a root list the entry
 * owns.
 */
#include "ide/js/JsHttpPending.h"

namespace RiDir::Js {

JsHttpPending::JsHttpPending(int64_t id, const Vx::Ref<Vx::Js::JsRuntime>& runtime, const Vx::Js::JsValue& callback,
                             uint64_t deadline)
    : id(id), runtime(runtime), deadline(deadline) {
    // Without a runtime there is no heap to root in, so callback_ stays null and hasCallback()
    // answers false.
    if (!runtime) return;
    callback_ = std::make_shared<Vx::Js::JsRootedValues>(runtime->heap());
    callback_->values.push_back(callback);
}

}  // namespace RiDir::Js
