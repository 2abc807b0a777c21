// Json, Table and Tree as scripts see them: Json's read-only walk over parsed documents, with
// its null and empty answers for what is not there; the table and tree handles' calls on
// their views, with the receiver checks every instance call makes.
#include <gtest/gtest.h>

#include <string>

#include "foundation/json/JsonParser.h"
#include "foundation/util/TextParser.h"
#include "ide/script/ScriptTableHandle.h"
#include "ide/script/ScriptTreeHandle.h"
#include "ide/script/TableWrapper.h"
#include "ide/script/TreeWrapper.h"
#include "script/program/WrappedObject.h"
#include "tests/ide/script/HeadlessScriptFixture.h"

namespace ScriptHostTest {
namespace {

using Vx::Ref;
using Vx::Lang::String;
using Vx::Script::ScriptValue;

// A script literal of the text.
std::string literal(const std::string& text) {
    // Only quotes and backslashes are escaped, which is enough for the one-line documents used
    // here: {"a":1} becomes "{\"a\":1}" with its outer quotes. A text with a line break would pass
    // through unchanged.
    std::string out = "\"";
    for (char c : text) out += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    return out + "\"";
}

// All the expressions run in one onOpen, one say per case, and the output is compared as a whole.
// An expression that throws would therefore also take away the lines of the cases after it.
TEST_F(HeadlessScriptFixture, JsonAnswersForWhatADocumentHoldsAndNullOrEmptyForWhatItDoesNot) {
    struct Case {
        std::string expression;
        std::string said;
    };
    // The document has nine keys, so keyAt(10) lies past its end. It pairs values that look alike
    // but have different types: 12.9 and "42", true and "true", "42" with and without a leading
    // space.
    const std::string doc = "{\"a\":null,\"s\":\"say \\\"hi\\\"\",\"n\":12.9,\"q\":\"42\",\"sp\":\" 42\",\"e\":1e3,"
                            "\"t\":true,\"ts\":\"true\",\"list\":[1,\"two\",{\"k\":[]}]}";
    // Results are joined without separators, so "0000" is four sizes of 0, and brackets make an
    // empty text visible. num() drops the fraction (12.9 gives 12), reads number texts even after
    // a space (" 42" gives 42), answers 1 for 1e3 and 0 for true.
    const std::vector<Case> cases = {
        {"b(Json.parse(\"\") == null)", "true"},
        {"i(Json.parse(\"[1,2] and more\").size())", "2"},
        {"Json.parse(\"hello\").str() + i(Json.parse(\"hello\").num()) + b(Json.parse(\"hello\").isNull()) + "
         "b(Json.parse(\"hello\").isArray()) + b(Json.parse(\"hello\").isObject())",
         "hello0falsefalsefalse"},
        {"b(Json.parse(nothing).isNull())", "true"},
        {"b(d.has(\"a\")) + b(d.get(\"a\").isNull()) + \"[\" + d.strOf(\"a\") + \"]\"", "truetrue[]"},
        {"d.strOf(\"s\") + \" \" + Json.escape(d.strOf(\"s\"))", "say \"hi\" say \\\"hi\\\""},
        {"i(d.get(\"n\").num()) + \" \" + i(d.get(\"q\").num()) + \" \" + i(d.get(\"sp\").num()) + \" \" + "
         "i(d.get(\"e\").num()) + \" \" + i(d.get(\"t\").num())",
         "12 42 42 1 0"},
        {"b(d.get(\"t\").bool()) + b(d.get(\"ts\").bool())", "truefalse"},
        {"d.get(\"list\").str() + \" \" + d.get(\"n\").str() + \" \" + d.get(\"t\").str()",
         "[1,\"two\",{\"k\":[]}] 12.9 true"},
        {"i(d.get(\"s\").size()) + i(d.get(\"n\").size()) + i(d.get(\"t\").size()) + i(d.get(\"a\").size())", "0000"},
        {"b(d.get(\"list\").get(\"k\") == null) + b(d.at(0) == null) + b(d.get(\"list\").at(-1) == null) + "
         "b(d.get(\"list\").at(3) == null) + \"[\" + d.keyAt(10) + d.keyAt(-1) + d.get(\"list\").keyAt(0) + \"]\"",
         "truetruetruetrue[]"},
        {"d.get(\"list\").at(2).get(\"k\").str() + i(d.get(\"list\").at(2).size()) + b(d.has(\"zz\")) + "
         "b(d.get(\"zz\") == null) + b(d.get(\"list\").has(\"k\"))",
         "[]1falsetruefalse"},
    };
    // The typed variable makes it possible to pass a null String. That case differs from the empty
    // text: parse("") answers null itself, while parse(nothing) answers a Json object whose
    // isNull() is true.
    std::string body = "var nothing: String = null\n var d = Json.parse(" + literal(doc) + ")\n";
    std::string expected;
    // Script and expected output grow in the same loop, so the order of the cases is the order of
    // the printed lines and a case can be added without touching anything else.
    for (const Case& c : cases) {
        body += "say(" + c.expression + ")\n";
        expected += "[vxs:demo] " + c.said + "\n";
    }
    EXPECT_EQ(runBody(body), expected);
    // Text that is no JSON: the parser's reason, and null.
    std::string said = runBody("say(b(Json.parse(\"{\\\"a\\\" 1}\") == null))");
    // Only the start of the line is compared, because the parser's own reason follows it. The next
    // check shows that the script carried on after the failed parse and received null.
    EXPECT_EQ(said.rfind("[vxs] Json.parse failed: ", 0), 0u) << said;
    EXPECT_EQ(linesWith(said, "[vxs:demo]"), "[vxs:demo] true\n");
}

TEST_F(HeadlessScriptFixture, WalkingAnObjectsKeysGivesTheDocumentModelsKeyOrder) {
    std::string doc = "{";
    // 7919 and 1000 have no common factor, so the 300 keys are all different, and they come out
    // unsorted: 0, 919, 838, 757 and so on. Sorted order and insertion order thus cannot be
    // mistaken for each other.
    for (int k = 0; k < 300; k++) doc += (k ? ",\"" : "\"") + std::to_string(k * 7919 % 1000) + "\":" + std::to_string(k);
    doc += "}";
    // The expected order is read from the document model itself, by parsing the same text in C++,
    // so the test doesn't fix any particular order; it only asks that keyAt follows keys().
    auto parsed = Vx::make<Vx::Json::JsonParser>(Vx::make<Vx::Util::Parsers::Text::TextParser>(String::fromUtf8(doc)))
                      ->parse()
                      ->asObject();
    std::string expected;
    auto keys = parsed->keys();
    for (int32_t k = 0; k < keys->getSize(); k++) expected += keys->get(k)->toStdString() + ",";
    // The script asks a second object for its key between any two steps of the walk, so keyAt has
    // to stay right when calls on different objects alternate.
    EXPECT_EQ(runBody("var d = Json.parse(" + literal(doc) + ")\n var other = Json.parse(\"{\\\"x\\\":1}\")\n"
                      "var text = \"\"\n var k = 0\n"
                      "while (k < d.size()) { text = text + d.keyAt(k) + \",\"\n other.keyAt(0)\n k = k + 1 }\n say(text)"),
              "[vxs:demo] " + expected + "\n");
}

// Calls a host method by its index, as listed in HostClassDescriptionsTest. For tables 1 is
// addColumn, 4 addCell, 5 endRow, 7 rowCount and 10 cell; a change of order there changes what
// these tests call.
ScriptValue call(Vx::Script::ScriptWrapperClass& host, Vx::Script::WrappedObject& target, int32_t index,
                 std::vector<ScriptValue> args = {}) {
    return host.invoke(target, index, args);
}

ScriptValue text(const char* s) { return ScriptValue::ofString(String::fromUtf8(s)); }

// Two handles share one view: finished rows belong to the view and are seen through both, while
// the row being filled belongs to the handle that received the cells.
TEST(TableAndTreeHandles, TableCallsBuildRowsOfTheColumnCountWithEachHandlesOwnPendingRow) {
    auto view = Vx::make<Vx::Uix::TableView>();
    auto host = Vx::make<RiDir::Script::TableWrapper>();
    Vx::Script::WrappedObject one(String::fromUtf8("Table"), Vx::make<RiDir::Script::ScriptTableHandle>(view));
    Vx::Script::WrappedObject two(String::fromUtf8("Table"), Vx::make<RiDir::Script::ScriptTableHandle>(view));
    call(*host, one, 1, {text("A"), ScriptValue::ofInt(0)});
    call(*host, one, 1, {text("B"), ScriptValue::ofInt(-5)});
    call(*host, one, 1, {text("C"), ScriptValue::ofInt(1)});
    // Widths of 0 and -5 both become 100, while 1, the smallest positive width, is kept as given.
    EXPECT_EQ(view->getColumn(0)->width, 100);
    EXPECT_EQ(view->getColumn(1)->width, 100);
    EXPECT_EQ(view->getColumn(2)->width, 1);
    // Two cells for three columns leave the third one empty. The four cells of the next row lose
    // their last, and that row starts clean although beginRow is not called, because endRow
    // finished the one before.
    for (const char* cell : {"a", "b"}) call(*host, one, 4, {text(cell)});
    call(*host, one, 5);
    for (const char* cell : {"1", "2", "3", "4"}) call(*host, one, 4, {text(cell)});
    call(*host, one, 5);
    // Cells added on one handle are not the other's row.
    call(*host, one, 4, {text("pending")});
    // The second handle has no cells waiting, so it adds an empty row, the third in the view;
    // "pending" stays with the first handle until that one ends its row.
    call(*host, two, 5);
    EXPECT_EQ(call(*host, one, 7).asInt(), 3);
    std::string cells;
    // Reads four rows and four columns from a table of three by three, so that a row or column
    // past the end is shown to answer an empty text. Row 0 gives "a|b|||" and row 1 gives
    // "1|2|3||".
    for (int32_t r = 0; r < 4; r++)
        for (int32_t c = 0; c < 4; c++) cells += call(*host, two, 10, {ScriptValue::ofInt(r), ScriptValue::ofInt(c)}).asString()->toStdString() + "|";
    EXPECT_EQ(cells, "a|b|||1|2|3||||||||||");
    call(*host, one, 5);
    EXPECT_EQ(view->cellText(3, 0)->toStdString(), "pending");
    // Clearing the rows leaves the three columns in place and the selection at -1; the columns go
    // only with call 0, clearColumns.
    call(*host, one, 2);
    EXPECT_EQ(call(*host, one, 7).asInt(), 0);
    EXPECT_EQ(call(*host, one, 9).asInt(), -1);
    EXPECT_EQ(call(*host, one, 10, {ScriptValue::ofInt(0), ScriptValue::ofInt(0)}).asString()->toStdString(), "");
    EXPECT_EQ(call(*host, one, 8).asInt(), 3);
    call(*host, one, 0);
    EXPECT_EQ(call(*host, one, 8).asInt(), 0);
}

// Tree methods by index: 1 adds an item under a parent id, with "" for the top level, 3 expands, 4
// collapses, 5 selects, 13 counts. The callbacks write into one text, so their order is checked as
// well as their number.
TEST(TableAndTreeHandles, TreeCallsWorkOnItemsAndExpandOrSelectRunTheTreesCallbacks) {
    auto view = Vx::make<Vx::Uix::TreeView>();
    std::string heard;
    view->onExpand = [&](const Ref<String>& id) { heard += "expand " + id->toStdString() + ";"; };
    view->onSelect = [&](const Ref<String>& id) { heard += "select " + id->toStdString() + ";"; };
    auto host = Vx::make<RiDir::Script::TreeWrapper>();
    Vx::Script::WrappedObject tree(String::fromUtf8("Tree"), Vx::make<RiDir::Script::ScriptTreeHandle>(view));
    call(*host, tree, 1, {text(""), text("a"), text("A"), ScriptValue::ofBool(true)});
    call(*host, tree, 1, {text("a"), text("a1"), text("A one"), ScriptValue::ofBool(false)});
    // The parent "nobody" does not exist, so nothing is added and the count stays at 2.
    call(*host, tree, 1, {text("nobody"), text("x"), text("X"), ScriptValue::ofBool(false)});
    EXPECT_EQ(call(*host, tree, 13).asInt(), 2);
    EXPECT_EQ(call(*host, tree, 10, {text("a1")}).asString()->toStdString(), "A one");
    EXPECT_EQ(call(*host, tree, 9, {text("a1")}).asString()->toStdString(), "");
    call(*host, tree, 8, {text("a1"), text("file")});
    EXPECT_EQ(call(*host, tree, 9, {text("a1")}).asString()->toStdString(), "file");
    EXPECT_FALSE(call(*host, tree, 11, {text("a")}).asBool());
    call(*host, tree, 12, {text("a"), ScriptValue::ofBool(true)});
    EXPECT_TRUE(call(*host, tree, 11, {text("a")}).asBool());
    // The second expand finds the item already open and is not reported, and the collapse isn't
    // either. Selecting "ghost", an id without an item, is still reported and remembered as the
    // selection.
    call(*host, tree, 3, {text("a")});
    call(*host, tree, 3, {text("a")});
    call(*host, tree, 4, {text("a")});
    call(*host, tree, 5, {text("ghost")});
    EXPECT_EQ(heard, "expand a;select ghost;");
    EXPECT_EQ(call(*host, tree, 6).asString()->toStdString(), "ghost");
    // Removing the children of "a" takes "a1" away and also resets the loaded mark set on "a"
    // above, so the item counts as not loaded again.
    call(*host, tree, 2, {text("a")});
    EXPECT_FALSE(call(*host, tree, 11, {text("a")}).asBool());
    EXPECT_EQ(call(*host, tree, 13).asInt(), 1);
    call(*host, tree, 0);
    EXPECT_EQ(call(*host, tree, 13).asInt(), 0);
    EXPECT_EQ(call(*host, tree, 6).asString()->toStdString(), "");
}

// Covers a receiver that holds no object and one that holds an object of another kind; each has
// its own message. Both are tried on both host classes.
TEST(TableAndTreeHandles, AReceiverWithoutItsHandleIsACastFailure) {
    auto table = Vx::make<RiDir::Script::TableWrapper>();
    auto tree = Vx::make<RiDir::Script::TreeWrapper>();
    Vx::Script::WrappedObject empty(String::fromUtf8("Table"), nullptr);
    Vx::Script::WrappedObject foreign(String::fromUtf8("Table"), Vx::make<Vx::Lang::Object>());
    auto failure = [&](Vx::Script::ScriptWrapperClass& host, Vx::Script::WrappedObject& target) {
        try {
            // Index 7 exists in both classes and takes no arguments (rowCount for a table, reload
            // for a tree), so one helper serves both and the receiver is the only thing that can
            // be wrong.
            call(host, target, 7);
        } catch (Vx::Raised<Vx::Lang::Exception>& e) {
            return e.message()->toStdString();
        }
        // Reached only when the call did not throw; the comparison then fails with a readable
        // text.
        return std::string("no failure");
    };
    EXPECT_EQ(failure(*table, empty), "NullCastError: cannot cast null Any to non-null ScriptTableHandle");
    EXPECT_EQ(failure(*table, foreign), "Can't cast Any to ScriptTableHandle");
    EXPECT_EQ(failure(*tree, empty), "NullCastError: cannot cast null Any to non-null ScriptTreeHandle");
    EXPECT_EQ(failure(*tree, foreign), "Can't cast Any to ScriptTreeHandle");
}

}  // namespace
}  // namespace ScriptHostTest
