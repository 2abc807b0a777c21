// The six host classes of extension scripts as compiled programs and caches know them: their
// order in a run and every signature (its parameter and result types) at its index. A change here makes every cache stale and
// every compiled script call the wrong method, so the table is checked whole.
#include <gtest/gtest.h>

#include <string>

#include "ide/script/DovraPanelWrapper.h"
#include "ide/script/FsWrapper.h"
#include "ide/script/JsonWrapper.h"
#include "ide/script/SysWrapper.h"
#include "ide/script/TableWrapper.h"
#include "ide/script/TreeWrapper.h"
#include "script/program/ScriptType.h"

namespace ScriptHostTest {
namespace {

using Vx::Ref;
using namespace RiDir::Script;

// Turns a host class into text that can be compared: the class name on one line, then a line for
// each method with its index, a "static" mark, its name, its parameter type keys and its return
// type key. The test below joins the dumps of the six classes and compares them with one literal,
// so a method that is moved, renamed or retyped shows up as a difference in the text.
std::string dump(Vx::Script::ScriptWrapperClass& hostClass) {
    Ref<Vx::Script::ScriptClassDesc> desc = hostClass.describe();
    std::string out = desc->name->toStdString() + "\n";
    // The index is the method's position in the description, and it is the number a call passes to
    // invoke. The third method of Sys has i = 2 and gives "  2 static run(String): Int".
    for (size_t i = 0; i < desc->methods.size(); i++) {
        const auto& sig = *desc->methods[i];
        std::string params;
        // The separator goes before each key except the first, which is recognised by params still
        // being empty. Two String parameters give "String, String", and no parameters give "()".
        for (const auto& type : sig.paramTypes) params += (params.empty() ? "" : ", ") + type->key();
        // Whether a method is static is part of the text because it decides whether a call needs a
        // receiver: Json's parse and escape are static, while its other methods work on a parsed
        // value.
        out += "  " + std::to_string(i) + (sig.isStatic ? " static " : " ") + sig.name->toStdString() + "(" + params +
               "): " + sig.returnType->key() + "\n";
    }
    return out;
}

TEST(HostClassDescriptions, EveryClassListsItsMethodsAtTheirIndices) {
    // One context without a panel is enough here, since the wrappers are only asked to describe
    // themselves. Dovra, Sys and Fs share it; Json, Table and Tree are made without one.
    auto context = Vx::make<PanelContext>();
    std::string all = dump(*Vx::make<DovraPanelWrapper>(context)) + dump(*Vx::make<SysWrapper>(context)) +
                      dump(*Vx::make<FsWrapper>(context)) + dump(*Vx::make<JsonWrapper>()) +
                      dump(*Vx::make<TableWrapper>()) + dump(*Vx::make<TreeWrapper>());
    // The comparison is exact, so a new method needs its line here too. Added at the end of its
    // class it leaves the other indices alone; put before Fs.exists it would turn "2 static
    // exists" into "3 static exists" and shift remove as well.
    EXPECT_EQ(all,
              "Dovra\n"
              "  0 static open(String, String, String): Void\n"
              "  1 static navigate(String): Void\n"
              "  2 static fieldText(String): String\n"
              "  3 static setFieldText(String, String): Void\n"
              "  4 static setLabel(String, String): Void\n"
              "  5 static setButtonText(String, String): Void\n"
              "  6 static table(String): Table\n"
              "  7 static tree(String): Tree\n"
              "  8 static setMarkdown(String, String): Void\n"
              "  9 static log(String): Void\n"
              "  10 static isOpen(): Bool\n"
              "Sys\n"
              "  0 static capture(String): String\n"
              "  1 static captureIn(String, String): String\n"
              "  2 static run(String): Int\n"
              "  3 static extensionDir(): String\n"
              "  4 static workspaceDir(): String\n"
              "  5 static platform(): String\n"
              "  6 static quote(String): String\n"
              "  7 static toolPath(String): String\n"
              "Fs\n"
              "  0 static readText(String): String\n"
              "  1 static writeText(String, String): Bool\n"
              "  2 static exists(String): Bool\n"
              "  3 static remove(String): Bool\n"
              "Json\n"
              "  0 static parse(String): Json\n"
              "  1 static escape(String): String\n"
              "  2 has(String): Bool\n"
              "  3 get(String): Json\n"
              "  4 at(Int): Json\n"
              "  5 size(): Int\n"
              "  6 str(): String\n"
              "  7 num(): Int\n"
              "  8 bool(): Bool\n"
              "  9 isNull(): Bool\n"
              "  10 isArray(): Bool\n"
              "  11 isObject(): Bool\n"
              "  12 keyAt(Int): String\n"
              "  13 strOf(String): String\n"
              "Table\n"
              "  0 clearColumns(): Void\n"
              "  1 addColumn(String, Int): Void\n"
              "  2 clearRows(): Void\n"
              "  3 beginRow(): Void\n"
              "  4 addCell(String): Void\n"
              "  5 endRow(): Void\n"
              "  6 reload(): Void\n"
              "  7 rowCount(): Int\n"
              "  8 columnCount(): Int\n"
              "  9 selectedRow(): Int\n"
              "  10 cell(Int, Int): String\n"
              "Tree\n"
              "  0 clear(): Void\n"
              "  1 add(String, String, String, Bool): Void\n"
              "  2 removeChildren(String): Void\n"
              "  3 expand(String): Void\n"
              "  4 collapse(String): Void\n"
              "  5 select(String): Void\n"
              "  6 selectedId(): String\n"
              "  7 reload(): Void\n"
              "  8 setKind(String, String): Void\n"
              "  9 kindOf(String): String\n"
              "  10 labelOf(String): String\n"
              "  11 isLoaded(String): Bool\n"
              "  12 setLoaded(String, Bool): Void\n"
              "  13 count(): Int\n");
}

}  // namespace
}  // namespace ScriptHostTest
