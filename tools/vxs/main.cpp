// vxs: the scripting language from the command line.
//
//   vxs --tokens FILE        the lexer's tokens, one a line
//   vxs --ast FILE           the syntax tree, one node a line, indented
//   vxs --code FILE          the compiled code of every script class
//   vxs --check FILE         the compile errors, one a line (status 1 when there are any)
//   vxs [--engine=vm|ops] [--cache PATH] run FILE CLASS METHOD ARGS...
//                            calls the method (a static one directly, an instance method on
//                            a new instance of CLASS) with the arguments read as its parameter
//                            types, and prints a result that is not Void. --engine=ops runs
//                            every method through the op executor instead of the interpreter;
//                            --cache loads the compiled program from PATH when it matches the
//                            source and saves it there after a compile without errors.
//
// Scripts see two host classes: Console (static print(text: String), static counter(start:
// Int): Counter) and Counter (add(n: Int), value(): Int). Compile errors and failures print
// on standard error and end with status 1; usage errors and unreadable files with status 2.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/io/StringFiles.h"
#include "foundation/lang/Double.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/Int.h"
#include "foundation/lang/Long.h"
#include "script/compiler/ScriptCompiler.h"
#include "script/lexer/ScriptLexer.h"
#include "script/lexer/ScriptTokenPrinter.h"
#include "script/parser/ScriptParser.h"
#include "script/parser/ScriptTreePrinter.h"
#include "script/program/ScriptCodeDump.h"
#include "script/vm/ScriptRuntime.h"
#include "tools/vxs/VxsConsole.h"
#include "tools/vxs/VxsCounter.h"

namespace {

using Vx::Ref;
using Vx::Lang::String;
using namespace Vx::Script;

int usage() {
    std::fputs("usage: vxs --tokens|--ast|--code|--check FILE\n"
               "       vxs [--engine=vm|ops] [--cache PATH] run FILE CLASS METHOD ARGS...\n",
               stderr);
    return 2;
}

void out(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

ScriptValue argument(const ScriptType& type, const char* text) {
    auto value = String::fromUtf8(text);
    if (type.isIntFamily()) return ScriptValue::ofInt(Vx::Lang::Int::parse(value));
    if (type.isLongFamily()) return ScriptValue::ofLong(Vx::Lang::Long::parse(value));
    if (type.isDouble()) return ScriptValue::ofDouble(Vx::Lang::Double::parse(value));
    if (type.isBool()) return ScriptValue::ofBool(std::string_view(text) == "true");
    return ScriptValue::ofString(value);
}

}  // namespace

int main(int argc, char** argv) {
    std::string_view mode;
    std::string engine = "vm";
    const char* cachePath = nullptr;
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
            if (engine != "vm" && engine != "ops") return usage();
        } else if (arg == "--cache" && i + 1 < argc) {
            cachePath = argv[++i];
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

    Ref<String> source;
    try {
        source = Vx::IO::readFromFile(String::fromUtf8(file));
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
            auto root = parser.parse(ScriptLexer().tokenize(source));
            out(ScriptTreePrinter::print(*root));
            for (const auto& error : parser.errors) std::fprintf(stderr, "%s\n", error->cString());
            return parser.errors.empty() ? 0 : 1;
        }
        auto runtime = Vx::make<ScriptRuntime>();
        runtime->registerClass(Vx::make<Vxs::VxsConsole>());
        runtime->registerClass(Vx::make<Vxs::VxsCounter>());
        runtime->setRunViaOps(engine == "ops");
        Ref<ScriptProgram> program;
        if (cachePath) program = runtime->loadCache(String::fromUtf8(cachePath), source);
        bool fromCache = program != nullptr;
        if (!program) program = runtime->compile(source, String::fromUtf8(file));
        if (mode == "--code") out(ScriptCodeDump::print(*program));
        for (const auto& error : program->errors) std::fprintf(stderr, "%s\n", error->cString());
        if (program->hasErrors()) return 1;
        if (!run) return 0;
        if (cachePath && !fromCache) runtime->saveCache(*program, source, String::fromUtf8(cachePath));
        runtime->compileAllNative(*program);
        const char* className = rest[1];
        const char* methodName = rest[2];
        ScriptClassInfo* cls = program->findClass(className);
        ScriptMethodInfo* method = cls && !cls->isHost ? cls->findMethod(methodName) : nullptr;
        if (!method) {
            std::fprintf(stderr, "vxs: no method %s.%s\n", className, methodName);
            return 1;
        }
        std::vector<ScriptValue> args;
        for (size_t i = 3; i < rest.size(); i++) {
            size_t p = i - 3;
            args.push_back(p < method->paramTypes.size() ? argument(*method->paramTypes[p], rest[i])
                                                         : ScriptValue::ofString(String::fromUtf8(rest[i])));
        }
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
