// RiDir::Js::HostArgs: how the extension host objects read their call arguments and word their
// errors: text through the engine's string conversion, the no-method error in the object's
// script name, and the name lists that for-in loops visit.
#pragma once

#include <initializer_list>
#include <vector>

#include "foundation/collections/List.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/String.h"
#include "javascript/runtime/JsValue.h"

namespace RiDir::Js {

class HostArgs : public Vx::Lang::Object {
    VX_OBJECT(HostArgs, "RiDir.Js.HostArgs", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using Args = std::vector<Vx::Js::JsValue>;
    using NameList = Vx::Collections::List<StringRef>;

    // The argument's text; `fallback` when there is no argument at that index.
    static StringRef text(const Args& args, size_t index, const StringRef& fallback);
    // A step object's key as text: missing, undefined and null read as "".
    static StringRef keyText(const Vx::Js::JsValue& object, const char* key);
    // A failure's message as a script author reads it: for a script `throw`, the thrown
    // error's "message" (or the thrown value's text), not the engine's internal marker.
    static StringRef errorMessage(const Vx::RaisedBase& error);
    [[noreturn]] static void noMethod(const char* objectName, const StringRef& method);
    static Vx::Ref<NameList> names(std::initializer_list<const char*> names);
    static bool is(const StringRef& name, const char* expected);
};

}  // namespace RiDir::Js
