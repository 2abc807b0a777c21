// Whole scripts against their tree dumps, compared as text: tests/javascript/parser/golden
// holds NAME.js beside NAME.ast, the dump that `vxjs --ast NAME.js` prints.
#include "tests/support/BuildPaths.h"
#include <gtest/gtest.h>

#include <string>

#include "foundation/io/StringFiles.h"
#include "javascript/ast/JsAstPrinter.h"
#include "tests/javascript/parser/ParserTestSupport.h"

namespace {

std::string golden(const std::string& name) {
    return std::string(VX_SOURCE_DIR) + "/tests/javascript/parser/golden/" + name;
}

}  // namespace

TEST(JsGoldenTree, ExtensionScript) {
    auto source = Vx::IO::readFromFile(Vx::Lang::String::fromUtf8(golden("extension.js")));
    auto expected = Vx::IO::readFromFile(Vx::Lang::String::fromUtf8(golden("extension.ast")));
    auto tree = VxTest::parse(source->view());
    EXPECT_EQ(Vx::Js::JsAstPrinter::print(tree)->toStdString(), expected->toStdString());
}
