// libFuzzer target: the JavaScript lexer and parser over arbitrary bytes. A syntax error is
// an ordinary outcome; a crash, a sanitizer report, a hang or unbounded memory is a fault.
#include <cstddef>
#include <cstdint>

#include "foundation/lang/Exception.h"
#include "foundation/lang/String.h"
#include "javascript/ast/JsAstPrinter.h"
#include "javascript/lexer/JsLexer.h"
#include "javascript/parser/JsParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto source = Vx::Lang::String::fromByteRange(data, static_cast<uint32_t>(size));
    try {
        auto tokens = Vx::make<Vx::Js::JsLexer>()->tokenize(source);
        auto program = Vx::make<Vx::Js::JsParser>(tokens)->parseProgram();
        // The dump walks every node the parser made.
        Vx::Js::JsAstPrinter::print(program);
    } catch (Vx::RaisedBase&) {
    }
    return 0;
}
