// libFuzzer target: the scripting language's lexer, parser and compiler over arbitrary bytes,
// with the driver's host classes registered. Errors are ordinary outcomes; a crash, a
// sanitizer report, a hang or unbounded memory is a fault. The tree and code dumps walk
// everything the parser and compiler made; the tree's lines are made one by one and dropped.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/lang/Exception.h"
#include "foundation/lang/String.h"
#include "script/lexer/ScriptLexer.h"
#include "script/parser/ScriptParser.h"
#include "script/parser/ScriptTreePrinter.h"
#include "script/program/ScriptCodeDump.h"
#include "script/vm/ScriptRuntime.h"
#include "tools/vxs/VxsConsole.h"
#include "tools/vxs/VxsCounter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto source = Vx::Lang::String::fromByteRange(data, static_cast<uint32_t>(size));
    try {
        Vx::Script::ScriptParser parser;
        auto root = parser.parse(Vx::Script::ScriptLexer().tokenize(source));
        Vx::Script::ScriptTreePrinter::print(*root, [](std::string_view) {});
        auto runtime = Vx::make<Vx::Script::ScriptRuntime>();
        runtime->registerClass(Vx::make<Vxs::VxsConsole>());
        runtime->registerClass(Vx::make<Vxs::VxsCounter>());
        auto program = runtime->compile(source, VX_STR("fuzz"));
        Vx::Script::ScriptCodeDump::print(*program);
    } catch (Vx::RaisedBase&) {
    }
    return 0;
}
