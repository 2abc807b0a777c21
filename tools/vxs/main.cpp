// vxs: the scripting language from the command line.
//
//   vxs --tokens FILE        the lexer's tokens, one a line
//   vxs --ast FILE           the syntax tree, one node a line, indented (past 32 levels by
//                            32, with the depth as a number)
//   vxs --code FILE          the compiled code of every script class
//   vxs --check FILE         the compile errors, one a line (status 1 when there are any)
//   vxs [--engine=vm|ops] [--cache PATH] [--time-limit SECONDS] run FILE CLASS METHOD ARGS...
//                            calls the method (a static one directly, an instance method on
//                            a new instance of CLASS) with one argument per parameter, read as
//                            its type (Int, Long and Double numbers, true or false, any text
//                            for a String), and prints a result that is not Void. --engine=ops runs
//                            every method through the op executor instead of the interpreter;
//                            --cache loads the compiled program from PATH when it matches the
//                            source and saves it there after a compile without errors.
//                            --time-limit SECONDS stops a call that runs longer (whole seconds;
//                            no limit by default) with the runtime's time-limit failure, on
//                            every engine.
//                            In a build with tests and the Unicorn emulator, --engine=emu-arm64,
//                            emu-m68k or emu-ppc runs every method as that processor's template
//                            code in the emulator, and emu-arm64-direct or emu-m68k-direct runs the
//                            (static, Int-only) method as directly compiled code; a method the
//                            direct compiler refuses ends with status 1.
//
// Scripts see two host classes: Console (static print(text: String), static counter(start:
// Int): Counter) and Counter (add(n: Int), value(): Int). Compile errors and failures print
// on standard error and end with status 1; usage errors (also arguments that do not fit the
// method) and unreadable files with status 2.
#include <sys/stat.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/io/StringFiles.h"
#include "foundation/lang/Exception.h"
#include "script/compiler/ScriptCompiler.h"
#include "script/lexer/ScriptLexer.h"
#include "script/lexer/ScriptTokenPrinter.h"
#include "script/parser/ScriptParser.h"
#include "script/parser/ScriptTreePrinter.h"
#include "script/program/ScriptCodeDump.h"
#include "script/vm/ScriptRuntime.h"
#include "tools/vxs/VxsConsole.h"
#include "tools/vxs/VxsCounter.h"
#ifdef VX_VXS_EMULATOR
#include <memory>

#include "script/jit/ScriptNativeMethod.h"
#include "tests/support/emu/EmulatedMachine.h"
#endif

namespace {

using Vx::Ref;
using Vx::Lang::String;
using namespace Vx::Script;

int usage() {
    std::fputs("usage: vxs --tokens|--ast|--code|--check FILE\n"
               "       vxs [--engine=vm|ops"
#ifdef VX_VXS_EMULATOR
               "|emu-arm64|emu-m68k|emu-ppc|emu-arm64-direct|emu-m68k-direct"
#endif
               "] [--cache PATH] [--time-limit SECONDS] run FILE CLASS METHOD ARGS...\n",
               stderr);
    return 2;
}

void out(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// A whole decimal integer from low to high, or nothing.
template <typename T>
bool wholeNumber(std::string_view text, T low, T high, T& value) {
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

// The argument read as the parameter's type; false when the text is not one.
bool argument(const ScriptType& type, std::string_view text, ScriptValue& value) {
    if (type.isIntFamily()) {
        // Up to the largest UInt; above the largest Int it wraps like the language's Int.
        int64_t n = 0;
        if (!wholeNumber<int64_t>(text, INT32_MIN, UINT32_MAX, n)) return false;
        value = ScriptValue::ofInt(static_cast<int32_t>(static_cast<uint32_t>(n)));
        return true;
    }
    if (type.isLongFamily()) {
        int64_t n = 0;
        uint64_t u = 0;
        if (wholeNumber<int64_t>(text, INT64_MIN, INT64_MAX, n)) {
            value = ScriptValue::ofLong(n);
            return true;
        }
        if (!wholeNumber<uint64_t>(text, 0, UINT64_MAX, u)) return false;
        value = ScriptValue::ofLong(static_cast<int64_t>(u));
        return true;
    }
    if (type.isDouble()) {
        std::string whole(text);
        char* end = nullptr;
        double d = std::strtod(whole.c_str(), &end);
        if (whole.empty() || *end != '\0') return false;
        value = ScriptValue::ofDouble(d);
        return true;
    }
    if (type.isBool()) {
        if (text != "true" && text != "false") return false;
        value = ScriptValue::ofBool(text == "true");
        return true;
    }
    value = ScriptValue::ofString(String::fromUtf8(text.data(), static_cast<uint32_t>(text.size())));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string_view mode;
    std::string engine = "vm";
    const char* cachePath = nullptr;
    int64_t timeLimitSeconds = 0;
    std::vector<const char*> rest;
    for (int i = 1; i < argc; i++) {
        std::string_view arg = argv[i];
        if (!rest.empty()) {
            rest.push_back(argv[i]);
        } else if (arg == "--tokens" || arg == "--ast" || arg == "--code" || arg == "--check") {
            if (!mode.empty()) return usage();
            mode = arg;
        } else if (arg.substr(0, 9) == "--engine=") {
            engine = arg.substr(9);
            bool known = engine == "vm" || engine == "ops";
#ifdef VX_VXS_EMULATOR
            known = known || engine == "emu-arm64" || engine == "emu-m68k" || engine == "emu-ppc" ||
                    engine == "emu-arm64-direct" || engine == "emu-m68k-direct";
#endif
            if (!known) return usage();
        } else if (arg == "--cache" && i + 1 < argc) {
            cachePath = argv[++i];
        } else if (arg == "--time-limit" && i + 1 < argc) {
            if (!wholeNumber<int64_t>(argv[++i], 1, INT32_MAX, timeLimitSeconds)) return usage();
        } else if (arg == "run" && mode.empty()) {
            mode = "run";
            rest.push_back(argv[i]);
        } else if (!mode.empty() && mode != "run" && arg[0] != '-') {
            rest.push_back(argv[i]);
        } else {
            return usage();
        }
    }
    if (mode.empty()) return usage();
    bool run = mode == "run";
    if (run) rest.erase(rest.begin());
    if (rest.empty() || (run && rest.size() < 3) || (!run && rest.size() != 1)) return usage();
    const char* file = rest[0];

    // Saving the cache over the script would lose the script.
    struct stat script, cache;
    if (cachePath && stat(file, &script) == 0 && stat(cachePath, &cache) == 0 && script.st_dev == cache.st_dev &&
        script.st_ino == cache.st_ino) {
        std::fprintf(stderr, "vxs: the cache %s is the script itself\n", cachePath);
        return 2;
    }
    Ref<String> source;
    try {
        // Read at its size in one piece: a large script is not grown into place copy by copy.
        Ref<Vx::Lang::Array<uint8_t>> bytes = Vx::IO::readBytesFromFile(String::fromUtf8(file));
        source = bytes->length() ? String::fromByteRange(bytes->data(), bytes->length()) : String::empty();
    } catch (Vx::RaisedBase& raised) {
        std::fprintf(stderr, "vxs: cannot read %s: %s\n", file, raised.message()->cString());
        return 2;
    }
    try {
        if (mode == "--tokens") {
            out(ScriptTokenPrinter::print(ScriptLexer().tokenize(source)));
            return 0;
        }
        if (mode == "--ast") {
            ScriptParser parser;
            auto root = parser.parse(source);
            // Line by line as the tree is walked: a deep tree is never held as one text.
            ScriptTreePrinter::print(*root, [](std::string_view line) { std::fwrite(line.data(), 1, line.size(), stdout); });
            for (const auto& error : parser.errors) std::fprintf(stderr, "%s\n", error->cString());
            return parser.errors.empty() ? 0 : 1;
        }
#ifdef VX_VXS_EMULATOR
        // The emulated processor is in the native layer's place for the whole run.
        std::unique_ptr<VxTest::Emu::EmulatedMachine> machine;
        std::unique_ptr<VxTest::Emu::UseMachine> useMachine;
        bool direct = engine.size() > 7 && engine.substr(engine.size() - 7) == "-direct";
        if (engine.substr(0, 4) == "emu-") {
            std::string name = engine.substr(4, direct ? engine.size() - 11 : std::string::npos);
            auto arch = name == "arm64" ? VxTest::Emu::Arch::Arm64
                        : name == "m68k" ? VxTest::Emu::Arch::M68k
                                         : VxTest::Emu::Arch::Ppc32;
            machine = std::make_unique<VxTest::Emu::EmulatedMachine>(arch);
            useMachine = std::make_unique<VxTest::Emu::UseMachine>(*machine);
        }
#endif
        auto runtime = Vx::make<ScriptRuntime>();
        runtime->registerClass(Vx::make<Vxs::VxsConsole>());
        runtime->registerClass(Vx::make<Vxs::VxsCounter>());
        runtime->setRunViaOps(engine == "ops");
        runtime->setTimeLimitSeconds(static_cast<double>(timeLimitSeconds));
        Ref<ScriptProgram> program;
        if (cachePath) program = runtime->loadCache(String::fromUtf8(cachePath), source);
        bool fromCache = program != nullptr;
        if (!program) program = runtime->compile(source, String::fromUtf8(file));
        if (mode == "--code") out(ScriptCodeDump::print(*program));
        for (const auto& error : program->errors) std::fprintf(stderr, "%s\n", error->cString());
        if (program->hasErrors()) return 1;
        if (!run) return 0;
        if (cachePath && !fromCache) runtime->saveCache(*program, source, String::fromUtf8(cachePath));
#ifdef VX_VXS_EMULATOR
        if (!direct) runtime->compileAllNative(*program);
#else
        runtime->compileAllNative(*program);
#endif
        const char* className = rest[1];
        const char* methodName = rest[2];
        ScriptClassInfo* cls = program->findClass(className);
        ScriptMethodInfo* method = cls && !cls->isHost ? cls->findMethod(methodName) : nullptr;
        if (!method) {
            std::fprintf(stderr, "vxs: no method %s.%s\n", className, methodName);
            return 1;
        }
        std::string where = std::string(className) + "." + methodName;
        size_t given = rest.size() - 3;
        if (given != method->paramTypes.size()) {
            std::fprintf(stderr, "vxs: %s takes %zu argument%s, got %zu\n", where.c_str(), method->paramTypes.size(),
                         method->paramTypes.size() == 1 ? "" : "s", given);
            return 2;
        }
        std::vector<ScriptValue> args;
        for (size_t p = 0; p < given; p++) {
            const ScriptType& type = *method->paramTypes[p];
            const char* text = rest[p + 3];
            if (!type.isNumeric() && !type.isBool() && !type.isString()) {
                std::fprintf(stderr, "vxs: argument %zu of %s: a %s cannot be given on the command line\n", p + 1,
                             where.c_str(), type.key().c_str());
                return 2;
            }
            ScriptValue value;
            if (!argument(type, text, value)) {
                std::string name = type.key();
                const char* article = std::string_view("AEIOU").find(name[0]) != std::string_view::npos ? "an" : "a";
                std::fprintf(stderr, "vxs: argument %zu of %s: '%s' is not %s %s\n", p + 1, where.c_str(), text, article,
                             name.c_str());
                return 2;
            }
            args.push_back(value);
        }
#ifdef VX_VXS_EMULATOR
        if (direct) {
            // Directly compiled code: the method alone, with the runtime's limits behind it.
            machine->forbidShims(true);
            Ref<Vx::Script::Jit::ScriptNativeMethod> native = runtime->compileNative(*program, className, methodName);
            if (!native) {
                std::fprintf(stderr, "vxs: the direct compiler refuses %s\n", where.c_str());
                return 1;
            }
            ScriptValue result;
            try {
                result = runtime->runDirect(*native, args);
            } catch (Vx::RaisedBase&) {
                native->free();
                throw;
            }
            native->free();
            if (!method->returnType->isVoid()) out(result.asString()->toStdString() + "\n");
            std::fflush(stdout);
            return 0;
        }
#endif
        ScriptValue receiver;
        if (!method->isStatic) receiver = runtime->newInstance(*program, className, {});
        auto function = program->lookup(className, methodName);
        ScriptValue result = runtime->call(*program, &receiver, *function, args);
        if (!method->returnType->isVoid()) out(result.asString()->toStdString() + "\n");
        std::fflush(stdout);
        return 0;
    } catch (Vx::RaisedBase& raised) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", raised.message()->cString());
        return 1;
    }
}
