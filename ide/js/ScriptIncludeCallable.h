// RiDir::Js::ScriptIncludeCallable: the global function "include": runs another file of the
// extension's folder in the same runtime, so its declarations become globals. Paths may not
// leave the folder, by text or through a link, and includes nest at most maxDepth deep, so a
// file that includes itself ends in an error instead of the end of the native stack.
#pragma once

#include "foundation/lang/String.h"
#include "javascript/engine/JsRuntime.h"
#include "javascript/runtime/JsHostCallable.h"

namespace RiDir::Js {

class ScriptIncludeCallable : public Vx::Lang::Object, public Vx::Js::JsHostCallable {
    VX_OBJECT(ScriptIncludeCallable, "RiDir.Js.ScriptIncludeCallable", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    static constexpr int32_t maxDepth = 32;

    // The runtime is not owned: it owns this function through its globals.
    ScriptIncludeCallable(Vx::Js::JsRuntime* runtime, const Vx::Ref<Vx::Lang::String>& baseDir);

    std::optional<Vx::Js::JsValue> call(const std::vector<Vx::Js::JsValue>& arguments) override;

    Vx::Js::JsRuntime* const runtime;
    const Vx::Ref<Vx::Lang::String> baseDir;

private:
    int32_t depth_ = 0;
};

}  // namespace RiDir::Js
