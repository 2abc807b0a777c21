// libFuzzer target: the JIT's 64-bit value translation over mutated bytecode. The input is a
// header (parameter count, local count, parameter slots) and a code list of 32-bit integers
// folded mostly into the range of real op numbers and operands, with a small constant pool of
// integers, fractions, strings and the names the translation looks for; the names g (one
// parameter, a 64-bit translation) and two (two parameters, a 32-bit one) are functions with
// made-up native code, which direct calls may name. A refusal or a translation is an ordinary
// outcome. On every translation the kept code is walked with Capstone
// as 68020 code: it must decode to its last byte, and every instruction of the listing in the
// record must start on an instruction boundary; the bytes a short bra.s jumps over with no
// listing line among them (a property cache's skipped cell) are data and are stepped over. A
// crash, a sanitizer report or a leak is a fault.
#include <capstone/capstone.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "foundation/lang/String.h"
#include "javascript/bytecode/JsCompiledFunction.h"
#include "javascript/engine/JsRuntime.h"
#include "javascript/interpreter/JsFunction.h"
#include "javascript/jit/JitMode.h"
#include "javascript/jit/JitNative.h"
#include "javascript/jit/JitVm.h"

namespace {

using Vx::Js::Jit::JitVm;

// The offsets of the listing lines ("+  NN:  ...") of the one record in the dump file.
std::vector<int64_t> listedOffsets() {
    std::ifstream in("jit-dump.txt");
    std::vector<int64_t> offsets;
    std::string line;
    bool listing = false;
    while (std::getline(in, line)) {
        if (line == "asm:") listing = true;
        else if (line == "===") listing = false;
        else if (listing && line.size() > 6 && line[0] == '+') offsets.push_back(std::strtoll(line.c_str() + 1, nullptr, 10));
    }
    return offsets;
}

bool walkMatches() {
    const int64_t size = JitVm::lastCodeSize;
    std::vector<uint8_t> code(static_cast<size_t>(size));
    for (int64_t i = 0; i < size; i++) code[static_cast<size_t>(i)] = static_cast<uint8_t>(Vx::Js::Jit::JitNative::readByte(JitVm::lastCodeBase, i));
    std::vector<int64_t> listed = listedOffsets();
    if (listed.empty() && size > 0) return false;
    const std::set<int64_t> lines(listed.begin(), listed.end());
    csh handle = 0;
    if (cs_open(CS_ARCH_M68K, static_cast<cs_mode>(CS_MODE_BIG_ENDIAN | CS_MODE_M68K_020), &handle) != CS_ERR_OK) std::abort();
    std::set<int64_t> starts;
    int64_t covered = 0;
    while (covered < size) {
        cs_insn* insn = nullptr;
        if (cs_disasm(handle, code.data() + covered, static_cast<size_t>(size - covered), static_cast<uint64_t>(covered), 1, &insn) != 1)
            break;
        starts.insert(covered);
        int64_t next = covered + insn->size;
        if (insn->id == M68K_INS_BRA && insn->size == 2 && static_cast<int8_t>(code[static_cast<size_t>(covered + 1)]) > 0) {
            const int64_t target = next + static_cast<int8_t>(code[static_cast<size_t>(covered + 1)]);
            if (target <= size && lines.lower_bound(next) == lines.lower_bound(target)) next = target;
        }
        cs_free(insn, 1);
        covered = next;
    }
    cs_close(&handle);
    if (covered != size) return false;
    for (int64_t at : listed) {
        if (!starts.count(at)) return false;
    }
    return true;
}

// The record goes to the working folder: the translation runs in a private one, and the run's own
// working folder (where libFuzzer's relative paths point) is back before any check fails.
int privateFolder = -1;
int runFolder = -1;

// The scope the callees are declared in; the runtime lives as long as the run.
Vx::Js::JsScope* callees = nullptr;

void declareCallees() {
    static Vx::Ref<Vx::Js::JsRuntime> runtime = Vx::make<Vx::Js::JsRuntime>();
    runtime->setJitMode(Vx::Js::Jit::JitMode::NONE);
    runtime->run(VX_STR("function g(a) { return a; } function two(a, b) { return a + b; } g(1); two(1, 2);"));
    const struct {
        const char* name;
        int64_t code;
        int32_t mode;
    } made[] = {{"g", 0x00012340, Vx::Js::Jit::JitMode::LONG64}, {"two", 0x00012400, Vx::Js::Jit::JitMode::INT32}};
    for (const auto& m : made) {
        Vx::Js::JsValue v = *runtime->getGlobal(Vx::Lang::String::fromUtf8(m.name));
        v.functionValue->compiled->nativeCode = m.code;
        v.functionValue->compiled->long64 = m.mode == Vx::Js::Jit::JitMode::LONG64;
        JitVm::noteNativeCode(*v.functionValue->compiled, m.mode);
        callees = v.functionValue->closure;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/vx-jit-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    privateFolder = open(pattern.c_str(), O_RDONLY | O_DIRECTORY);
    runFolder = open(".", O_RDONLY | O_DIRECTORY);
    if (privateFolder < 0 || runFolder < 0) std::abort();
    std::fprintf(stderr, "[js_jit_long64] records in %s\n", pattern.c_str());
    declareCallees();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    auto f = Vx::make<Vx::Js::JsCompiledFunction>();
    f->paramCount = static_cast<int8_t>(data[0]) % 8;
    f->localCount = static_cast<int8_t>(data[1]) % 18;
    for (int32_t p = 0; p < 7; p++) f->paramSlots.push_back(static_cast<int32_t>(data[2] >> (p % 8) & 15) - 1);
    const double pool[] = {0, 1, -1, 3, 7, 100, -129, 128, 65536, 0.5, -2.25, 2147483647.0, 2147483648.0, -2147483648.0, 1e300};
    for (double x : pool) f->constants.push_back(Vx::Js::JsValue::fromNumber(x));
    for (const char* s : {"", "a", "Date", "now", "push", "substring", "Math", "floor", "abs", "sign", "max", "min", "sqrt", "pow",
                          "atan2", "PI", "E", "random", "indexOf", "lastIndexOf", "pop", "length", "x", "y", "charCodeAt", "g",
                          "two", "f"})
        f->constants.push_back(Vx::Js::JsValue::fromString(Vx::Lang::String::fromUtf8(s)));
    std::vector<int32_t> code((size - 3) / 4);
    if (!code.empty()) std::memcpy(code.data(), data + 3, code.size() * 4);
    for (int32_t& value : code) {
        uint32_t raw = static_cast<uint32_t>(value);
        if ((raw >> 24) != 0x7f && (raw >> 24) != 0x80) value = static_cast<int32_t>(raw % 240) - 2;
    }
    f->code = std::move(code);
    f->jitTried = true;
    // Each record starts a fresh file, so the run does not fill the disk.
    JitVm::dumpStarted = false;
    int64_t kept = JitVm::lastCodeBase;
    if (fchdir(privateFolder) != 0) std::abort();
    bool translated = JitVm::tryCompile(*f, Vx::Js::Jit::JitMode::LONG64, callees);
    // On this build the function stays interpreted; its code is the kept buffer.
    bool sound = translated ? f->nativeCode == 0 && f->long64 && f->nativeSize == JitVm::lastCodeSize && walkMatches()
                            : JitVm::lastCodeBase == kept;
    if (fchdir(runFolder) != 0 || !sound) std::abort();
    // The list of translated functions would otherwise hold every input of the run.
    JitVm::compiledFunctions.clear();
    return 0;
}
