// A file editor written in the IDE's scripting language, as the user meets it in the window with
// the real menu strip: a ".dab" file opens in the extension's form, whose script paints its
// canvas (the pixels on screen), answers the mouse and a button click, and writes the file when
// Ctrl+S saves the tab; Editor.saveAs writes only where the user's grant allows. A script that
// throws or lacks its class is said in "[vxs] " lines and the IDE goes on.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ide/dialogs/ModalDialog.h"
#include "ide/forms/FileEditorTab.h"
#include "ide/forms/JsCanvas.h"
#include "tests/ide/script/ScriptExtensionFixture.h"
#include "tests/support/toolkit/ViewText.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/TabBar.h"
#include "toolkit/text/TextField.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEventType.h"

namespace ScriptHostTest {
namespace {

using Vx::Ref;
namespace Headless = VxTest::Headless;

// Two canvases (the second without a size), a button whose form action the script replaces,
// and a field to type in.
constexpr const char* editorForm = R"(<Form title="Dab">
  <JsCanvas id="pad" width="40" height="30"/>
  <JsCanvas id="small"/>
  <Button id="paint" text="Paint" action="submit"/>
  <Button id="copy" text="Copy"/>
  <Button id="late" text="Late"/>
  <TextField id="note"/>
</Form>)";

// Paints the whole pad in its colour (red until "paint" is clicked, then green) and logs what
// every callback received; saving appends a line to the file; "copy" saves the text under the
// name the file's first line gives.
constexpr const char* editorScript = R"(
class Dabbet {
    var color: Int = 16711680
    var kept: Graphics

    fun onOpen() {
        Editor.log("open " + Editor.path() + " small " + Editor.canvas("small").width().toString())
    }
    fun onPaint(id: String, g: Graphics, w: Int, h: Int, x: Int, y: Int, aw: Int, ah: Int) {
        if (id == "pad") {
            g.setForegroundColor(this.color)
            g.fillRect(0, 0, w, h)
            this.kept = g
        }
        Editor.log("paint " + id + " " + w.toString() + "x" + h.toString() + " at " + x.toString() + "," + y.toString() + " " + aw.toString() + "x" + ah.toString())
    }
    fun onMouseDown(id: String, button: Int, x: Int, y: Int) { Editor.log("down " + id + " " + button.toString() + " " + x.toString() + "," + y.toString()) }
    fun onMouseUp(id: String, button: Int, x: Int, y: Int) {
        if (x < 0) { Editor.log("up " + id + " " + button.toString() + " " + x.toString() + "," + y.toString()) }
    }
    fun onButtonClick(id: String) {
        Editor.log("click " + id)
        if (id == "paint") {
            this.color = 65280
            Editor.button("paint").setText("Painted")
            Editor.canvas("pad").flush()
        } else if (id == "copy") {
            var text = Editor.readFileText()
            var name = text.substring(0, text.indexOf("\n"))
            Editor.log("saveAs " + Editor.saveAs(name, "copied\n").toString())
        } else if (id == "late") {
            this.kept.fillRect(0, 0, 1, 1)
        }
    }
    fun onSave() {
        Editor.writeFileText(Editor.readFileText() + "saved\n")
        Editor.log("saved")
    }
}
)";

class FileEditorScriptsInTheWindow : public ScriptExtensionFixture {
protected:
    void SetUp() override {
        ScriptExtensionFixture::SetUp();
        installEditor("[]");
    }

    // The extension "demo" with its ".dab" editor, granted `permissions`.
    void installEditor(const std::string& permissions, const std::string& script = editorScript) {
        fs::create_directories("extensions/demo");
        fs::create_directories("config");
        std::ofstream("extensions/demo/extension.json")
            << R"({"name":"Demo","localName":"demo","permissions":)" + permissions +
                   R"(,"fileEditors":[{"extension":".dab","form":"editor.xml","onOpen":"editor.vxs"}]})";
        std::ofstream("extensions/demo/.installed") << "1.0.0";
        std::ofstream("extensions/demo/editor.xml") << editorForm;
        std::ofstream("extensions/demo/editor.vxs") << script;
        std::ofstream("config/extension-grants.json") << R"({"demo":)" + permissions + "}";
        Extensions::ExtensionGrants::reload();
        ctx->extensionCatalog = Vx::make<Extensions::ExtensionCatalog>();
        Extensions::ExtensionPermissionChecker::setCatalog(ctx->extensionCatalog);
        Program::rebuildExtensionsMenu(ctx);
        settle();
    }

    // Opens the workspace file as the file tree does and paints the window; answers what was
    // printed.
    std::string open(const std::string& name, const std::string& bytes, std::string& path) {
        path = write(name, bytes);
        testing::internal::CaptureStdout();
        ctx->openPathAction(Vx::Lang::String::fromUtf8(path));
        settle();
        paint();
        return withoutCacheLines(testing::internal::GetCapturedStdout());
    }
    void paint() {
        window->layout();
        window->requestFullRepaint();
        window->repaint();
        settle();
    }
    Ref<RiDir::Forms::FileEditorTab> tabOf(const std::string& path) {
        auto id = Vx::Lang::String::fromUtf8(path);
        return ctx->fileEditorTabsByTab->containsKey(id) ? ctx->fileEditorTabsByTab->get(id) : nullptr;
    }
    // The colour on screen at (x, y) of the canvas.
    uint32_t colorAt(const Ref<RiDir::Forms::JsCanvas>& canvas, int x, int y) {
        Ref<Vx::Uix::Rectangle> r = canvas->computeWindowRect();
        return Headless::pixel(*window, int(window->contentLeft() + r->x) + x, int(window->contentTop() + r->y) + y) &
               0xFFFFFFu;
    }
    // A press of `button` at (x, y) of the canvas and its release at (x2, y2); answers what
    // was printed.
    std::string drag(const Ref<RiDir::Forms::JsCanvas>& canvas, int x, int y, int x2, int y2,
                     uint8_t button = SDL_BUTTON_LEFT) {
        window->layout();
        Ref<Vx::Uix::Rectangle> r = canvas->computeWindowRect();
        int left = int(window->contentLeft() + r->x), top = int(window->contentTop() + r->y);
        testing::internal::CaptureStdout();
        Headless::pushButton(*window, true, left + x, top + y, button);
        settle();
        Headless::pushMove(*window, left + x2, top + y2);
        Headless::pushButton(*window, false, left + x2, top + y2, button);
        settle();
        return testing::internal::GetCapturedStdout();
    }
    std::string saved(const std::string& path) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(ctx->tabBar->getActiveId()->toStdString(), path);
        key(SDLK_s, Ctrl);
        return testing::internal::GetCapturedStdout();
    }
    std::vector<std::string> alerts() {
        std::vector<std::string> out;
        for (const auto& layer : *pane->getChildren())
            if (auto* dialog = dynamic_cast<RiDir::ModalDialog*>(layer.get())) out.push_back(VxTest::firstWrappedText(dialog));
        return out;
    }
    static std::string slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static ino_t inode(const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }
};

TEST_F(FileEditorScriptsInTheWindow, TheScriptPaintsAnswersClicksAndTheMouseAndCtrlSWritesTheFile) {
    std::string path;
    std::string said = open("notes.dab", "first\n", path);
    Ref<RiDir::Forms::FileEditorTab> tab = tabOf(path);
    ASSERT_TRUE(tab);
    ASSERT_TRUE(tab->scriptSession) << said;
    EXPECT_EQ(said.rfind("[vxs] open " + path + " small 64\n", 0), 0u) << said;
    Ref<RiDir::Forms::JsCanvas> pad = tab->form->getJsCanvas(VX_STR("pad"));
    ASSERT_TRUE(pad);
    std::string size = std::to_string(int(pad->innerWidth())) + "x" + std::to_string(int(pad->innerHeight()));
    EXPECT_NE(said.find("[vxs] paint pad " + size + " at 0,0 " + size + "\n"), std::string::npos) << said;
    EXPECT_NE(said.find("[vxs] paint small "), std::string::npos) << "each canvas paints under its own id: " << said;
    EXPECT_EQ(colorAt(pad, 2, 2), 0xFF0000u);
    EXPECT_EQ(colorAt(pad, int(pad->innerWidth()) - 2, int(pad->innerHeight()) - 2), 0xFF0000u);

    // The button's own form action is gone: the click is the script's alone.
    auto* paintButton = find<Vx::Uix::Button>(tab->form->root, "Paint");
    ASSERT_TRUE(paintButton);
    std::string out = clicked(Ref<Vx::Uix::View>(paintButton));
    window->repaint();
    settle();
    EXPECT_EQ(linesWith(out, "[vxs] click"), "[vxs] click paint\n");
    EXPECT_NE(out.find("[vxs] paint pad " + size + " at 0,0 " + size + "\n"), std::string::npos) << out;
    EXPECT_EQ(paintButton->text->toStdString(), "Painted");
    EXPECT_EQ(colorAt(pad, 2, 2), 0x00FF00u) << "the flush repainted the canvas in its new colour";

    // A right-button press inside and its release left of the canvas.
    out = drag(pad, 10, 5, -6, 5, SDL_BUTTON_RIGHT);
    EXPECT_NE(out.find("[vxs] down pad 3 10,5\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[vxs] up pad 3 -6,5\n"), std::string::npos) << out;

    // Typing into the form's field, then Ctrl+S from there.
    auto* note = find<Vx::Uix::TextField>(tab->form->root);
    ASSERT_TRUE(note);
    click(Ref<Vx::Uix::View>(note));
    type("hello");
    EXPECT_EQ(note->getText()->toStdString(), "hello");
    ino_t before = inode(path);
    testing::internal::CaptureStdout();
    key(SDLK_s, Ctrl);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "[vxs] saved\n");
    EXPECT_TRUE(alerts().empty());
    EXPECT_EQ(slurp(path), "first\nsaved\n");
    EXPECT_NE(inode(path), before) << "the file was replaced whole, not rewritten in place";
    EXPECT_FALSE(ctx->tabBar->isDirty(Vx::Lang::String::fromUtf8(path)));

    // Closing the tab ends the run: nothing holds its runtime any more, and the canvas's
    // callbacks do nothing.
    Ref<RiDir::Script::ScriptEditorContext> run = tab->scriptSession->context;
    tab = nullptr;
    ctx->tabBar->closeTab(Vx::Lang::String::fromUtf8(path));
    settle();
    EXPECT_TRUE(run->released);
    EXPECT_FALSE(run->runtime);
    testing::internal::CaptureStdout();
    pad->onMouseEvent(Vx::Uix::MouseEventType::ButtonUp, Vx::Uix::MouseButton::Left, -6, 5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(FileEditorScriptsInTheWindow, AFailedWriteOrAThrowInACallbackIsSaidAndTheEditorGoesOn) {
    std::string throwing = std::string(editorScript);
    throwing.replace(throwing.find("if (id == \"pad\") {"), 18,
                     "if (id == \"small\") { var zero = w - w\n Editor.log((w / zero).toString()) }\n if (id == \"pad\") {");
    installEditor("[]", throwing);
    std::string path;
    std::string said = open("broken.dab", "abc", path);
    Ref<RiDir::Forms::FileEditorTab> tab = tabOf(path);
    ASSERT_TRUE(tab);
    ASSERT_TRUE(tab->scriptSession) << said;
    EXPECT_NE(said.find("[vxs] onPaint threw: "), std::string::npos) << said;
    Ref<RiDir::Forms::JsCanvas> pad = tab->form->getJsCanvas(VX_STR("pad"));
    EXPECT_EQ(colorAt(pad, 2, 2), 0xFF0000u) << "the other canvas still paints";

    // A Graphics value kept past its paint draws nothing and ends the call with an error.
    auto late = tab->form->getButton(VX_STR("late"));
    ASSERT_TRUE(late);
    std::string out = clicked(late);
    EXPECT_EQ(out, "[vxs] click late\n[vxs] onButtonClick threw: Graphics used after its paint ended: draw only while "
                   "onPaint runs\n");

    // The file became a folder: the script's write fails, the save says why, and the folder
    // is as it was.
    fs::remove(path);
    fs::create_directories(path + "/inside");
    out = saved(path);
    EXPECT_NE(out.find("[vxs] onSave threw: "), std::string::npos) << out;
    std::vector<std::string> shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind("Could not save " + path + ": the save script failed: ", 0), 0u) << shown[0];
    EXPECT_TRUE(fs::is_directory(path + "/inside"));
}

// An onPaint that never ends is stopped at the time limit once: from then on its canvas paints
// its base without calling the script, so every repaint (a switch back to the tab) is at once,
// while the script's other callbacks still run; the tab opened again calls onPaint again.
TEST_F(FileEditorScriptsInTheWindow, AnOnPaintStoppedByTheTimeLimitIsLeftOutUntilTheTabOpensAgain) {
    settings->scriptTimeLimitSeconds = 1;
    installEditor("[]", R"(
class Dabbet {
    fun onPaint(id: String, g: Graphics, w: Int, h: Int, x: Int, y: Int, aw: Int, ah: Int) {
        if (id == "pad") {
            g.setForegroundColor(16711680)
            g.fillRect(0, 0, w, h)
            var i = 0
            while (i >= 0) { i = i + 1 }
        }
        Editor.log("paint " + id)
    }
    fun onButtonClick(id: String) { Editor.log("click " + id) }
}
)");
    const std::string stopped = "[vxs] onPaint threw: script: time limit of 1 s exceeded; the canvas shows its base only "
                                "until the tab is opened again\n";
    std::string path;
    for (int opening = 0; opening < 2; opening++) {
        SCOPED_TRACE(opening);
        std::string said = open("slow.dab", "abc", path);
        EXPECT_EQ(linesWith(said, "[vxs] onPaint"), stopped) << said;
        Ref<RiDir::Forms::FileEditorTab> tab = tabOf(path);
        ASSERT_TRUE(tab);
        Ref<RiDir::Forms::JsCanvas> pad = tab->form->getJsCanvas(VX_STR("pad"));
        ASSERT_TRUE(pad);

        testing::internal::CaptureStdout();
        paint();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(linesWith(out, "[vxs] onPaint"), "") << out;
        EXPECT_NE(out.find("[vxs] paint small\n"), std::string::npos) << "the other canvas still calls it: " << out;
        EXPECT_NE(colorAt(pad, 2, 2), 0xFF0000u) << "the pad shows its base";
        auto* button = find<Vx::Uix::Button>(tab->form->root, "Paint");
        ASSERT_TRUE(button);
        EXPECT_EQ(linesWith(clicked(Ref<Vx::Uix::View>(button)), "[vxs] click"), "[vxs] click paint\n");

        tab = nullptr;
        ctx->tabBar->closeTab(Vx::Lang::String::fromUtf8(path));
        settle();
    }
}

TEST_F(FileEditorScriptsInTheWindow, AScriptWithoutItsClassOpensTheFormAndItsSaveSaysTheScriptIsNotRunning) {
    installEditor("[]", "class Editorish {\n    fun onSave() { Editor.writeFileText(\"ran\") }\n}\n");
    std::string path;
    std::string said = open("plain.dab", "abc", path);
    EXPECT_EQ(said, "[vxs] failed to construct 'Dabbet': script: unknown class 'Dabbet'\n");
    Ref<RiDir::Forms::FileEditorTab> tab = tabOf(path);
    ASSERT_TRUE(tab);
    EXPECT_FALSE(tab->scriptSession);
    EXPECT_EQ(ctx->tabBar->getActiveId()->toStdString(), path);
    saved(path);
    std::vector<std::string> shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Could not save " + path + ": the editor's script is not running: extensions/demo/editor.vxs");
    EXPECT_EQ(slurp(path), "abc");
}

// A save script in the scripting language belongs to the class the opening script starts:
// named alone, or after a JavaScript opening script, saving says so and writes nothing.
TEST_F(FileEditorScriptsInTheWindow, ASaveScriptInTheScriptingLanguageWithoutItsOpeningScriptSaysWhy) {
    std::ofstream("extensions/demo/open.js") << "var opened = true;\n";
    std::ofstream("extensions/demo/save.vxs") << "class Dabbet {\n    fun onSave() { Editor.writeFileText(\"ran\") }\n}\n";
    for (const char* opening : {"", R"("onOpen":"open.js",)"}) {
        SCOPED_TRACE(opening);
        std::ofstream("extensions/demo/extension.json")
            << std::string(R"({"name":"Demo","localName":"demo","permissions":[],"fileEditors":[{"extension":".dab","form":"editor.xml",)") +
                   opening + R"("onSave":"save.vxs"}]})";
        ctx->extensionCatalog = Vx::make<Extensions::ExtensionCatalog>();
        Extensions::ExtensionPermissionChecker::setCatalog(ctx->extensionCatalog);
        Program::rebuildExtensionsMenu(ctx);
        settle();
        std::string path;
        open(*opening ? "js.dab" : "alone.dab", "abc", path);
        ASSERT_TRUE(tabOf(path));
        saved(path);
        std::vector<std::string> shown = alerts();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], "Could not save " + path +
                                ": the save script extensions/demo/save.vxs is in the IDE's scripting language, which saves "
                                "only through the opening script: name it as the editor's \"onOpen\" and give its class "
                                "Dabbet an onSave");
        EXPECT_EQ(slurp(path), "abc");
        key(SDLK_RETURN);
    }
}

// Editor.saveAs with the name on the file's first line: where it may write, the copy lands
// through replace-file and the tab moves to it; elsewhere nothing is written.
TEST_F(FileEditorScriptsInTheWindow, SaveAsWritesOnlyWhereTheGrantAllows) {
    std::string outside = folder->path() + "/outside";
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, workspace() + "/out");
    const std::string lacksWorkspace = "[vxs] onButtonClick threw: extension 'demo' lacks permission 'workspace.write'";
    const std::string lacksSystem = "[vxs] onButtonClick threw: extension 'demo' lacks permission 'system.write'";
    struct Case {
        std::string grant;
        std::string name;
        std::string said;    // the line after "[vxs] click copy"
        std::string landed;  // where the copy is, "" for nowhere
    };
    const Case cases[] = {
        {"[]", "copy.dab", lacksWorkspace, ""},
        {"[\"system.write\"]", "copy.dab", lacksWorkspace, ""},
        {"[\"workspace.write\"]", "copy.dab", "[vxs] saveAs true", workspace() + "/copy.dab"},
        {"[\"workspace.write\"]", workspace() + "/abs.dab", "[vxs] saveAs true", workspace() + "/abs.dab"},
        {"[\"workspace.write\"]", "../x.dab", "[vxs] Editor.saveAs: refusing '../x.dab': outside the workspace", ""},
        {"[\"workspace.write\"]", "out/x.dab", "[vxs] Editor.saveAs: refusing 'out/x.dab': outside the workspace", ""},
        {"[\"workspace.write\"]", outside + "/y.dab", lacksSystem, ""},
        {"[\"system.write\"]", outside + "/y.dab", "[vxs] saveAs true", outside + "/y.dab"},
        {"[\"workspace.write\",\"system.write\"]", "missing/z.dab", "[vxs] Editor.saveAs: write failed: ", ""},
        {"[\"workspace.write\"]", "", "[vxs] Editor.saveAs: refusing '': no name given", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grant + " " + c.name);
        installEditor(c.grant);
        std::string path;
        open("source.dab", c.name + "\n", path);
        ASSERT_TRUE(tabOf(path) && tabOf(path)->scriptSession);
        std::string out = clicked(Ref<Vx::Uix::View>(find<Vx::Uix::Button>(tabOf(path)->form->root, "Copy")));
        EXPECT_EQ(out.rfind("[vxs] click copy\n" + c.said, 0), 0u) << out;
        for (const std::string& place : {workspace() + "/copy.dab", workspace() + "/abs.dab", folder->path() + "/x.dab",
                                         outside + "/x.dab", outside + "/y.dab"}) {
            if (place == c.landed) {
                EXPECT_EQ(slurp(place), "copied\n");
                EXPECT_TRUE(tabOf(place)) << "the tab moved to the copy";
                EXPECT_FALSE(tabOf(path));
            } else {
                EXPECT_FALSE(fs::exists(place)) << place;
            }
        }
        EXPECT_EQ(slurp(path), c.name + "\n") << "the edited file is untouched";
        ctx->tabBar->closeTab(Vx::Lang::String::fromUtf8(c.landed.empty() ? path : c.landed));
        settle();
        if (!c.landed.empty()) fs::remove(c.landed);
    }
}

}  // namespace
}  // namespace ScriptHostTest
