// Form documents built and printed as widget trees with their ids, compared with the golden
// trees beside them (fixtures/NAME.xml gives fixtures/NAME.tree). VX_UPDATE_GOLDEN=1 rewrites
// the goldens after a deliberate change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "ide/forms/FormTreePrinter.h"
#include "tests/support/BuildPaths.h"

namespace FormsTest {
namespace {

using Vx::Lang::String;

std::string fixture(const std::string& name) { return std::string(VX_SOURCE_DIR) + "/tests/ide/forms/fixtures/" + name; }

TEST(FormTrees, DocumentsBuildIntoTheirGoldenTrees) {
    // default_row: a Form without buttons of its own gets Cancel and OK, a button inside a row
    // template does not count, a read-only "yes" stays editable, an empty label takes its text.
    // multi_view: only the start view shows, the first of two equal names wins, a nameless view
    // and content outside the views are dropped.
    // not_a_form: a document without Form or ViewTemplate shows its node as unknown.
    // list_rows: placeholders per row (a missing member stays as written, the id is raw), the
    // row command quotes each value, one corrupt data file and one with a number each show an
    // error in their own list while the rest of the form builds.
    // every_element: each element kind once.
    for (const char* name : {"default_row", "multi_view", "not_a_form", "list_rows", "every_element"}) {
        SCOPED_TRACE(name);
        std::string tree = RiDir::Forms::FormTreePrinter::printFile(String::fromUtf8(fixture(std::string(name) + ".xml")))
                               ->toStdString();
        auto golden = String::fromUtf8(fixture(std::string(name) + ".tree"));
        if (std::getenv("VX_UPDATE_GOLDEN")) Vx::IO::writeToFile(String::fromUtf8(tree), golden);
        ASSERT_TRUE(Vx::IO::File(golden).exists());
        EXPECT_EQ(tree, Vx::IO::readFromFile(golden)->toStdString());
    }
}

TEST(FormTrees, AFileThatIsMissingSaysSo) {
    std::string tree = RiDir::Forms::FormTreePrinter::printFile(String::fromUtf8(fixture("absent.xml")))->toStdString();
    EXPECT_EQ(tree.rfind("form not built: ", 0), 0u) << tree;
}

}  // namespace
}  // namespace FormsTest
