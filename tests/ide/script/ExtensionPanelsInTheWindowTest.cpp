// Extension scripts in the IDE's own language as a user meets them in the real window: an
// Extensions-menu item starts the script's class "Extension", whose onOpen opens a panel from a
// form document of the extension; the panel's buttons, text fields, trees and tables call the
// script back, and the script changes the panel's widgets and writes its log lines.
#include <string>

#include "ide/apps/OverlayHost.h"
#include "ide/script/PanelContext.h"
#include "script/program/ScriptHeap.h"
#include "tests/ide/script/ScriptExtensionFixture.h"
#include "toolkit/controls/TableBody.h"
#include "toolkit/controls/TableRowView.h"
#include "toolkit/controls/TableView.h"
#include "toolkit/controls/TreeRowLabel.h"
#include "toolkit/controls/TreeView.h"
#include "toolkit/text/TextField.h"

namespace ScriptHostTest {
namespace {

using Vx::Ref;
using Vx::Uix::View;

// The field starts with "Ada" so that the script has a text to read, and the label starts with
// "idle" so that the test can find it by its text.
constexpr const char* panelForm = R"(<Form title="Demo">
  <Label id="status" text="idle"/>
  <TextField id="who" default="Ada"/>
  <Button id="go" text="Go"/>
</Form>)";

// The count lives in the object, so a rising number shows that each callback reaches the same
// instance that onOpen ran on.
constexpr const char* panelScript = R"(
class Extension {
    var clicks: Int = 0
    fun onOpen() {
        Dovra.log("before " + Dovra.isOpen().toString())
        Dovra.open("panel.xml", "topBar", "Demo")
        Dovra.log("after " + Dovra.isOpen().toString())
        Dovra.open("other.xml", "bottomBar", "Other")
    }
    fun onButtonClick(id: String) {
        this.clicks = this.clicks + 1
        Dovra.setLabel("status", id + " " + this.clicks.toString() + " " + Dovra.fieldText("who"))
        Dovra.log("clicked " + id)
    }
}
)";

TEST_F(ScriptExtensionFixture, APanelsButtonAndFieldCallTheScriptWhichChangesALabelAndLogs) {
    install(panelScript);
    writeInExtension("panel.xml", panelForm);
    std::string out = runFromMenu();
    // "other.xml" was never written, yet no "form not found" line appears: the second open ends
    // before it looks for its document.
    EXPECT_EQ(withoutCacheLines(out), "[vxs:demo] before false\n[vxs:demo] after true\n") << out;
    auto* panel = dynamic_cast<RiDir::AppPanel*>(lastIn(ctx->topSlot).get());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->title->toStdString(), "Demo");
    // A run opens one panel: the second open did nothing.
    EXPECT_FALSE(lastIn(ctx->bottomSlot));
    // Holds the panel for the rest of the test, while status and field below are plain pointers
    // into its tree.
    Ref<View> form(panel);
    // Has to be looked up before the first click, since the click replaces the text "idle" that it
    // is found by.
    auto* status = find<Vx::Uix::Label>(form, "idle");
    ASSERT_TRUE(status);

    EXPECT_EQ(clicked(Ref<View>(find<Vx::Uix::Button>(form, "Go"))), "[vxs:demo] clicked go\n");
    // The id of the button, the count and the text of the field, put together by the script.
    EXPECT_EQ(status->text->toStdString(), "go 1 Ada");

    // Return in the field calls the same callback with the field's id.
    auto* field = find<Vx::Uix::TextField>(form);
    ASSERT_TRUE(field);
    // The click comes first so that the field has the keyboard; the typed "!" then follows "Ada".
    click(Ref<View>(field));
    type("!");
    testing::internal::CaptureStdout();
    key(SDLK_RETURN);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[vxs:demo] clicked who\n");
    // The count goes on from the button's click to 2, and the script reads the field with the
    // character just typed.
    EXPECT_EQ(status->text->toStdString(), "who 2 Ada!");
}

TEST_F(ScriptExtensionFixture, EachPlacementNameOpensThePanelWhereItsTableSays) {
    writeInExtension("panel.xml", panelForm);
    struct Case {
        const char* placement;
        const char* where;
    };
    // Names are matched exactly: "LeftSidebar" with a capital is as unknown as the empty name, and
    // both end in the bottom slot. The four sidebar and overlay names open an overlay instead of
    // filling a slot.
    for (Case c : {Case{"topBar", "top"}, {"bottomBar", "bottom"}, {"window", "bottom"}, {"", "bottom"},
                   {"LeftSidebar", "bottom"}, {"leftSidebar", "overlay"}, {"rightSidebar", "overlay"},
                   {"leftOverlay", "overlay"}, {"rightOverlay", "overlay"}}) {
        // Each round installs a script with its own placement and an empty title, which is what
        // brings out the default title checked below.
        install(std::string("class Extension { fun onOpen() { Dovra.open(\"panel.xml\", \"") + c.placement +
                "\", \"\") } }");
        runFromMenu();
        // The first place that holds a panel wins. This tells the cases apart only because each
        // round leaves all three places empty.
        std::string where = lastIn(ctx->topSlot) ? "top" : lastIn(ctx->bottomSlot) ? "bottom"
                            : Program::getActiveOverlay()                        ? "overlay"
                                                                                 : "nowhere";
        EXPECT_EQ(where, c.where) << c.placement;
        // The title is the extension's local name when the script gives none.
        RiDir::AppPanel* panel = nullptr;
        if (where == "overlay") panel = Program::getActiveOverlay()->getPanel().get();
        else panel = dynamic_cast<RiDir::AppPanel*>(lastIn(where == "top" ? ctx->topSlot : ctx->bottomSlot).get());
        ASSERT_TRUE(panel) << c.placement;
        EXPECT_EQ(panel->title->toStdString(), "demo");
        EXPECT_TRUE(panel->runClose());
        // Lets the closing finish before the places are checked; a panel left over would be taken
        // for that of the next round.
        settle();
        EXPECT_FALSE(lastIn(ctx->topSlot) || lastIn(ctx->bottomSlot) || Program::getActiveOverlay()) << c.placement;
    }
}

// The ids belong to views of different kinds, so the script can ask for the tree's id as a table
// and get null.
constexpr const char* browserForm = R"(<Form title="Browser">
  <Tree id="files"/>
  <Table id="rows"/>
</Form>)";

// The root is added as expandable but without children; onTreeExpand adds them and marks the item
// loaded, and the isLoaded test keeps a later expansion from adding them again. The second table
// row is ended after one cell of two, to show what reading the absent cell gives.
constexpr const char* browserScript = R"(
class Extension {
    fun onOpen() {
        Dovra.open("browser.xml", "topBar", "Browser")
        var tree = Dovra.tree("files")
        tree.add("", "root", "Root", true)
        tree.reload()
        var table = Dovra.table("rows")
        table.addColumn("Name", 80)
        table.addColumn("Size", 0)
        table.beginRow()
        table.addCell("a.txt")
        table.addCell("12")
        table.endRow()
        table.beginRow()
        table.addCell("b.txt")
        table.endRow()
        table.reload()
        Dovra.log("table " + table.rowCount().toString() + "x" + table.columnCount().toString() + " none " +
                  (Dovra.table("files") == null).toString())
    }
    fun onTreeExpand(treeId: String, itemId: String) {
        var tree = Dovra.tree(treeId)
        if (!tree.isLoaded(itemId)) {
            tree.add(itemId, itemId + "/one", "one", false)
            tree.add(itemId, itemId + "/two", "two", false)
            tree.setLoaded(itemId, true)
            Dovra.log("loaded " + itemId)
        }
        Dovra.log("expanded " + treeId + " " + itemId + " " + tree.count().toString())
    }
    fun onTreeSelect(treeId: String, itemId: String) {
        Dovra.log("selected " + treeId + " " + itemId + " " + Dovra.tree(treeId).labelOf(itemId))
    }
    fun onTableSelect(tableId: String, row: Int) {
        var table = Dovra.table(tableId)
        Dovra.log("row " + tableId + " " + row.toString() + " " + table.cell(row, 0) + " [" + table.cell(row, 1) +
                  "] " + table.selectedRow().toString())
    }
}
)";

// The row view of the tree showing the item.
Vx::Uix::TreeRowLabel* rowOf(Vx::Uix::TreeView& tree, const std::string& id) {
    const auto& children = tree.getChildren();
    // Children of other classes are passed over, as are rows without an item id.
    for (int32_t i = 0; i < children->getSize(); i++)
        if (auto* row = dynamic_cast<Vx::Uix::TreeRowLabel*>(children->get(i).get()))
            if (row->itemId && row->itemId->toStdString() == id) return row;
    // The tree has no row for the item, for instance because its children have not been loaded
    // yet.
    return nullptr;
}

TEST_F(ScriptExtensionFixture, ATreeLoadsItsChildrenOnFirstExpansionAndATableRowReachesTheScript) {
    install(browserScript);
    writeInExtension("browser.xml", browserForm);
    EXPECT_EQ(withoutCacheLines(runFromMenu()), "[vxs:demo] table 2x2 none true\n");
    Ref<View> form = lastIn(ctx->topSlot);
    ASSERT_TRUE(form);
    auto* tree = find<Vx::Uix::TreeView>(form);
    auto* table = find<Vx::Uix::TableView>(form);
    ASSERT_TRUE(tree && table);
    // The script gave the column "Size" a width of 0, which becomes 100.
    EXPECT_EQ(table->getColumn(1)->width, 100);

    // The marker at the row's start expands it: the children come from the script.
    Vx::Uix::TreeRowLabel* root = rowOf(*tree, "root");
    ASSERT_TRUE(root);
    // The row's box is only right after a layout, and the click position is worked out from it.
    window->layout();
    Ref<Vx::Uix::Rectangle> r = root->computeWindowRect();
    testing::internal::CaptureStdout();
    // The box is relative to the window's content, so the content's offset is added. Three pixels
    // past the left padding hits the marker; a click on the row's label would select the item
    // instead.
    VxTest::Headless::click(*window, int(window->contentLeft() + r->x + root->padding->left + 3),
                            int(window->contentTop() + r->y + r->height / 2));
    settle();
    // The count 3 is the root with its two new children.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[vxs:demo] loaded root\n[vxs:demo] expanded files root 3\n");
    ASSERT_TRUE(rowOf(*tree, "root/two"));
    // Collapsing calls nothing; expanding again finds the children loaded.
    testing::internal::CaptureStdout();
    // The box taken before still fits, because the children appear below the root and do not move
    // it.
    VxTest::Headless::click(*window, int(window->contentLeft() + r->x + root->padding->left + 3),
                            int(window->contentTop() + r->y + r->height / 2));
    settle();
    VxTest::Headless::click(*window, int(window->contentLeft() + r->x + root->padding->left + 3),
                            int(window->contentTop() + r->y + r->height / 2));
    settle();
    // Two clicks give one line. There is no "loaded", and the count is still 3, so the children
    // were not added twice.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[vxs:demo] expanded files root 3\n");

    // The script gets the full item id, "root/two", and looks up the label "two" itself.
    EXPECT_EQ(clicked(Ref<View>(rowOf(*tree, "root/two"))), "[vxs:demo] selected files root/two two\n");

    window->layout();
    Vx::Uix::TableRowView* second = nullptr;
    const auto& rows = table->getBody()->getChildren();
    // Row indices start at 0, so 1 is the row of "b.txt".
    for (int32_t i = 0; i < rows->getSize(); i++)
        if (auto* row = dynamic_cast<Vx::Uix::TableRowView*>(rows->get(i).get()); row && row->rowIndex == 1) second = row;
    ASSERT_TRUE(second);
    // The cell that was never added reads as an empty text, hence "[]". The closing 1 shows that
    // the table's selection is already the new row when the callback runs.
    EXPECT_EQ(clicked(Ref<View>(second->cells->get(0))), "[vxs:demo] row rows 1 b.txt [] 1\n");
}

TEST_F(ScriptExtensionFixture, ASelectionTheScriptMakesInsideItsOwnCallbackEndsInTheDepthError) {
    // The select call runs onTreeSelect before it returns, and that selects again, so the calls
    // nest until the script's depth limit ends them.
    install(R"(
class Extension {
    var depth: Int = 0
    fun onOpen() {
        Dovra.open("browser.xml", "topBar", "Browser")
        Dovra.tree("files").add("", "a", "A", false)
        Dovra.tree("files").select("a")
        Dovra.log("back at depth " + this.depth.toString())
    }
    fun onTreeSelect(treeId: String, itemId: String) {
        this.depth = this.depth + 1
        Dovra.tree(treeId).select(itemId)
    }
}
)");
    writeInExtension("browser.xml", browserForm);
    std::string out = withoutCacheLines(runFromMenu());
    // Many nested handlers are active when the limit is hit, yet the error is said once.
    EXPECT_EQ(linesWith(out, "[vxs] handler threw: "), "[vxs] handler threw: script: call depth exceeded\n") << out;
    // The error stays in the callback: onOpen goes on after its select call. The number is left
    // out of the check, as it depends on the limit.
    EXPECT_NE(out.find("[vxs:demo] back at depth "), std::string::npos) << out;
    // The IDE goes on, and so does the panel.
    ASSERT_TRUE(lastIn(ctx->topSlot));
}

TEST_F(ScriptExtensionFixture, ACallbackThatNeverEndsStopsAtTheTimeLimitAndTheNextClickRunsAgain) {
    // Set before the run; one second keeps the test short and is the number named in the message.
    settings->scriptTimeLimitSeconds = 1;
    // The loop spins only while the count is 1, so the first click hangs and the second passes.
    install(R"(
class Extension {
    var clicks: Int = 0
    fun onOpen() { Dovra.open("panel.xml", "topBar", "Demo") }
    fun onButtonClick(id: String) {
        this.clicks = this.clicks + 1
        Dovra.log("click " + this.clicks.toString())
        while (this.clicks == 1) { }
    }
}
)");
    writeInExtension("panel.xml", panelForm);
    runFromMenu();
    Ref<View> form = lastIn(ctx->topSlot);
    ASSERT_TRUE(form);
    Ref<View> go(find<Vx::Uix::Button>(form, "Go"));
    // The line logged before the loop is kept: stopping the call does not undo what it had already
    // done.
    EXPECT_EQ(clicked(go), "[vxs:demo] click 1\n[vxs] handler threw: script: time limit of 1 s exceeded\n");
    // The count reached 2, so the object kept its state through the stopped call. The time limit
    // starts anew for each callback, or this one would have been stopped at once.
    EXPECT_EQ(clicked(go), "[vxs:demo] click 2\n");
}

TEST_F(ScriptExtensionFixture, APanelOpenedByTheConstructorIsShownButNeverWired) {
    // The initial value of shown is computed while the object is still being made, so this panel
    // opens before there is an instance that could take callbacks.
    install(R"(
class Extension {
    var shown: Bool = Extension.show()
    static fun show(): Bool {
        Dovra.open("panel.xml", "topBar", "Early")
        return Dovra.isOpen()
    }
    fun onOpen() {
        Dovra.log("open " + this.shown.toString())
        Dovra.open("panel.xml", "bottomBar", "Late")
    }
    fun onButtonClick(id: String) { Dovra.log("clicked") }
}
)");
    writeInExtension("panel.xml", panelForm);
    EXPECT_EQ(withoutCacheLines(runFromMenu()), "[vxs:demo] open true\n");
    Ref<View> form = lastIn(ctx->topSlot);
    ASSERT_TRUE(form);
    // The run already has its panel, so the later open in onOpen does nothing.
    EXPECT_FALSE(lastIn(ctx->bottomSlot));
    // The class does have onButtonClick, so the silence comes from the missing connection and not
    // from a missing method.
    EXPECT_EQ(clicked(Ref<View>(find<Vx::Uix::Button>(form, "Go"))), "");
}

TEST_F(ScriptExtensionFixture, SysRunOfAnExtensionWithoutTheGrantIsRefusedAndWithItRuns) {
    const std::string script = R"(
class Extension {
    fun onOpen() {
        Dovra.log("status " + Sys.run("echo ran > ran.txt").toString())
    }
}
)";
    install(script);
    // The refusal is raised inside Sys.run and ends onOpen, so no "status" line follows.
    EXPECT_EQ(withoutCacheLines(runFromMenu()),
              "[vxs] onOpen threw: extension 'demo' lacks permission 'system.execute'. Grant it by installing the "
              "extension again from Extensions > Manage extensions..., whose card lists the permissions it asks for.\n");
    // The command would have written this file into the current folder, so its absence shows that
    // nothing was run.
    EXPECT_FALSE(fs::exists("ran.txt"));
    // The same script is installed again, now with a list of permissions that names the one asked
    // for.
    install(script, R"(["system.execute"])");
    EXPECT_EQ(withoutCacheLines(runFromMenu()), "[vxs:demo] status 0\n");
    EXPECT_TRUE(fs::exists("ran.txt"));
}

TEST_F(ScriptExtensionFixture, ClosingThePanelReleasesItsRunSoRepeatedRunsDoNotPileUp) {
    install(browserScript);
    writeInExtension("browser.xml", browserForm);
    // Several rounds, each with the full set of checks, so that something left by one run would
    // also meet the next.
    for (int run = 0; run < 3; run++) {
        testing::internal::CaptureStdout();
        // Started directly and not through the menu, because the test needs the context that the
        // call returns.
        Ref<RiDir::Script::PanelContext> started = Program::runExtensionVxsScript(
            VX_STR("extensions/demo/main.vxs"), VX_STR("extensions/demo/"), VX_STR("demo"), window, ctx->leftSlot,
            ctx->rightSlot, ctx->topSlot, ctx->bottomSlot, ctx->appBar, Vx::Lang::String::empty());
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(started);
        ASSERT_TRUE(started->runtime);
        // The heap outlives its runtime here only to be counted.
        Ref<Vx::Script::ScriptHeap> heap(&started->runtime->heap());
        // Shows that the script had live objects; without this the 0 after closing would prove
        // nothing.
        EXPECT_GT(heap->liveCount(), 0);
        auto* panel = dynamic_cast<RiDir::AppPanel*>(lastIn(ctx->topSlot).get());
        ASSERT_TRUE(panel);
        // This reference keeps the table alive after its panel is gone, for the last check of the
        // round.
        Ref<Vx::Uix::TableView> table(find<Vx::Uix::TableView>(Ref<View>(panel)));
        ASSERT_TRUE(table);
        EXPECT_TRUE(panel->runClose());
        // The checks below hold only once the closing has been worked off.
        settle();
        EXPECT_FALSE(lastIn(ctx->topSlot));
        EXPECT_TRUE(started->released);
        // The context itself is still held by the test, so the runtime has to be let go by the
        // release and not by the context's end.
        EXPECT_FALSE(started->runtime);
        EXPECT_EQ(heap->liveCount(), 0);
        // A view kept past its panel no longer reaches the script.
        testing::internal::CaptureStdout();
        // The selection would have called onTableSelect, which logs a line. After the release the
        // table must do without the script.
        table->selectRow(0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
}

// The parser takes anything and the panel opens with what the builder makes of it; a document
// that holds no form is said once. An empty file opens nothing, and says so too.
TEST_F(ScriptExtensionFixture, ADocumentWithoutAFormIsSaidAndStillOpens) {
    install(R"(
class Extension {
    fun onOpen() {
        Dovra.open("doc.xml", "topBar", "")
        Dovra.log("open " + Dovra.isOpen().toString())
    }
}
)");
    const std::string noForm = "[vxs] form document holds no form: extensions/demo/doc.xml\n";
    // An array and not a plain C string because of the zero byte in it: the length is taken from
    // sizeof, less the final zero, where a std::string made from the pointer alone would stop
    // early.
    static const char junk[] = "\x89PNG\r\n\x1a\n\x00\x01\x02\xff\xfe junk";
    const struct {
        std::string bytes;
        std::string said;
        const char* open;
    } cases[] = {
        {std::string(junk, sizeof junk - 1), noForm, "true"},
        {"<Panel><Label id=\"a\" text=\"x\"/></Panel>", noForm, "true"},
        {"just words", noForm, "true"},
        {"", noForm, "false"},
        {panelForm, "", "true"},
        {"<?xml version=\"1.0\"?>\n<!-- a note -->\n<ViewTemplate><Label text=\"x\"/></ViewTemplate>", "", "true"},
    };
    // The same path is rewritten for every case, so each run has to read the document afresh.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        writeInExtension("doc.xml", c.bytes);
        // Panels of earlier cases are not closed here, yet the empty document still answers
        // "false": isOpen speaks of the script's own run.
        EXPECT_EQ(withoutCacheLines(runFromMenu()), c.said + "[vxs:demo] open " + c.open + "\n");
    }
}

TEST_F(ScriptExtensionFixture, AFormDocumentOutsideTheExtensionFolderIsRefusedByTextAndByRealPath) {
    fs::create_directories("outside");
    std::ofstream("outside/panel.xml") << panelForm;
    // Two levels above extensions/demo is the current folder, so "../../panel.xml" names a form
    // that exists. Its refusal is therefore not a case of a missing file.
    std::ofstream("panel.xml") << panelForm;
    fs::create_directories("extensions/demo");
    // The link's path has no ".." and is not absolute, so only following it to its real place
    // shows that it leaves the folder. The next link does the same for a single file.
    fs::create_directory_symlink(fs::absolute("outside"), "extensions/demo/out");
    fs::create_symlink(fs::absolute("outside/panel.xml"), "extensions/demo/linked.xml");
    // None of the refused calls may use up the run's one panel, or the last open would do nothing.
    install(R"(
class Extension {
    fun onOpen() {
        Dovra.open("../../panel.xml", "topBar", "")
        Dovra.open("out/panel.xml", "topBar", "")
        Dovra.open("linked.xml", "topBar", "")
        Dovra.open("/etc/hosts", "topBar", "")
        Dovra.open("missing.xml", "topBar", "")
        Dovra.log("open " + Dovra.isOpen().toString())
        Dovra.open("panel.xml", "topBar", "")
        Dovra.log("open " + Dovra.isOpen().toString())
    }
}
)");
    writeInExtension("panel.xml", panelForm);
    // Each refusal names the path as the script wrote it. A file that is simply missing inside the
    // folder gets a message of its own, with the full path.
    EXPECT_EQ(withoutCacheLines(runFromMenu()),
              "[vxs] Dovra.open: refusing '..' path '../../panel.xml'\n"
              "[vxs] Dovra.open: refusing path that leads outside the extension folder 'out/panel.xml'\n"
              "[vxs] Dovra.open: refusing path that leads outside the extension folder 'linked.xml'\n"
              "[vxs] Dovra.open: refusing absolute path '/etc/hosts'\n"
              "[vxs] form not found: extensions/demo/missing.xml\n"
              "[vxs:demo] open false\n"
              "[vxs:demo] open true\n");
    EXPECT_TRUE(lastIn(ctx->topSlot));
}

TEST_F(ScriptExtensionFixture, TheFormsWidgetsAreReadAndChangedByTheirIds) {
    // The same seven ids are read before the form exists, after it opens and after the changes, so
    // the three lines can be compared place by place.
    install(R"(
class Extension {
    static fun values(): String {
        return Dovra.fieldText("name") + "|" + Dovra.fieldText("notes") + "|" + Dovra.fieldText("flag") + "|" +
               Dovra.fieldText("tone") + "|" + Dovra.fieldText("go") + "|" + Dovra.fieldText("status") + "|" +
               Dovra.fieldText("none")
    }
    fun onOpen() {
        Dovra.log(Extension.values())
        Dovra.open("widgets.xml", "topBar", "Widgets")
        Dovra.log(Extension.values())
        Dovra.setFieldText("name", "Bob")
        Dovra.setFieldText("notes", "two\nlines")
        Dovra.setFieldText("flag", "false")
        Dovra.setFieldText("tone", "calm")
        Dovra.log(Extension.values())
        Dovra.setButtonText("go", "Went")
        Dovra.setLabel("nothing", "x")
        Dovra.setMarkdown("md", "# Title")
    }
    fun onButtonClick(id: String) { Dovra.navigate("two") }
}
)");
    writeInExtension("widgets.xml", R"(<Form title="Widgets" startView="one">
  <View name="one">
    <TextField id="name" default="Ada"/>
    <TextArea id="notes" default="line"/>
    <CheckBox id="flag" text="Flag" checked="true"/>
    <DropDown id="tone" options="calm,loud" default="loud"/>
    <Button id="go" text="Go"/>
    <Label id="status" text="idle"/>
    <MarkdownView id="md"/>
  </View>
  <View name="two"><Label id="second" text="the second view"/></View>
</Form>)");
    // Before the form opens all seven values are empty, which leaves the six bars. Afterwards a
    // button, a label and an unknown id still read as empty. setFieldText changes the text field
    // and the text area, while the check box stays "true" and the drop-down stays "loud".
    EXPECT_EQ(withoutCacheLines(runFromMenu()),
              "[vxs:demo] ||||||\n"
              "[vxs:demo] Ada|line|true|loud|||\n"
              "[vxs:demo] Bob|two\nlines|true|loud|||\n");
    Ref<View> form = lastIn(ctx->topSlot);
    ASSERT_TRUE(form);
    // The button is found by its text, so after the renaming "Go" finds nothing and "Went" does.
    EXPECT_FALSE(find<Vx::Uix::Button>(form, "Go"));
    Ref<View> went(find<Vx::Uix::Button>(form, "Went"));
    ASSERT_TRUE(went);
    EXPECT_EQ(clicked(went), "");
    // The form starts in view "one". After the script's navigate the label of "two" can be found
    // and the button of "one" cannot, so the views take each other's place in the tree.
    EXPECT_TRUE(find<Vx::Uix::Label>(form, "the second view"));
    EXPECT_FALSE(find<Vx::Uix::Button>(form, "Went"));
}

}  // namespace
}  // namespace ScriptHostTest
