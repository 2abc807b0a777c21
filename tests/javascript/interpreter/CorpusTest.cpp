// Standard programs whose results the engine's own rules leave unchanged (integer arithmetic,
// strings, classes, closures, destructuring, iteration), each run and compared line by line
// with what node printed for it. To remake an expected file:
//   node -e "const emit = (x) => console.log(String(x)); $(sed "s/\['@@iterator'\]/[Symbol.iterator]/g" P.js)" > P.expected
#include <gtest/gtest.h>

#include "foundation/io/StringFiles.h"
#include "tests/javascript/interpreter/JsScriptRunner.h"
#include "tests/support/BuildPaths.h"

namespace {

std::string corpusFile(const std::string& name) {
    std::string path = std::string(VX_SOURCE_DIR) + "/tests/javascript/interpreter/corpus/" + name;
    return Vx::IO::readFromFile(Vx::Lang::String::fromUtf8(path))->toStdString();
}

TEST(Corpus, ProgramsPrintWhatNodePrints) {
    for (const char* program : {"classes", "closures", "destructuring", "iteration"}) {
        std::string source = corpusFile(std::string(program) + ".js");
        EXPECT_EQ(VxTest::runScript(source), corpusFile(std::string(program) + ".expected")) << program;
    }
}

}  // namespace
