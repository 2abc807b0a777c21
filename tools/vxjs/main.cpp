// vxjs: the JavaScript engine from the command line.
//
//   vxjs --tokens FILE   the lexer's tokens, one a line (kind, text, line)
//   vxjs --ast FILE      the syntax tree, one node a line, indented
//   vxjs FILE            runs the script, printing the name of every `emit` event on a line
//   vxjs --no-compile FILE  runs the script on the tree interpreter alone
//   vxjs --dump-bytecode FILE  the compiled code of every function of the script that the
//                        bytecode compiler takes, one instruction a line; the others are
//                        listed as staying interpreted
//   vxjs --jit-mode N FILE  runs the script with the JIT in mode N (0 none, 1 INT32, ...)
//   vxjs --jit-stats FILE   after the run, prints the JIT's statistics text
//
// A syntax or runtime error prints its message alone on standard error and ends with status 1;
// usage errors and unreadable files end with status 2.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "foundation/io/StringFiles.h"
#include "foundation/lang/Exception.h"
#include "javascript/ast/JsAstPrinter.h"
#include "javascript/bytecode/JsBytecodeDump.h"
#include "javascript/engine/JsRuntime.h"
#include "javascript/interpreter/JsUserThrowException.h"
#include "javascript/lexer/JsLexer.h"
#include "javascript/lexer/JsTokenPrinter.h"
#include "javascript/parser/JsParser.h"

namespace {

using Vx::Ref;
using Vx::Lang::String;

int usage() {
    std::fputs("usage: vxjs [--tokens | --ast | --dump-bytecode | --no-compile] [--jit-mode N] [--jit-stats] FILE\n", stderr);
    return 2;
}

void write(const Ref<String>& text) { std::fwrite(text->bytes(), 1, static_cast<size_t>(text->byteLength()), stdout); }

class PrintingListener : public Vx::Lang::Object, public Vx::Js::JsEventListener {
    VX_OBJECT(PrintingListener, "Vxjs.PrintingListener", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    void onEvent(const Ref<String>& name, const Vx::Js::JsValue&) override {
        write(name);
        std::fputc('\n', stdout);
    }
};

}  // namespace

int main(int argc, char** argv) {
    std::string_view mode;
    bool noCompile = false;
    bool jitStats = false;
    std::optional<int32_t> jitMode;
    const char* file = nullptr;
    for (int i = 1; i < argc; i++) {
        std::string_view arg = argv[i];
        if (arg == "--no-compile") {
            noCompile = true;
        } else if (arg == "--jit-stats") {
            jitStats = true;
        } else if (arg == "--jit-mode") {
            if (i + 1 >= argc) return usage();
            std::string_view value = argv[++i];
            int32_t parsed = 0;
            auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
            if (error != std::errc() || end != value.data() + value.size()) return usage();
            jitMode = parsed;
        } else if (arg == "--tokens" || arg == "--ast" || arg == "--dump-bytecode") {
            if (!mode.empty()) return usage();
            mode = arg;
        } else if (!arg.empty() && arg[0] == '-') {
            return usage();
        } else {
            if (file) return usage();
            file = argv[i];
        }
    }
    if (!file) return usage();

    Ref<String> source;
    try {
        source = Vx::IO::readFromFile(String::fromUtf8(file));
    } catch (Vx::RaisedBase& raised) {
        std::fprintf(stderr, "vxjs: cannot read %s: %s\n", file, raised.message()->cString());
        return 2;
    }
    try {
        if (mode.empty()) {
            auto runtime = Vx::make<Vx::Js::JsRuntime>();
            runtime->addEventListener(Vx::make<PrintingListener>());
            runtime->interpreter().compileFunctions = !noCompile;
            if (jitMode) runtime->setJitMode(*jitMode);
            try {
                runtime->runNamed(source, String::fromUtf8(file));
            } catch (Vx::Raised<Vx::Js::JsUserThrowException>& thrown) {
                // The thrown value lives in the runtime's heap: render it while the runtime lives.
                std::fflush(stdout);
                std::fprintf(stderr, "Uncaught %s\n", thrown->value.debugString()->cString());
                return 1;
            }
            if (jitStats) write(runtime->getJitStats());
            return 0;
        }
        auto lexer = Vx::make<Vx::Js::JsLexer>();
        auto tokens = lexer->tokenize(source);
        if (mode == "--tokens") {
            write(Vx::Js::JsTokenPrinter::print(*tokens));
            return 0;
        }
        auto parser = Vx::make<Vx::Js::JsParser>(tokens);
        if (mode == "--dump-bytecode") {
            write(Vx::Js::JsBytecodeDump::dumpProgram(parser->parseProgram()));
            return 0;
        }
        write(Vx::Js::JsAstPrinter::print(parser->parseProgram()));
        return 0;
    } catch (Vx::RaisedBase& raised) {
        std::fprintf(stderr, "%s\n", raised.message()->cString());
        return 1;
    }
}
