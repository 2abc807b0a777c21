// Forms as a user meets them in the IDE's window, with the real menu strip and the in-window
// menu bar: an extension's menu item opens its form in the side bar and the form's OK runs the
// item's command with the form's values quoted; a button appends the form's values to a list
// and its file; a failed save says so and adds nothing; a form window's close box asks the
// script's close handler first; and the sample form with every element, drawn in a window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/imaging/Image.h"
#include "foundation/imaging/PngWriter.h"
#include "ide/apps/AppPanel.h"
#include "ide/cli/CliApp.h"
#include "ide/dialogs/ModalDialog.h"
#include "ide/forms/FormSidebar.h"
#include "ide/forms/ListBinding.h"
#include "ide/forms/PixelCanvas.h"
#include "ide/forms/FormBuildResult.h"
#include "ide/forms/FormBuilder.h"
#include "ide/extensions/ExtensionCatalog.h"
#include "ide/extensions/ExtensionGrants.h"
#include "ide/extensions/ExtensionPermissionChecker.h"
#include "ide/settings/AppPen.h"
#include "tests/ide/forms/FormViewSearch.h"
#include "tests/ide/search/IdeWindowFixture.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/SecretVariables.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/toolkit/ViewText.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/ScrollView.h"
#include "toolkit/graphics/Screen.h"
#include "toolkit/menu/MenuPopup.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/TextField.h"
#include "toolkit/window/Menu.h"
#include "toolkit/window/MenuItem.h"
#include "toolkit/window/MenuStrip.h"

namespace FormsTest {
namespace {

using Vx::Ref;
using Vx::Lang::String;
using H = SearchTest::IdeWindowFixture;
namespace Headless = VxTest::Headless;
namespace fs = std::filesystem;
namespace Extensions = RiDir::Modules::Extensions;

Ref<String> str(const std::string& s) { return String::fromUtf8(s); }

// Drives the IDE through its own menus and mouse. A test installs the extension, writes the form
// and its data, picks the menu item, and then looks for the result in the left side bar or on the
// root pane. Paths are relative to the process's current folder.
class FormsInTheWindow : public SearchTest::IdeWindowFixture {
protected:
    void TearDown() override {
        // A command that still runs would outlive the test and go on writing files. The terminal
        // is null in a test that never needed one.
        if (Program::workspaceTerminal) Program::workspaceTerminal->killRunningChild();
        // The catalog and the grants are reached through static calls and belong to no single
        // window, so what one test set must not be left for the next.
        Extensions::ExtensionPermissionChecker::setCatalog(nullptr);
        Extensions::ExtensionGrants::reload();
        IdeWindowFixture::TearDown();
    }

    // An installed extension "Forms" whose menu items are `items` (a JSON array, optionally
    // followed by more members of the manifest); its folder holds the forms and their data files.
    void installFormsExtension(const std::string& items) {
        fs::create_directories("extensions/forms");
        // The items are spliced in as raw JSON just before the closing brace, which is why a
        // caller can end its array and add further members after it.
        std::ofstream("extensions/forms/extension.json")
            << R"({"name":"Forms","localName":"forms","menuItems":)" + items + "}";
        std::ofstream("extensions/forms/.installed") << "1.0.0";
        // The manifest and the marker must be on disk before this call, as the menu is rebuilt
        // from them. The form and data files may follow later, because they are read when the item
        // is picked.
        Program::rebuildExtensionsMenu(ctx);
        settle();
    }
    static std::string inExtension(const std::string& name) { return "extensions/forms/" + name; }
    void writeInExtension(const std::string& name, const std::string& text) {
        // Binary mode keeps the bytes as given, so sizes and contents can be compared exactly. The
        // temporary stream closes at the end of the statement, and the file is complete on return.
        std::ofstream(inExtension(name), std::ios::binary) << text;
    }

    // Extensions > Forms > item, clicked through the bar: the menu, then the extension's
    // submenu row, then the item's row in the submenu.
    void pickExtensionItem(const char* itemTitle) {
        // Pending work is finished first, so the positions computed below belong to the menu as it
        // stands. The function returns void because the ASSERT macros need that; a failed one
        // leaves this helper only, and the calling test goes on.
        settle();
        const auto& menus = ctx->menuStrip->menus;
        // Menus and rows are looked up by title and not by position, so other menus or extensions
        // do not disturb the search. The value -1 stands for not found, and the ASSERT after each
        // loop catches it.
        int32_t menu = -1;
        for (int32_t m = 0; m < menus->getSize(); m++)
            if (menus->get(m)->title->toStdString() == "Extensions") menu = m;
        ASSERT_GE(menu, 0);
        Ref<Vx::Uix::MenuItem> forms;
        int32_t row = -1;
        const auto& items = menus->get(menu)->items;
        // Some menu items may have no title, so it is tested before it is read.
        for (int32_t i = 0; i < items->getSize(); i++)
            if (items->get(i)->title && items->get(i)->title->toStdString() == "Forms") {
                row = i;
                forms = items->get(i);
            }
        ASSERT_GE(row, 0);
        int32_t sub = -1;
        // An item without a submenu skips the loop, and the ASSERT below then names the title that
        // was wanted.
        for (int32_t i = 0; forms->subItems && i < forms->subItems->getSize(); i++)
            if (forms->subItems->get(i)->title && forms->subItems->get(i)->title->toStdString() == itemTitle) sub = i;
        ASSERT_GE(sub, 0) << itemTitle;
        // Clicks go to the middle of a title or row, worked out from the bar's own measurements,
        // so the test does not depend on the font.
        Headless::click(*window, int(bar->titleX(menu) + bar->titleWidth(menu) / 2), int(bar->getReservedHeight() / 2));
        ASSERT_EQ(bar->getOpenMenu(), menu);
        Ref<Vx::Uix::MenuPopup> popup = bar->getOpenPopups().at(0);
        // The popup's position is relative to the window's content, while the click wants window
        // coordinates, so the height above the content is added.
        Headless::click(*window, int(popup->x + popup->width / 2),
                        int(window->contentTop() + popup->y + popup->rowTop(row) + popup->rowHeight(row) / 2));
        settle();
        // The first popup is the menu itself and the second the extension's submenu, which exists
        // only after the click on its row was handled.
        ASSERT_GE(bar->getOpenPopups().size(), 2u);
        popup = bar->getOpenPopups().at(1);
        Headless::click(*window, int(popup->x + popup->width / 2),
                        int(window->contentTop() + popup->y + popup->rowTop(sub) + popup->rowHeight(sub) / 2));
        settle();
    }

    // The form panel the last menu form opened in the left side bar.
    Ref<Vx::Uix::View> leftPanel() {
        // An empty slot gives null, and find accepts null, so a closed panel can be searched
        // without a test beforehand.
        const auto& children = ctx->leftSlot->getChildren();
        return children->isEmpty() ? nullptr : children->getLast();
    }

    // The topmost form window on the root pane.
    Ref<Vx::Uix::View> formWindow() {
        // Later children lie on top, so the search runs from the end. Layers that are not dialogs
        // are passed over.
        const auto& layers = pane->getChildren();
        for (int32_t i = layers->getSize() - 1; i >= 0; i--)
            if (dynamic_cast<RiDir::ModalDialog*>(layers->get(i).get())) return layers->get(i);
        return nullptr;
    }

    // The text picks among buttons and labels only. For other types the first in the tree is
    // returned whatever the text is, so those calls pass an empty one. The result is null when
    // nothing matches.
    template <typename T>
    T* find(const Ref<Vx::Uix::View>& view, const std::string& text) {
        return FormsTest::findInForm<T>(view, text);
    }
};

TEST_F(FormsInTheWindow, AMenuFormsOkRunsItsCommandWithTheValuesQuoted) {
    openWorkspace();
    // Granted at install: the item's command line asks for running commands.
    fs::create_directories("config");
    // The grants are keyed by the extension's localName. The file has to be written before reload,
    // which is what brings it into use.
    std::ofstream("config/extension-grants.json") << R"({"forms":["system.execute"]})";
    Extensions::ExtensionGrants::reload();
    Extensions::ExtensionPermissionChecker::setCatalog(ctx->extensionCatalog);
    // The placeholder ${target} stands unquoted in the command; the quotes must come from the
    // filling. Its name is the id of the form's text field.
    installFormsExtension(R"([{"name":"Build","command":"printf '%s\n' ${target} > out.txt","form":"form.xml"}])");
    writeInExtension("form.xml", R"(<Form title="Build"><Label text="Target"/><TextField id="target"/></Form>)");
    pickExtensionItem("Build");
    Ref<Vx::Uix::View> panel = leftPanel();
    ASSERT_TRUE(panel);
    auto* field = find<Vx::Uix::TextField>(panel, "");
    ASSERT_TRUE(field);
    click(Ref<Vx::Uix::View>(field));
    // Typing goes to whatever has the focus, so this is checked before any key is sent.
    ASSERT_EQ(window->getKeyboardFocus().get(), field);
    // Without quoting, printf would get the two words a and b, and the part after the semicolon
    // would run as a command that creates the file "injected".
    type("a b; touch injected");
    auto* ok = find<Vx::Uix::Button>(panel, "OK");
    ASSERT_TRUE(ok);
    click(Ref<Vx::Uix::View>(ok));
    // The form's panel closed; the command ran with the field's text as one word.
    EXPECT_FALSE(find<Vx::Uix::TextField>(leftPanel(), ""));
    // The shell creates out.txt before printf writes to it, so the file's existence alone is not
    // enough; the command must also have ended. Each round calls settle so that the IDE can go on
    // working while the test waits.
    ASSERT_TRUE(VxTest::waitUntil([&] {
        settle();
        return Vx::IO::File(str(inExtension("out.txt"))).exists() && !Program::workspaceTerminal->hasRunningChild();
    }));
    EXPECT_EQ(Vx::IO::readFromFile(str(inExtension("out.txt")))->toStdString(), "a b; touch injected\n");
    // The command ran in the extension's folder, as out.txt shows, so that is where a stray touch
    // would have left its file.
    EXPECT_FALSE(Vx::IO::File(str(inExtension("injected"))).exists());
}

// What an extension starts in the command line (a menu item's command, a generated item's, its
// script's dovra.cli.run, its form's OK) gets no variable that may hold a secret.
TEST_F(FormsInTheWindow, CommandsAnExtensionStartsGetNoVariableThatMayHoldASecret) {
    // Declared first, so the variables are in place before the workspace opens and stay until the
    // test ends.
    VxTest::SecretVariables secrets;
    openWorkspace();
    // The output paths are absolute, so the files land in one place whatever folder each of the
    // four routes starts its command in.
    const std::string here = fs::current_path().string() + "/";
    fs::create_directories("extensions/forms");
    fs::create_directories("config");
    // The menu entry "Rows" draws its items from this file: the single record gives the item
    // "Rows: Run row", and its name also fills the output file's name, row.txt.
    writeInExtension("rows.json", R"([{"name":"row"}])");
    writeInExtension("main.js", "dovra.cli.run('printenv > " + here + "script.txt')");
    writeInExtension("form.xml", R"(<Form title="Env"><TextField id="target"/></Form>)");
    std::ofstream("config/extension-grants.json") << R"({"forms":["system.execute"]})";
    Extensions::ExtensionGrants::reload();
    ctx->extensionCatalog = Vx::make<Extensions::ExtensionCatalog>();
    // The checker is given the same catalog that ctx holds, so both speak of the same installed
    // extensions.
    Extensions::ExtensionPermissionChecker::setCatalog(ctx->extensionCatalog);
    // The array closes inside the last piece and is followed by a "permissions" member, which
    // installFormsExtension allows. The raw strings are broken wherever the absolute folder is put
    // in.
    installFormsExtension(R"([{"name":"Item","command":"printenv > )" + here + R"(item.txt"},
        {"name":"Rows","menuFrom":{"source":"rows.json","label":"Run ${name}","command":"printenv > )" + here +
                          R"(${name}.txt"}},
        {"name":"Script","script":"main.js"},
        {"name":"Form","command":"printenv > )" + here + R"(form.txt","form":"form.xml"}],
        "permissions":["system.execute"])");
    pickExtensionItem("Item");
    pickExtensionItem("Rows: Run row");
    pickExtensionItem("Script");
    pickExtensionItem("Form");
    auto* ok = find<Vx::Uix::Button>(leftPanel(), "OK");
    ASSERT_TRUE(ok);
    click(Ref<Vx::Uix::View>(ok));
    // One file for each route: the plain item, the generated item, the script and the form's OK.
    const std::vector<std::string> files = {"item.txt", "row.txt", "script.txt", "form.txt"};
    // The commands share one terminal and may still be queued. The wait therefore asks for all
    // four files, no running child and an empty queue; otherwise the last file could be read half
    // written.
    ASSERT_TRUE(VxTest::waitUntil([&] {
        settle();
        for (const std::string& file : files)
            if (!fs::exists(file)) return false;
        return !Program::workspaceTerminal->hasRunningChild() && Program::workspaceTerminal->cli->commandQueue->isEmpty();
    }));
    // All four routes are held to the same expected text, so a route that passes more of the
    // environment on is named in the failure.
    for (const std::string& file : files)
        EXPECT_EQ(VxTest::SecretVariables::shown(Vx::IO::readFromFile(str(file))->toStdString()),
                  VxTest::SecretVariables::plainOnly)
            << file;
}

TEST_F(FormsInTheWindow, CancelClosesTheFormAndRunsNothing) {
    openWorkspace();
    // The command would leave a file in the extension's folder, which makes a wrongly started run
    // visible.
    installFormsExtension(R"([{"name":"Build","command":"touch ran","form":"form.xml"}])");
    writeInExtension("form.xml", R"(<Form title="Build"><TextField id="target"/></Form>)");
    pickExtensionItem("Build");
    auto* cancel = find<Vx::Uix::Button>(leftPanel(), "Cancel");
    ASSERT_TRUE(cancel);
    click(Ref<Vx::Uix::View>(cancel));
    EXPECT_FALSE(find<Vx::Uix::TextField>(leftPanel(), ""));
    // Gives a command that was queued by mistake the chance to start before its file is looked
    // for.
    settle();
    EXPECT_FALSE(Vx::IO::File(str(inExtension("ran"))).exists());
}

TEST_F(FormsInTheWindow, AppendToAddsARowAndWritesTheFile) {
    openWorkspace();
    installFormsExtension(R"([{"name":"People","command":"","form":"form.xml"}])");
    writeInExtension("people.json", R"([{"name":"Ada"}])");
    // Both lists take the same field's value. The source of "lost" lies in a folder that does not
    // exist, so appending to it has to fail at the save.
    writeInExtension("form.xml", R"(<Form title="People">
        <List id="people" source="people.json"><Row><Label text="person ${name}"/></Row></List>
        <TextField id="name"/>
        <Button text="Add" appendTo="people"/>
        <List id="lost" source="gone/lost.json"><Row><Label text="lost ${name}"/></Row></List>
        <Button text="Add lost" appendTo="lost"/>
      </Form>)");
    pickExtensionItem("People");
    Ref<Vx::Uix::View> panel = leftPanel();
    ASSERT_TRUE(find<Vx::Uix::Label>(panel, "person Ada"));
    auto* field = find<Vx::Uix::TextField>(panel, "");
    ASSERT_TRUE(field);
    click(Ref<Vx::Uix::View>(field));
    type("Grace");
    click(Ref<Vx::Uix::View>(find<Vx::Uix::Button>(panel, "Add")));
    EXPECT_TRUE(find<Vx::Uix::Label>(panel, "person Grace"));
    // The file holds the whole array again, with the old record first. The new record consists of
    // the form's collected values, here just the one text field.
    EXPECT_EQ(Vx::IO::readFromFile(str(inExtension("people.json")))->toStdString(), R"([{"name":"Ada"},{"name":"Grace"}])");
    // The form stays open; a list whose file cannot be written says so and shows no new row.
    int32_t dialogs = Program::openDialogCount;
    click(Ref<Vx::Uix::View>(find<Vx::Uix::Button>(panel, "Add lost")));
    // The field still holds Grace, so a row added before the failed save would be found under this
    // text.
    EXPECT_FALSE(find<Vx::Uix::Label>(panel, "lost Grace"));
    EXPECT_EQ(Program::openDialogCount, dialogs + 1);
    // The save does not create the missing folder on its way.
    EXPECT_FALSE(Vx::IO::File(str(inExtension("gone"))).exists());
}

// A form document and a list's file past the bound of an extension's files are never read: the
// form does not open and the list shows nothing, each with a line saying why; Add appends
// nothing over the list that was not read.
TEST_F(FormsInTheWindow, AFormOrAListPastTheBoundIsNeverRead) {
    openWorkspace();
    installFormsExtension(R"([{"name":"Big","command":"","form":"big.xml"},{"name":"People","command":"","form":"form.xml"}])");
    writeInExtension("form.xml", R"(<Form title="People">
        <List id="people" source="people.json"><Row><Label text="person ${name}"/></Row></List>
        <TextField id="name"/><Button text="Add" appendTo="people"/></Form>)");
    // The file is created empty first because resize_file needs an existing one. It is then
    // stretched to a single byte past the bound, the smallest size that must be refused, without
    // the test having to build the content.
    for (const char* name : {"big.xml", "people.json"}) {
        writeInExtension(name, "");
        fs::resize_file(inExtension(name), Extensions::Extension::maxFileBytes + 1);
    }
    // The capture covers just the pick and is ended before any check. Only one capture can be
    // active at a time, so the second starts after the first is read.
    testing::internal::CaptureStdout();
    pickExtensionItem("Big");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("FormSidebar: read failed: extensions/forms/big.xml is larger than 16777216 bytes"),
              std::string::npos)
        << out;
    // No form was opened earlier in this test, so an empty slot shows that no panel was made for
    // the refused document.
    EXPECT_FALSE(leftPanel());
    testing::internal::CaptureStdout();
    pickExtensionItem("People");
    Ref<Vx::Uix::View> panel = leftPanel();
    ASSERT_TRUE(panel);
    // The click happens inside the second capture. The list on screen is empty, and saving it with
    // one new row would replace everything in the file.
    click(Ref<Vx::Uix::View>(find<Vx::Uix::Button>(panel, "Add")));
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("FormBuilder.loadJsonArray: extensions/forms/people.json is larger than 16777216 bytes"),
              std::string::npos)
        << out;
    // The size still has the extra byte, so neither the load nor the Add rewrote the file.
    EXPECT_EQ(fs::file_size(inExtension("people.json")), uint64_t(Extensions::Extension::maxFileBytes + 1));
}

// A form of scroll views nested one inside the other opens at once and takes keys in its
// innermost field; one nested deeper than any window can show is refused with the reason, and
// the IDE goes on.
TEST_F(FormsInTheWindow, NestedScrollViewsOpenAtOnceAndTooManyAreRefused) {
    openWorkspace();
    // Each level adds one scroll view around a stack, and the closing tags are put in front so
    // that they mirror the opening ones. A depth of 2 gives two pairs with the label and the field
    // inside the inner one.
    auto nested = [](int depth) {
        std::string open, close;
        for (int i = 0; i < depth; i++) {
            open += "<ScrollView growY=\"1\"><VStack>";
            close = "</VStack></ScrollView>" + close;
        }
        return "<Form title=\"Deep\">" + open + "<Label text=\"innermost\"/><TextField id=\"name\"/>" + close + "</Form>";
    };
    // Taken from the builder, so the refused form stays exactly one level past the limit if that
    // limit changes.
    const int deepest = RiDir::Forms::FormBuilder::maxNestedScrollViews;
    installFormsExtension(R"([{"name":"Deep","command":"","form":"deep.xml"},
                              {"name":"Too deep","command":"","form":"deeper.xml"}])");
    // This depth has to stay within the builder's limit; lowering the limit under 34 would turn
    // the first half of the test into a refusal.
    writeInExtension("deep.xml", nested(34));
    writeInExtension("deeper.xml", nested(deepest + 1));
    pickExtensionItem("Deep");
    Ref<Vx::Uix::View> panel = leftPanel();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(find<Vx::Uix::Label>(panel, "innermost"));
    auto* field = find<Vx::Uix::TextField>(panel, "");
    ASSERT_TRUE(field);
    click(Ref<Vx::Uix::View>(field));
    // The click reached the field through all the scroll views around it, each of which passes the
    // position on to its child.
    ASSERT_EQ(window->getKeyboardFocus().get(), field);
    type("inner");
    EXPECT_EQ(field->getText()->toStdString(), "inner");

    const int32_t dialogs = Program::openDialogCount;
    pickExtensionItem("Too deep");
    EXPECT_EQ(Program::openDialogCount, dialogs + 1);
    std::string shown;
    // Later layers are on top and overwrite the text found before, so the message of the topmost
    // dialog remains.
    for (const auto& layer : *pane->getChildren())
        if (auto* dialog = dynamic_cast<RiDir::ModalDialog*>(layer.get())) shown = VxTest::firstWrappedText(dialog);
    EXPECT_EQ(shown, "The form " + inExtension("deeper.xml") + " could not be opened: scroll views nested more than " +
                         std::to_string(deepest) + " deep make a form no window can show");
    // The refusal comes before the old panel is replaced, so the form opened first is still the
    // same object.
    EXPECT_EQ(leftPanel(), panel) << "the open form stays";
}

TEST_F(FormsInTheWindow, AFormWindowsCloseBoxAsksTheCloseHandlerFirst) {
    // Both answers of the handler are tried: true means that the script takes care of closing,
    // false leaves it to the form.
    for (bool handled : {true, false}) {
        SCOPED_TRACE(handled ? "handled" : "unhandled");
        std::vector<std::string> calls;
        auto handle = Vx::make<RiDir::Forms::FormHandle>();
        auto variables = Vx::make<RiDir::Forms::FormBuildResult::ValueMap>();
        // The variable is filled into the field's default, so "hello ${who}" starts as "hello
        // world". The same text then turns up in the handler's values.
        variables->set(str("who"), str("world"));
        // The last argument chooses the place, and 5 opens the form as a dialog on the root pane.
        // The handler keeps a reference to calls, which lives until the end of this round, and its
        // own copy of the answer.
        RiDir::Forms::FormSidebar::mountScripted(
            str(R"(<Form><TextField id="greeting" default="hello ${who}"/></Form>)"), str("Script window"), window,
            Program::ensureWorkspaceTerminal(), ctx->leftSlot, ctx->rightSlot, ctx->topSlot, ctx->bottomSlot, 0, 400,
            200, ctx->appBar, str(workspace()), variables,
            [&calls, handled](const Ref<String>& name, const Ref<RiDir::Forms::FormBuildResult::ValueMap>& values) {
                calls.push_back(name->toStdString() + ":" + values->get(str("greeting"))->toStdString());
                return handled;
            },
            handle, 5);
        settle();
        window->layout();
        // The close box is the title bar's last label.
        Ref<Vx::Uix::View> layer = formWindow();
        ASSERT_TRUE(layer);
        auto* title = find<Vx::Uix::Label>(layer, "Script window");
        ASSERT_TRUE(title);
        // The title label is the way in: its parent is the title row, which also holds the close
        // box.
        auto* titleRow = dynamic_cast<Vx::Uix::ViewGroup*>(title->parentView);
        ASSERT_TRUE(titleRow);
        auto* closeBox = dynamic_cast<Vx::Uix::Label*>(titleRow->getChildren()->getLast().get());
        ASSERT_TRUE(closeBox);
        // Counted with the form open, so "layers" means not closed and "layers - 1" means that
        // just the form is gone.
        int32_t layers = pane->getChildren()->getSize();
        click(Ref<Vx::Uix::View>(closeBox));
        // The handler gets the name "close" together with the field values as they are at that
        // moment, in both rounds.
        EXPECT_EQ(calls, std::vector<std::string>{"close:hello world"});
        if (handled) {
            // The script's handler decides; it closes the window through the handle.
            EXPECT_EQ(pane->getChildren()->getSize(), layers);
            ASSERT_TRUE(handle->close);
            handle->close();
        }
        EXPECT_EQ(pane->getChildren()->getSize(), layers - 1);
        // After the close the handle still reaches the hidden fields.
        EXPECT_TRUE(handle->setValue(str("greeting"), str("bye")));
        EXPECT_EQ(handle->values()->get(str("greeting"))->toStdString(), "bye");
        // A second close does nothing: the count stays the same and no other layer is taken away
        // in the form's stead.
        handle->close();
        EXPECT_EQ(pane->getChildren()->getSize(), layers - 1);
    }
}

// "leftOverlay" and "rightOverlay" dock the window at that edge, its full height, and take the
// keys as the centred window does.
TEST_F(FormsInTheWindow, AnOverlayFormWindowFillsTheHeightAtItsEdge) {
    for (int32_t placement : {6, 7}) {
        SCOPED_TRACE(placement);
        auto handle = Vx::make<RiDir::Forms::FormHandle>();
        // The width is 320 and the height is passed as 0, because an overlay takes its height from
        // the pane.
        RiDir::Forms::FormSidebar::mountScripted(str(R"(<Form><TextField id="f"/></Form>)"), str("Side"), window,
                                                 Program::ensureWorkspaceTerminal(), ctx->leftSlot, ctx->rightSlot,
                                                 ctx->topSlot, ctx->bottomSlot, 0, 320, 0, ctx->appBar,
                                                 str(workspace()), nullptr, nullptr, handle, placement);
        settle();
        auto* dialog = dynamic_cast<RiDir::ModalDialog*>(formWindow().get());
        ASSERT_TRUE(dialog);
        const Ref<Vx::Uix::Panel>& frame = dialog->getPanel();
        // Placement 6 starts at the left edge. Placement 7 ends at the right one, so its x is the
        // inner width less the 320 of the form.
        EXPECT_EQ(frame->x, placement == 6 ? 0 : pane->innerWidth() - 320);
        EXPECT_EQ(frame->y, 0);
        EXPECT_EQ(frame->width, 320);
        EXPECT_EQ(frame->height, pane->innerHeight());
        // Nobody clicked, so the form itself must have moved the focus into its field.
        EXPECT_TRUE(dynamic_cast<Vx::Uix::TextField*>(window->getKeyboardFocus().get()));
        handle->close();
        // Each round closes its window; otherwise the second would find the first one's layer
        // still on the pane.
        EXPECT_FALSE(formWindow());
    }
}

TEST_F(FormsInTheWindow, AMenuFormIsOneAppUntilItsPanelCloses) {
    openWorkspace();
    installFormsExtension(R"([{"name":"Once","command":"","form":"form.xml"}])");
    writeInExtension("form.xml", R"(<Form title="Once"><TextField id="t"/></Form>)");
    pickExtensionItem("Once");
    Ref<Vx::Uix::View> first = leftPanel();
    ASSERT_TRUE(first);
    pickExtensionItem("Once");
    // Picking the item again while its panel is open gives the same object and not a second copy.
    EXPECT_EQ(leftPanel().get(), first.get());
    click(Ref<Vx::Uix::View>(find<Vx::Uix::Button>(first, "Cancel")));
    pickExtensionItem("Once");
    ASSERT_TRUE(leftPanel());
    // Holding on to the first panel keeps its memory in use, so a new panel cannot have the same
    // address by chance and the comparison is meaningful.
    EXPECT_NE(leftPanel().get(), first.get());
}

TEST_F(FormsInTheWindow, AScriptedFormDocksWithItsOwnSizeAndFillsItsHandle) {
    auto handle = Vx::make<RiDir::Forms::FormHandle>();
    // Placement 3 docks the form in the top slot. Of the two sizes passed, 500 and 180, that slot
    // uses the second, as a panel along the top is measured by its height.
    RiDir::Forms::FormSidebar::mountScripted(
        str(R"(<Form><View name="a"><TextField id="f" default="x"/></View><View name="b"><Label text="B"/></View>
              <List id="l"/></Form>)"), str("Docked"), window, Program::ensureWorkspaceTerminal(), ctx->leftSlot,
        ctx->rightSlot, ctx->topSlot, ctx->bottomSlot, 0, 500, 180, ctx->appBar, str(workspace()), nullptr, nullptr,
        handle, 3);
    settle();
    auto* panel = dynamic_cast<RiDir::AppPanel*>(ctx->topSlot->getChildren()->getLast().get());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->preferredSize, 180);
    // The handle keeps the folder given at mounting.
    EXPECT_EQ(handle->baseFolder->toStdString(), workspace());
    EXPECT_EQ(handle->values()->get(str("f"))->toStdString(), "x");
    // Unknown names are answered with false or null and do not disturb the form, so a script may
    // ask for what is not there.
    EXPECT_FALSE(handle->reloadList(str("nothing")));
    EXPECT_FALSE(handle->image(str("none")));
    EXPECT_TRUE(handle->navigate(str("b")));
    // View b was not in the tree before; it can be found now because navigating put it into the
    // switcher.
    EXPECT_TRUE(find<Vx::Uix::Label>(Ref<Vx::Uix::View>(panel), "B"));
    EXPECT_TRUE(handle->close());
    EXPECT_TRUE(ctx->topSlot->getChildren()->isEmpty());
    // Closing an already closed form still answers true.
    EXPECT_TRUE(handle->close());
}

// The sample form in a window of the IDE's own colours, with a root pane of its own.
class SampleForm : public FormsInTheWindow {
protected:
    // The base fixture comes first, since its window and pane stay in use beside the new ones.
    // This one adds a 32-bit screen with the IDE's palette and a second window of the same size as
    // the screen.
    void SetUp() override {
        FormsInTheWindow::SetUp();
        auto pens = Vx::Lang::Array<uint8_t>::create(12);
        Vx::Uix::Screen::fillHostDrawInfoPens(pens, 12);
        screen = Vx::Uix::Screen::openScreen(32, 0, VX_STR("forms"), pens, Program::buildPalette(), 900, 720);
        shown = Headless::openWindow(900, 720, screen);
        ASSERT_TRUE(shown->isOpen());
        shown->font = Vx::Uix::Font::loadFont(VX_STR("DejaVu Sans"), 12);
        shownPane = Vx::make<Vx::Uix::LayeredPane>();
        shown->setRootView(shownPane);
        // Form windows open on the pane registered here, so without this call the sample would
        // appear in the base fixture's window.
        Program::setRootLayerPane(shownPane);
    }
    void TearDown() override {
        // The base pane is put back before the second window closes, so Program never refers to
        // the pane of a closed window. The rest is released before the base fixture takes down its
        // own parts.
        Program::setRootLayerPane(pane);
        // SetUp can stop before the window exists, and TearDown runs all the same.
        if (shown) shown->close();
        shown = nullptr;
        shownPane = nullptr;
        FormsInTheWindow::TearDown();
    }
    Ref<Vx::Uix::Screen> screen;
    Ref<Vx::Uix::Window> shown;
    Ref<Vx::Uix::LayeredPane> shownPane;
};

TEST_F(SampleForm, ShowsEveryElement) {
    auto handle = Vx::make<RiDir::Forms::FormHandle>();
    std::string fixtures = std::string(VX_SOURCE_DIR) + "/tests/ide/forms/fixtures";
    Ref<String> textOf = Vx::IO::readFromFile(str(fixtures + "/every_element.xml"));
    // The fixtures folder is passed as the form's base, so relative paths in the document are
    // looked up beside it. Placement 5 makes it a dialog, 640 by 660 on a window of 900 by 720.
    RiDir::Forms::FormSidebar::mountScripted(textOf, str("Every element"), shown, Program::ensureWorkspaceTerminal(),
                                             ctx->leftSlot, ctx->rightSlot, ctx->topSlot, ctx->bottomSlot, 0, 640, 660,
                                             ctx->appBar, str(fixtures), nullptr, nullptr, handle, 5);
    // Positions exist only after the layout, and pixels only after a repaint, so both come before
    // anything is measured or clicked.
    shown->layout();
    shown->requestFullRepaint();
    shown->repaint();
    // Draw one pixel into the pixel buffer with the primary button, through the window.
    Ref<Vx::Uix::View> layer = shownPane->getChildren()->getLast();
    ASSERT_TRUE(layer);
    auto* pixels = find<RiDir::Forms::PixelCanvas>(layer, "");
    ASSERT_TRUE(pixels);
    Ref<Vx::Uix::Rectangle> p = pixels->computeWindowRect();
    // The rectangle is relative to the window's content, so the content's own offset is added. The
    // point lies 3 pixels inside the canvas in both directions.
    Headless::click(*shown, int(shown->contentLeft() + p->x + 3), int(shown->contentTop() + p->y + 3));
    shown->requestFullRepaint();
    shown->repaint();
    // The buffer stores its rows one after another, 48 pixels each, so the pixel at 3, 3 has index
    // 3 + 3 * 48 = 147. The click offset and the buffer position agree because the canvas is shown
    // at its natural size.
    EXPECT_EQ(pixels->buffer->pixels->data()[3 + 3 * 48], 0xFFFF0000u);
    // The mask removes the alpha byte, so the comparison is of the colour alone: the canvas holds
    // opaque red and the window must show the same red.
    EXPECT_EQ(Headless::pixel(*shown, int(shown->contentLeft() + p->x + 3), int(shown->contentTop() + p->y + 3)) & 0xFFFFFFu,
              0xFF0000u);

    // Every element lies inside the window frame with room of its own.
    Ref<Vx::Uix::Rectangle> frame = layer->computeWindowRect();
    auto* caption = find<Vx::Uix::Label>(layer, "Label");
    ASSERT_TRUE(caption);
    // The texts come from different elements of the document. The last one is the label that
    // stands in for an element the builder does not know.
    for (const char* label : {"Label", "right", "second page", "in a panel", "scrolled", "lha", "it's", "[unknown: Gizmo]"}) {
        SCOPED_TRACE(label);
        auto* view = find<Vx::Uix::Label>(layer, label);
        ASSERT_TRUE(view);
        Ref<Vx::Uix::Rectangle> r = view->computeWindowRect();
        EXPECT_GT(r->width, 0);
        EXPECT_GT(r->height, 0);
        // One pixel of tolerance is left for rounding at the frame's lower edge.
        EXPECT_LE(r->y + r->height, frame->y + frame->height + 1);
    }
    // The tabs start on the second page, so the first page's label is not in the tree although the
    // form knows it.
    EXPECT_FALSE(find<Vx::Uix::Label>(layer, "first page"));
    EXPECT_FALSE(find<Vx::Uix::Label>(layer, "dropped"));
    // The caption's own colour is drawn.
    Ref<Vx::Uix::Rectangle> c = caption->computeWindowRect();
    // Smoothed edges of the letters blend with the background and do not match exactly, so a
    // single pixel of the pure colour is enough.
    int coloured = 0;
    for (int x = int(c->x); x < int(c->x + c->width); x++)
        for (int y = int(c->y); y < int(c->y + c->height); y++)
            coloured += (Headless::pixel(*shown, int(shown->contentLeft()) + x, int(shown->contentTop()) + y) & 0xFFFFFFu) == 0xFFCC00u;
    EXPECT_GT(coloured, 0);

    // Setting this variable to a path saves a picture of the window for a person to look at; an
    // ordinary run writes nothing.
    if (const char* out = std::getenv("VX_FORM_SHOT")) {
        int w = int(shown->width), h = int(shown->height);
        Ref<Vx::Imaging::Image> shot = Vx::Imaging::Image::createARGB(uint16_t(w), uint16_t(h));
        ASSERT_TRUE(shown->readOffscreenPixels(0, 0, w, h, shot->getPixelColors()->data()));
        Vx::Imaging::Png::PngWriter::write(shot, str(out));
    }
    // The form is closed while its window and pane still exist, before TearDown releases them.
    handle->close();
}

}  // namespace
}  // namespace FormsTest
