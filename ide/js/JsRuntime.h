// Vx::Js::JsRuntime: the JavaScript engine as the IDE embeds it.
//
// The engine is a later part of the system. Until it exists a runtime cannot run anything, and
// `run` says so with an exception instead of pretending a script ran.
#pragma once

#include "foundation/lang/String.h"

namespace Vx::Js {

class JsRuntime : public Lang::Object {
    VX_OBJECT(JsRuntime, "Vx.Js.JsRuntime", Lang::Object)
public:
    JsRuntime() = default;

    // Runs the text in the global scope; raises on a syntax or run-time error, and on every
    // text while no engine is built in.
    Ref<Lang::String> run(const Ref<Lang::String>& source);
};

}  // namespace Vx::Js
