/*
 * Answers the single property `iterator` with a fixed string key and ignores writes.
 */
#include "javascript/builtins/JsSymbolBuiltin.h"

#include "foundation/lang/Exception.h"

namespace Vx::Js {

using Lang::String;

// Other code can take the key from here, so that it agrees with what scripts read as
// Symbol.iterator.
const Ref<String>& JsSymbolBuiltin::iteratorKey() { return VX_STR("@@iterator"); }

std::optional<JsValue> JsSymbolBuiltin::getProperty(const Ref<String>& name) {
    if (name->view() == "iterator") return JsValue::fromString(iteratorKey());
    return std::nullopt;
}

void JsSymbolBuiltin::setProperty(const Ref<String>&, const JsValue&) {}

std::optional<JsValue> JsSymbolBuiltin::invokeMethod(const Ref<String>& name, const std::vector<JsValue>&) {
    // The arguments are not looked at: the name alone makes the message.
    VX_FAIL(String::concat({VX_STR("Symbol has no method '").get(), name.get(), VX_STR("'").get()}));
}

Ref<Collections::List<Ref<String>>> JsSymbolBuiltin::listPropertyNames() {
    auto names = make<Collections::List<Ref<String>>>();
    names->add(VX_STR("iterator"));
    return names;
}

}  // namespace Vx::Js
