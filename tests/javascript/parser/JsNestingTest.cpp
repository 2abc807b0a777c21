// Nesting is bounded: sources that would nest deeper than the parser allows are a syntax
// error with a plain message, never a stack overflow, and the trees that do parse stay
// shallow enough to walk and release.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "javascript/ast/JsAstPrinter.h"
#include "tests/javascript/parser/ParserTestSupport.h"

using Vx::Js::JsParser;
using VxTest::parse;
using VxTest::parseError;

namespace {

std::string repeat(std::string_view piece, int count) {
    std::string out;
    out.reserve(piece.size() * static_cast<size_t>(count));
    for (int i = 0; i < count; i++) out += piece;
    return out;
}

const std::string tooDeep = "Nesting deeper than " + std::to_string(JsParser::maxNesting) + " levels at line 1";

struct Case {
    std::string name;
    std::string source;
};

}  // namespace

TEST(JsNesting, HundredThousandOpenersAreASyntaxError) {
    const int n = 100000;
    for (const Case& c : std::vector<Case>{
             {"parentheses", repeat("(", n)},
             {"brackets", repeat("[", n)},
             {"blocks", repeat("{", n)},
             {"closed parentheses", "x = " + repeat("(", n) + "1" + repeat(")", n)},
             {"closed blocks", repeat("{", n) + repeat("}", n)},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseError(c.source), tooDeep);
    }
}

// Every recursive form of the grammar and every left-deep chain counts.
TEST(JsNesting, EveryFormOfNestingCounts) {
    const int n = 5000;
    std::vector<Case> cases = {
        {"prefix operators", repeat("-", n) + "x"},
        {"typeof chain", repeat("typeof ", n) + "x"},
        {"new chain", repeat("new ", n) + "F"},
        {"arrows", repeat("x => ", n) + "1"},
        {"assignments", repeat("a = ", n) + "1"},
        {"conditionals", repeat("a ? b : ", n) + "c"},
        {"ifs", repeat("if (a) ", n) + "b"},
        {"labels", repeat("a: ", n) + "b"},
        {"loops", repeat("while (a) ", n) + "b"},
        {"member chain", "a" + repeat(".b", n)},
        {"call chain", "f" + repeat("()", n)},
        {"index chain", "a" + repeat("[0]", n)},
        {"optional chain", "a" + repeat("?.b", n)},
        {"binary chain", "a" + repeat(" + a", n)},
        {"templates", repeat("`${", n)},
        {"object literals", repeat("({a: ", n)},
        {"array patterns", "let " + repeat("[", n)},
        {"object patterns", "let " + repeat("{a: ", n)},
        {"functions", repeat("function f() {", n)},
        {"arrow parameters", repeat("(a = ", n)},
        {"new callee", "new a" + repeat(".b", n)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseError(c.source), tooDeep);
    }
}

TEST(JsNesting, DeepButAllowedSourcesParse) {
    // Each parenthesised level opens an assignment, a prefix level and a primary expression.
    auto program = parse("x = " + repeat("(", 300) + "1" + repeat(")", 300));
    EXPECT_EQ(program->body->getSize(), 1);
    EXPECT_EQ(parseError(repeat("{", 900) + repeat("}", 900)), "");
    EXPECT_EQ(parseError("s = 'a'" + repeat(" + 'a'", 900)), "");
    EXPECT_EQ(parseError("a" + repeat(".b", 900)), "");
    // A long flat program is no nesting at all.
    EXPECT_EQ(parse(repeat("f(1);\n", 20000))->body->getSize(), 20000);
    EXPECT_FALSE(Vx::Js::JsAstPrinter::print(parse(repeat("[", 250) + repeat("]", 250)))->isEmpty());
}

TEST(JsNesting, TheErrorNamesTheLineWhereTheLimitWasPassed) {
    EXPECT_EQ(parseError(repeat("(\n", 2000)),
              "Nesting deeper than " + std::to_string(JsParser::maxNesting) + " levels at line 334");
}
