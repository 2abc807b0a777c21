/*
 * Gives the host objects one way to turn script values into text, compare member names and word
 * errors, keeping no state.
 */
#include "ide/js/HostArgs.h"

#include <cstring>

#include "foundation/lang/Exception.h"
#include "javascript/interpreter/JsUserThrowException.h"
#include "javascript/runtime/JsObject.h"

namespace RiDir::Js {

using Vx::Ref;
using Vx::Lang::String;

// The fallback covers only a missing argument. One that is present is converted, and a null
// conversion result becomes "".
Ref<String> HostArgs::text(const Args& args, size_t index, const Ref<String>& fallback) {
    if (index >= args.size()) return fallback;
    Ref<String> value = args[index].toJsString();
    return value ? value : String::empty();
}

Ref<String> HostArgs::keyText(const Vx::Js::JsValue& object, const char* key) {
    if (!object.isObject()) return String::empty();
    const Vx::Js::JsValue* value = object.objectValue->get(String::fromUtf8(key));
    if (!value || value->isNullish()) return String::empty();
    return value->toJsString();
}

// Tries the thrown object's "message" first. An object without one, or with a nullish one, falls
// through to the text of the whole value, as does a thrown string or number.
Ref<String> HostArgs::errorMessage(const Vx::RaisedBase& error) {
    auto* thrown = dynamic_cast<Vx::Js::JsUserThrowException*>(error.exception().get());
    if (!thrown) return error.message() ? error.message() : String::empty();
    if (thrown->value.isObject()) {
        const Vx::Js::JsValue* message = thrown->value.objectValue->get(VX_STR("message"));
        if (message && !message->isNullish()) return message->toJsString();
    }
    return thrown->value.toJsString();
}

// For "form" and "foo" the text reads: form has no method 'foo'.
void HostArgs::noMethod(const char* objectName, const Ref<String>& method) {
    VX_FAIL(String::concat({String::fromUtf8(objectName).get(), VX_STR(" has no method '").get(), method.get(),
                            VX_STR("'").get()}));
}

Ref<HostArgs::NameList> HostArgs::names(std::initializer_list<const char*> list) {
    auto out = Vx::make<NameList>();
    for (const char* name : list) out->add(String::fromUtf8(name));
    return out;
}

// Exact, case-sensitive comparison; a null name matches nothing.
bool HostArgs::is(const Ref<String>& name, const char* expected) {
    return name && name->view() == std::string_view(expected, std::strlen(expected));
}

}  // namespace RiDir::Js
