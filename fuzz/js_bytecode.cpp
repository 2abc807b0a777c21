// libFuzzer target: the bytecode compiler and machine. An input whose first byte is even is
// script text: every function it declares is compiled and the code listed. Otherwise the rest
// is a code list of 32-bit integers run on the machine with a small constant pool; lists with
// a jump, catch or finally target at or before its own instruction are skipped, and handlers
// that route a throw back to code that throws again are ended by the machine's step budget, so
// every run ends. Errors are ordinary outcomes; a crash, a sanitizer report or a hang is a fault.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/lang/Exception.h"
#include "foundation/lang/String.h"
#include "javascript/bytecode/JsBytecodeDump.h"
#include "javascript/bytecode/JsCompiledFunction.h"
#include "javascript/bytecode/JsOp.h"
#include "javascript/engine/JsRuntime.h"
#include "javascript/interpreter/JsScope.h"
#include "javascript/lexer/JsLexer.h"
#include "javascript/parser/JsParser.h"
#include "javascript/vm/JsBytecodeVm.h"

namespace {

constexpr int64_t fuzzStepBudget = 100000;

bool onlyForwardTargets(const std::vector<int32_t>& code) {
    size_t pc = 0;
    while (pc < code.size()) {
        const Vx::Js::JsOpInfo& info = Vx::Js::jsOpInfo(code[pc]);
        if (!info.name) return true;  // the machine stops at the first unknown code
        for (int32_t i = 0; i < info.operandCount; i++) {
            size_t at = pc + 1 + static_cast<size_t>(i);
            if (at >= code.size()) return true;
            if (info.operands[i] == Vx::Js::JsOperandKind::TARGET && code[at] != -1 && code[at] <= static_cast<int32_t>(pc)) return false;
        }
        pc += 1 + static_cast<size_t>(info.operandCount);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if ((data[0] & 1) == 0) {
        auto source = Vx::Lang::String::fromByteRange(data + 1, static_cast<uint32_t>(size - 1));
        try {
            auto tokens = Vx::make<Vx::Js::JsLexer>()->tokenize(source);
            Vx::Js::JsBytecodeDump::dumpProgram(Vx::make<Vx::Js::JsParser>(tokens)->parseProgram());
        } catch (Vx::RaisedBase&) {
        }
        return 0;
    }
    std::vector<int32_t> code((size - 1) / 4);
    if (!code.empty()) std::memcpy(code.data(), data + 1, code.size() * 4);
    // Small operands are what real code holds: fold each value into a narrow range. A value
    // whose top byte is 0x7f or 0x80 stays whole, so the ends of the range (a count of
    // INT32_MAX, a slot of INT32_MIN) are reached as well.
    for (int32_t& value : code) {
        uint32_t raw = static_cast<uint32_t>(value);
        if ((raw >> 24) != 0x7f && (raw >> 24) != 0x80) value = static_cast<int32_t>(raw % 300) - 2;
    }
    if (!onlyForwardTargets(code)) return 0;
    // A runtime of its own per input: code that stores a function or scope in a global would
    // otherwise leave the next input a heap that points into this input's stack.
    auto runtime = Vx::make<Vx::Js::JsRuntime>();
    auto compiled = Vx::make<Vx::Js::JsCompiledFunction>();
    compiled->code = code;
    compiled->constants = {Vx::Js::JsValue::fromNumber(0), Vx::Js::JsValue::fromNumber(-7.5), Vx::Js::JsValue::fromString(VX_STR("x")),
                           Vx::Js::JsValue::fromString(VX_STR("length")), Vx::Js::JsValue::fromNull()};
    compiled->localCount = 4;
    std::vector<Vx::Js::JsValue> locals(4);
    // The scope is a cell, as every scope a closure can capture is.
    Vx::Js::JsScope* scope = runtime->heap().make<Vx::Js::JsScope>(nullptr);
    runtime->interpreter().machineSteps = fuzzStepBudget;
    Vx::Js::JsBytecodeVm vm(runtime->interpreter());
    try {
        vm.run(*compiled, locals, scope);
    } catch (Vx::RaisedBase&) {
    }
    return 0;
}
