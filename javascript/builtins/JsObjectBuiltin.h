// Vx::Js::JsObjectBuiltin: the global `Object`, static operations over objects, arrays,
// strings and host objects: keys, values, entries, fromEntries, assign, hasOwn and freeze.
//
// Every method sees a value as a collection of string keys through two operations: which keys
// it has, in which order (collectKeys), and what it holds under one of them (readByKey). Array
// and string positions are their decimal index texts. Wrong argument kinds never fail: they
// give empty results, false or the unchanged target. There are no prototypes, so nothing of
// the kind is offered, and freeze freezes nothing.
//
// The key lists and the copies over them check the run's deadline at every key, and keys,
// values and entries fail as any array would that grows past JsArray::maxLength (a long
// string has a key for every unit).
#pragma once

#include "foundation/collections/List.h"
#include "foundation/lang/Object.h"
#include "javascript/runtime/JsHeap.h"
#include "javascript/runtime/JsHostObject.h"

namespace Vx::Js {

class JsObjectBuiltin : public Lang::Object, public JsHostObject {
    VX_OBJECT(JsObjectBuiltin, "Vx.Js.JsObjectBuiltin", Lang::Object)
    VX_IMPLEMENTS()
public:
    using KeyList = Collections::List<Ref<Lang::String>>;

    explicit JsObjectBuiltin(JsHeap& heap) noexcept : heap_(heap) {}

    std::optional<JsValue> getProperty(const Ref<Lang::String>& name) override;
    void setProperty(const Ref<Lang::String>& name, const JsValue& value) override;
    std::optional<JsValue> invokeMethod(const Ref<Lang::String>& name, const std::vector<JsValue>& arguments) override;
    Ref<KeyList> listPropertyNames() override;

    // A new list of the value's keys; `value` null stands for no value.
    static Ref<KeyList> collectKeys(const JsValue* value, JsRunDeadline& deadline);
    // The value under the key, undefined when there is none.
    static JsValue readByKey(const JsValue* value, const Ref<Lang::String>& key);

private:
    JsHeap& heap_;
};

}  // namespace Vx::Js
