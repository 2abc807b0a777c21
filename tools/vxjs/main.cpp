// vxjs: the JavaScript engine from the command line.
//
//   vxjs --tokens FILE   the lexer's tokens, one a line (kind, text, line)
//   vxjs --ast FILE      the syntax tree, one node a line, indented
//   vxjs FILE            runs the script (not in this build: the runtime does not exist yet)
//
// A syntax error prints its message alone on standard error and ends with status 1; usage
// errors, unreadable files and scripts that cannot run end with status 2.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "foundation/io/StringFiles.h"
#include "foundation/lang/Exception.h"
#include "javascript/ast/JsAstPrinter.h"
#include "javascript/lexer/JsLexer.h"
#include "javascript/lexer/JsTokenPrinter.h"
#include "javascript/parser/JsParser.h"

namespace {

using Vx::Ref;
using Vx::Lang::String;

int usage() {
    std::fputs("usage: vxjs [--tokens | --ast] FILE\n", stderr);
    return 2;
}

void write(const Ref<String>& text) { std::fwrite(text->bytes(), 1, static_cast<size_t>(text->byteLength()), stdout); }

}  // namespace

int main(int argc, char** argv) {
    std::string_view mode;
    const char* file = nullptr;
    for (int i = 1; i < argc; i++) {
        std::string_view arg = argv[i];
        if (arg == "--tokens" || arg == "--ast") {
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
    if (mode.empty()) {
        std::fputs("vxjs: running scripts is not available in this build; use --tokens or --ast\n", stderr);
        return 2;
    }

    try {
        auto lexer = Vx::make<Vx::Js::JsLexer>();
        auto tokens = lexer->tokenize(source);
        if (mode == "--tokens") {
            write(Vx::Js::JsTokenPrinter::print(*tokens));
            return 0;
        }
        auto parser = Vx::make<Vx::Js::JsParser>(tokens);
        write(Vx::Js::JsAstPrinter::print(parser->parseProgram()));
        return 0;
    } catch (Vx::RaisedBase& raised) {
        std::fprintf(stderr, "%s\n", raised.message()->cString());
        return 1;
    }
}
