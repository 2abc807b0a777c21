// libFuzzer target: compiled-program cache loading over arbitrary bytes. The fingerprints of
// the header are taken from the input itself, so the body decoder and its checks are reached;
// a program that loads runs each of its methods under a step budget, on both executors, and
// any failure must be an ordinary script failure.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/lang/Exception.h"
#include "script/cache/ScriptProgramCodec.h"
#include "script/vm/ScriptRuntime.h"
#include "tools/vxs/VxsConsole.h"
#include "tools/vxs/VxsCounter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Vx::Script;
    auto runtime = Vx::make<ScriptRuntime>();
    runtime->registerClass(Vx::make<Vxs::VxsConsole>());
    runtime->registerClass(Vx::make<Vxs::VxsCounter>());
    // The header's fingerprints are made to match, so the body is what gets fuzzed.
    auto bytes = Vx::make<Vx::Lang::Array<uint8_t>>(static_cast<uint32_t>(size + 13));
    const uint8_t head[] = {0x56, 0x58, 0x53, 0x42, 0x03};
    std::memcpy(bytes->data(), head, 5);
    uint32_t hostPrint = static_cast<uint32_t>(ScriptProgramCodec::fingerprint(runtime->descriptions()));
    for (int i = 0; i < 4; i++) (*bytes)[static_cast<uint32_t>(5 + i)] = static_cast<uint8_t>(hostPrint >> (24 - 8 * i));
    for (int i = 0; i < 4; i++) (*bytes)[static_cast<uint32_t>(9 + i)] = 0;
    if (size) std::memcpy(bytes->data() + 13, data, size);
    auto program = ScriptProgramCodec::decode(bytes, runtime->descriptions(), 0);
    if (!program) return 0;
    for (bool ops : {false, true}) {
        runtime->setRunViaOps(ops);
        for (const auto& cls : program->classes) {
            if (cls->isHost) continue;
            for (const auto& method : cls->methods) {
                runtime->setStepBudget(10000);
                try {
                    std::vector<ScriptValue> args(method->paramTypes.size(), ScriptValue::ofInt(1));
                    runtime->execMethod(*program, *method, nullptr, args.data(), static_cast<int32_t>(args.size()));
                } catch (Vx::RaisedBase&) {
                }
            }
        }
    }
    return 0;
}
