// Vx::Js::JsCompiledFunction: the compiled unit of one script function, written by the
// bytecode compiler (and the JIT back ends), read by the call machinery and the machine.
//
// A plain data holder: every field is read and written directly. Only the tiering fields
// (callCount, jitTried, nativeCode and the result-kind flags) and what the machine learns of the
// code before its first run change after compilation; the code itself never does.
// The constants are strings and numbers; trace hands them to the collector anyway, so a pool
// that one day holds a cell keeps it alive through the function that owns the record.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"
#include "javascript/ast/JsAstNode.h"
#include "javascript/runtime/JsTracer.h"
#include "javascript/runtime/JsValue.h"

namespace Vx::Js {

class JsCompiledFunction : public Lang::Object {
    VX_OBJECT(JsCompiledFunction, "Vx.Js.JsCompiledFunction", Lang::Object)
public:
    JsCompiledFunction() = default;

    void trace(JsTracer& tracer) const {
        for (const JsValue& value : constants) tracer.mark(value);
    }

    std::vector<int32_t> code;
    std::vector<JsValue> constants;
    int32_t paramCount = 0;
    int32_t localCount = 0;
    std::vector<int32_t> paramSlots;
    int32_t callCount = 0;
    int64_t nativeCode = 0;
    int64_t nativeSize = 0;
    // The code's data area (its loops' budget word, its cache cells), owned with the code.
    int64_t nativeData = 0;
    int64_t nativeDataSize = 0;
    bool jitTried = false;
    Ref<Lang::String> name;
    // Offered to the JIT at the first call rather than at the machine's threshold.
    bool lowThreshold = false;
    bool long64 = false;
    std::vector<bool> paramIsObject;
    std::vector<bool> paramIsString;
    bool returnsObject = false;
    bool returnsDouble = false;
    std::vector<Ref<JsAstNode>> nestedFunctions;

    // Filled by the machine before the first run. `checked` is 1 when every instruction that
    // can run was found well formed with one operand-stack depth at each pc (the code then runs
    // without per-instruction checks), -1 when not; `maxStack` is the operand stack's room and
    // `storesNames` whether the code stores names (its calls then need a scope of their own).
    int8_t checked = 0;
    int32_t maxStack = 0;
    bool storesNames = false;
};

}  // namespace Vx::Js
