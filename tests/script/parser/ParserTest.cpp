// The parser over a token list and over a source read token by token, and the life of the
// nodes it places in its slabs.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "script/lexer/ScriptLexer.h"
#include "script/parser/ScriptParser.h"
#include "script/parser/ScriptTreePrinter.h"
#include "tests/support/BuildPaths.h"

namespace {

using namespace Vx::Script;
using Vx::Ref;
using Vx::Lang::String;

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// Both ways in give the same tree and the same errors, for text of one byte a character and
// for text beyond ASCII, complete or cut off anywhere.
TEST(Parser, ListAndSourceGiveTheSameTree) {
    std::string golden = slurp(std::string(VX_SOURCE_DIR) + "/tests/script/golden/parser.vxs");
    ASSERT_FALSE(golden.empty());
    const std::string sources[] = {
        golden,
        "class A { fun f(): String { return \"\xc3\xa9\" + \"x\\n\" } }",
        "class A { fun f() { var x = 1 +\n",
        "class \xe4\xb8\xad { 5 }",
        "",
    };
    for (const std::string& text : sources) {
        for (size_t cut : {text.size(), text.size() / 2, text.size() / 3}) {
            Ref<String> source = String::fromUtf8(text.substr(0, cut));
            ScriptParser fromList, fromSource;
            std::string listTree = ScriptTreePrinter::print(*fromList.parse(ScriptLexer().tokenize(source)));
            std::string sourceTree = ScriptTreePrinter::print(*fromSource.parse(source));
            EXPECT_EQ(sourceTree, listTree) << text.substr(0, cut);
            ASSERT_EQ(fromSource.errors.size(), fromList.errors.size()) << text.substr(0, cut);
            for (size_t i = 0; i < fromList.errors.size(); i++)
                EXPECT_EQ(fromSource.errors[i]->toStdString(), fromList.errors[i]->toStdString());
        }
    }
}

// A node kept after its tree and its parser have gone is still whole, children included, in
// a small script's slabs and in a large one's.
TEST(Parser, NodesKeptPastTheirTreeStayWhole) {
    for (int methods : {1, 20000}) {
        std::string text = "class A {\n";
        for (int i = 0; i < methods; i++) text += "  fun f" + std::to_string(i) + "(): Int { return 1 + 2 }\n";
        text += "}\n";
        Ref<ScriptNode> kept;
        {
            ScriptParser parser;
            Ref<ScriptNode> root = parser.parse(String::fromUtf8(text));
            const ScriptNode& cls = *root->child(0);
            kept = cls.child(cls.childCount() - 1);
        }
        EXPECT_EQ(ScriptTreePrinter::print(*kept), "METHOD \"f" + std::to_string(methods - 1) + "\" @" +
                                                       std::to_string(methods + 1) + "\n  TYPE_REF \"Int\" @" +
                                                       std::to_string(methods + 1) + "\n  BLOCK @" +
                                                       std::to_string(methods + 1) + "\n    RETURN @" +
                                                       std::to_string(methods + 1) + "\n      BINARY \"+\" @" +
                                                       std::to_string(methods + 1) + "\n        INT_LIT \"1\" @" +
                                                       std::to_string(methods + 1) + "\n        INT_LIT \"2\" @" +
                                                       std::to_string(methods + 1) + "\n");
    }
}
