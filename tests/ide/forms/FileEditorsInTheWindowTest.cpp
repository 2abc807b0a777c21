// An extension's file editor as a user meets it in the IDE's window with the real menu strip:
// a ".demo" file opens in the extension's form, a drag on its pixel buffer marks the tab and
// changes what the script reads, Ctrl+S runs the save script and the file holds exactly what
// it wrote; a save whose write fails keeps the mark and says why; the script's canvas draws
// where the screen shows it and gets the union of the rectangles it queued.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "foundation/imaging/Image.h"
#include "foundation/imaging/PngWriter.h"
#include "ide/dialogs/ModalDialog.h"
#include "ide/editing/FileEditors.h"
#include "ide/forms/FileEditorTab.h"
#include "ide/forms/JsCanvas.h"
#include "ide/forms/PixelCanvas.h"
#include "ide/extensions/ExtensionGrants.h"
#include "ide/extensions/ExtensionPermissionChecker.h"
#include "tests/ide/search/IdeWindowFixture.h"
#include "tests/support/FolderWatch.h"
#include "tests/support/PipeWatchdog.h"
#include "tests/support/UserWhoIsNotRoot.h"
#include "tests/support/toolkit/ViewText.h"
#include "toolkit/text/WrappedTextView.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/ImageButton.h"
#include "toolkit/controls/TabBar.h"
#include "toolkit/controls/Panel.h"

namespace FileEditorsTest {
namespace {

using Vx::Ref;
using Vx::Lang::String;
namespace Headless = VxTest::Headless;
namespace fs = std::filesystem;

Ref<String> str(const std::string& s) { return String::fromUtf8(s); }

// A file that cannot be opened reads as an empty string, so an empty result does not tell a
// missing file from an empty one. Binary mode keeps the bytes as they lie on disk.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The form: an 8 by 4 pixel buffer drawing in 0xFF1234AB and a 64 by 40 canvas.
constexpr const char* demoForm = R"(<Form title="Demo">
  <PixelBuffer id="pixels" width="8" height="4" color="#1234ab"/>
  <JsCanvas id="canvas" width="64" height="40"/>
  <Button id="go" text="Go"/>
  <ImageButton id="pic" src="none.png" width="16" height="16"/>
</Form>)";

// The opening script keeps the handles; the canvas paints a green rectangle and records the
// region of every paint; a press on it queues two rectangles. The save script writes the
// file's bytes followed by the low byte of every pixel of row 1.
constexpr const char* openScript = R"(
var pixels = dovra.editor.pixelBuffer('pixels');
var canvas = dovra.editor.canvas('canvas');
var regions = [];
var lastGraphics = null;
canvas.onPaint = function (g, width, height, x, y, w, h) {
  lastGraphics = g;
  regions.push([width, height, x, y, w, h].join(' '));
  g.setForegroundColor(0x00ff00);
  g.fillRect(4, 4, 10, 6);
};
canvas.onMouseDown = function (button, x, y) {
  regions = [];
  canvas.flushRect(2, 3, 4, 5);
  canvas.flushRect(10, 1, 3, 3);
};
)";
// `pixels` is the global that the opening script declared, so this works only in the runtime where
// that script already ran. With a width of 8, row 1 is elements 8 to 15 of the flat array, and
// 0xFF1234AB % 256 gives 0xAB.
constexpr const char* saveScript = R"(
var out = dovra.editor.readFileBytes();
var all = pixels.getPixels();
for (var x = 0; x < pixels.width; x++) out.push(all[pixels.width + x] % 256);
dovra.editor.writeFileBytes(out);
)";

// Installs a small "demo" extension into the working folder for each test and adds helpers that
// open a file, draw on its pixel buffer, run script text in its tab and read or answer dialogs.
// Tabs are looked up by the file's path string, so the path that open() returns is the one to pass
// on.
class FileEditorsInTheWindow : public SearchTest::IdeWindowFixture {
protected:
    // The order matters: the extension's files are on disk before the menu is rebuilt, and the
    // permission checker has the catalog before the workspace opens and any script can ask for a
    // permission.
    void SetUp() override {
        IdeWindowFixture::SetUp();
        fs::create_directories("extensions/demo");
        // The suffix is declared in capitals while the tests open ".demo" and ".Demo" files, so
        // each open also relies on matching without regard to case. Listing system.write here only
        // asks for the permission: without an entry in config/extension-grants.json, saveAs is
        // still refused.
        std::ofstream("extensions/demo/extension.json")
            << R"({"name":"Demo","localName":"demo","permissions":["system.write"],)"
               R"("fileEditors":[{"extension":".DEMO","form":"editor.xml","onOpen":"open.js","onSave":"save.js"}]})";
        std::ofstream("extensions/demo/.installed") << "1.0.0";
        std::ofstream("extensions/demo/editor.xml") << demoForm;
        std::ofstream("extensions/demo/open.js") << openScript;
        std::ofstream("extensions/demo/save.js") << saveScript;
        Program::rebuildExtensionsMenu(ctx);
        RiDir::Modules::Extensions::ExtensionPermissionChecker::setCatalog(ctx->extensionCatalog);
        RiDir::Modules::Extensions::ExtensionGrants::reload();
        openWorkspace();
        settle();
    }

    std::string open(const std::string& name, const std::string& bytes) { return openIn(workspace(), name, bytes); }
    // The temporary stream closes at the end of its statement, so the bytes are on disk before the
    // IDE opens the path. Layout and repaint follow at once because the drags and pixel checks
    // need the form's views to have their places.
    std::string openIn(const std::string& where, const std::string& name, const std::string& bytes) {
        std::string path = where + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        ctx->openPathAction(str(path));
        window->layout();
        window->repaint();
        settle();
        return path;
    }

    // Null means that no extension editor holds the path. The key must be spelled exactly as it
    // was when the file was opened.
    Ref<RiDir::Forms::FileEditorTab> tabOf(const std::string& path) {
        return ctx->fileEditorTabsByTab->containsKey(str(path)) ? ctx->fileEditorTabsByTab->get(str(path)) : nullptr;
    }

    // A drag along the buffer's row 1 from column 1 to column 5.
    void dragOnPixels(const Ref<RiDir::Forms::PixelCanvas>& canvas) {
        // The view's rectangle is relative to the window's content, so the content's offset is
        // added to get the window coordinates that the pushed events use. One window pixel stands
        // for one buffer pixel, which is why left + x lands in column x.
        window->layout();
        Ref<Vx::Uix::Rectangle> r = canvas->buffer->computeWindowRect();
        int left = int(window->contentLeft() + r->x), top = int(window->contentTop() + r->y);
        Headless::pushMove(*window, left + 1, top + 1);
        // The press itself draws column 1. The loop then moves one column at a time and settles
        // after each move, giving columns 2 to 5 a separate event each; in the flat array the
        // stroke is elements 9 to 13.
        Headless::pushButton(*window, true, left + 1, top + 1);
        settle();
        for (int x = 2; x <= 5; x++) {
            Headless::pushMove(*window, left + x, top + 1);
            settle();
        }
        Headless::pushButton(*window, false, left + 5, top + 1);
        settle();
    }

    void TearDown() override {
        // The catalog and the grants sit behind static calls and would outlast this test, so they
        // are reset here, before the base class takes its part down.
        RiDir::Modules::Extensions::ExtensionPermissionChecker::setCatalog(nullptr);
        RiDir::Modules::Extensions::ExtensionGrants::reload();
        IdeWindowFixture::TearDown();
    }

    // Runs in the tab's own global scope, so a `var` made by one call is there for the next, and
    // the handles of the opening script can be used by name. The tab must have a runtime.
    std::string scriptValue(const Ref<RiDir::Forms::FileEditorTab>& tab, const char* expression) {
        try {
            // The result goes through JavaScript's own string conversion: arrays come back joined
            // with commas, and a missing value comes back as the word undefined.
            return tab->jsRuntime->run(str(expression)).toJsString()->toStdString();
        } catch (Vx::RaisedBase& e) {
            // A raise becomes an ordinary string, so the caller's comparison fails with the
            // script's message in view and the test is not cut off by an exception.
            return "raised: " + e.message()->toStdString();
        }
    }

    // Presses the button of the top dialog through the window.
    void answer(const std::string& label) {
        RiDir::ModalDialog* top = nullptr;
        // There is no break, so the last modal among the pane's children wins, and that is the one
        // on top.
        for (const auto& layer : *pane->getChildren())
            if (auto* dialog = dynamic_cast<RiDir::ModalDialog*>(layer.get())) top = dialog;
        // A fatal assertion in a helper returns from the helper only. The calling test goes on
        // with the dialog unanswered, and its later checks fail as well.
        ASSERT_NE(top, nullptr) << label;
        Vx::Uix::Button* found = nullptr;
        findButton(top, label, found);
        ASSERT_NE(found, nullptr) << label;
        click(Ref<Vx::Uix::View>(found));
    }
    // Searches depth first and stops at the first button whose label is an exact match, since a
    // filled `out` ends every further call. A Panel keeps its one child apart from a group's list,
    // so it needs its own branch; without it, buttons inside panels would not be found.
    static void findButton(Vx::Uix::View* view, const std::string& label, Vx::Uix::Button*& out) {
        if (!view || out) return;
        if (auto* b = dynamic_cast<Vx::Uix::Button*>(view))
            if (b->text && b->text->toStdString() == label) out = b;
        if (auto* group = dynamic_cast<Vx::Uix::ViewGroup*>(view))
            for (const auto& child : *group->getChildren()) findButton(child.get(), label, out);
        else if (auto* panel = dynamic_cast<Vx::Uix::Panel*>(view))
            findButton(panel->getChild().get(), label, out);
    }

    // Lists any modal dialog, not just error alerts, in the order of the pane's children. The Quit
    // question therefore shows up here too, and a dialog left open by an earlier step is counted
    // again.
    std::vector<std::string> alerts() {
        std::vector<std::string> out;
        for (const auto& layer : *pane->getChildren())
            if (auto* dialog = dynamic_cast<RiDir::ModalDialog*>(layer.get())) out.push_back(VxTest::firstWrappedText(dialog));
        return out;
    }
};

TEST_F(FileEditorsInTheWindow, ADragMarksTheTabAndCtrlSWritesWhatTheSaveScriptMade) {
    // The length is given because the content starts with a zero byte; built from the bare
    // literal, the string would be empty. The bytes also include 0xFF, which is not valid UTF-8,
    // so a detour through text would damage them.
    std::string path = open("model.Demo", std::string("\x00\xff\n", 3));
    Ref<RiDir::Forms::FileEditorTab> tab = tabOf(path);
    ASSERT_TRUE(tab) << "the extension's editor claims the file, whatever the suffix's case";
    ASSERT_TRUE(tab->jsRuntime);
    EXPECT_FALSE(ctx->editorsByTab->containsKey(str(path))) << "no text editor for it";
    EXPECT_EQ(ctx->tabBar->getActiveId()->toStdString(), path);
    EXPECT_FALSE(ctx->tabBar->isDirty(str(path)));

    Ref<RiDir::Forms::PixelCanvas> pixels = tab->form->getPixelCanvas(VX_STR("pixels"));
    ASSERT_TRUE(pixels);
    EXPECT_EQ(scriptValue(tab, "pixels.getPixels().slice(8, 16).join(',')"), "0,0,0,0,0,0,0,0");
    dragOnPixels(pixels);
    EXPECT_TRUE(ctx->tabBar->isDirty(str(path)));
    // The form's #1234ab gains a full alpha byte, and scripts see the pixel as an unsigned number:
    // 0xFF1234AB reads as 4279383211, not as a negative value.
    const std::string drawn = std::to_string(0xFF1234ABu);
    EXPECT_EQ(scriptValue(tab, "pixels.getPixels().slice(8, 16).join(',')"),
              "0," + drawn + "," + drawn + "," + drawn + "," + drawn + "," + drawn + ",0,0");

    key(SDLK_s, Ctrl);
    // The streamed text is evaluated only when the check fails, so alerts()[0] is not reached
    // while the list is empty.
    EXPECT_TRUE(alerts().empty()) << alerts()[0];
    EXPECT_FALSE(ctx->tabBar->isDirty(str(path)));
    std::string expected = folder->path() + "/expected.bin";
    // Eleven bytes: the three the file had, then one for each pixel of row 1, which is a zero for
    // column 0, five times 0xAB for columns 1 to 5 and zeros for columns 6 and 7. The explicit
    // length again keeps the zero bytes.
    std::ofstream(expected, std::ios::binary) << std::string("\x00\xff\n\x00\xab\xab\xab\xab\xab\x00\x00", 11);
    // cmp runs as a separate process and exits with 0 only when both files are identical, so the
    // check does not depend on this process's own streams.
    EXPECT_EQ(std::system(("cmp -s '" + expected + "' '" + path + "'").c_str()), 0) << slurp(path).size();
    // Both files were first made by a plain ofstream under the same umask, so the fresh one shows
    // the mode the saved one had before. A save that left a temporary file's tighter mode behind
    // would differ.
    EXPECT_EQ(fs::status(path).permissions(), fs::status(expected).permissions()) << "a replaced file keeps its mode";
}

// The failure comes from the file system rather than from the script: the save script is valid,
// and its writeFileBytes call is what raises.
TEST_F(FileEditorsInTheWindow, ASaveWhoseWriteFailsKeepsTheMarkAndSaysWhy) {
    std::string path = open("broken.demo", "abc");
    Ref<RiDir::Forms::FileEditorTab> tab = tabOf(path);
    ASSERT_TRUE(tab);
    dragOnPixels(tab->form->getPixelCanvas(VX_STR("pixels")));
    ASSERT_TRUE(ctx->tabBar->isDirty(str(path)));
    // The file became a folder with something in it: nothing can replace it.
    fs::remove(path);
    fs::create_directories(path + "/inside");
    key(SDLK_s, Ctrl);
    std::vector<std::string> shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    // rfind with position 0 tests for a prefix. What follows is the system's own reason, which is
    // left open because its wording can vary.
    EXPECT_EQ(shown[0].rfind("Could not save " + path + ": [js] writeFileBytes failed: ", 0), 0u) << shown[0];
    EXPECT_TRUE(ctx->tabBar->isDirty(str(path)));
    EXPECT_TRUE(fs::is_directory(path + "/inside"));
    // After the failed Ctrl+S the runtime still works, and a direct write raises an error that the
    // script can catch. The message names the method called, here writeFileText, where the alert
    // named writeFileBytes.
    EXPECT_EQ(scriptValue(tab, "(function () { try { dovra.editor.writeFileText('x'); return 'no error'; } "
                               "catch (e) { return e.message.indexOf('[js] writeFileText failed: ') == 0; } })()"),
              "true")
        << "the script sees the failure too";
}

// The save script writes the file the tab shows: not when the user may not write it (as a user
// who is not root), nor at the end of a link to nothing put in its place since the tab opened.
TEST_F(FileEditorsInTheWindow, ASaveWritesNoReadOnlyFileAndFollowsNoLinkPutInItsPlace) {
    // Root passes over permission bits, so under root the 0444 file would be writable and the
    // first half of the test would prove nothing.
    VxTest::UserWhoIsNotRoot user;
    const std::string mine = user.folder() + "/mine";
    ASSERT_TRUE(fs::create_directories(mine));
    std::string locked = openIn(mine, "locked.demo", "abc");
    // The mode changes only after the file was opened, so the refusal has to come at save time and
    // not from something noted while opening.
    ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
    std::string swapped = openIn(mine, "swapped.demo", "abc");
    const std::string outside = user.folder() + "/outside";
    fs::create_directories(outside);
    // The tab stays open on this path while the file beneath it is swapped for a link whose target
    // does not exist. Opening through such a link for writing would create the target, which the
    // last check rules out.
    fs::remove(swapped);
    fs::create_symlink(outside + "/.profile", swapped);
    // The link leads where the user may make a file. The extension's scripts are read from
    // the working folder.
    ASSERT_TRUE(user.handOver(mine));
    ASSERT_TRUE(user.handOver(outside));
    ASSERT_TRUE(user.openToSearches(folder->path()));
    for (const std::string& path : {locked, swapped}) {
        SCOPED_TRACE(path);
        // Both files already have tabs. Naming one again brings it to the front, so that the drag
        // reaches that file's form and not the other's.
        ctx->tabBar->openTab(str(path), str(fs::path(path).filename().string()));
        settle();
        dragOnPixels(tabOf(path)->form->getPixelCanvas(VX_STR("pixels")));
        ASSERT_TRUE(ctx->tabBar->isDirty(str(path)));
    }
    // The saves run as the other user and hand back one string, one line for each file. The
    // comparisons are made afterwards, outside the run.
    const std::string said = user.run([&] {
        std::string out;
        for (const std::string& path : {locked, swapped}) {
            ctx->tabBar->openTab(str(path), str(fs::path(path).filename().string()));
            settle();
            key(SDLK_s, Ctrl);
            std::vector<std::string> shown = alerts();
            out += (shown.empty() ? std::string("no alert") : shown.back()) +
                   (ctx->tabBar->isDirty(str(path)) ? " (marked)\n" : " (unmarked)\n");
            // The alert is closed before the next file's turn; a modal left on the pane would
            // stand in the way of the next Ctrl+S.
            for (const auto& layer : *pane->getChildren())
                if (auto* dialog = dynamic_cast<RiDir::ModalDialog*>(layer.get())) Program::closeAlert(Ref<Vx::Uix::View>(dialog));
            settle();
        }
        return out;
    });
    // The message names the resolved target, so the expectation resolves the folder as well. The
    // two spellings differ when the temporary folder is itself reached through a link.
    const std::string real = fs::canonical(outside).string();
    EXPECT_EQ(said, "Could not save " + locked + ": [js] writeFileBytes failed: Failed to replace file '" + locked +
                        "': Permission denied (marked)\n"
                        "Could not save " + swapped + ": [js] writeFileBytes failed: it is a link to " + real +
                        "/.profile, which does not exist: a save makes no file through a link (marked)\n");
    EXPECT_EQ(slurp(locked), "abc");
    EXPECT_FALSE(fs::exists(outside + "/.profile"));
}

TEST_F(FileEditorsInTheWindow, ASaveScriptThatThrowsKeepsTheMarkAndSaysWhy) {
    std::string path = open("thrown.demo", "abc");
    Ref<RiDir::Forms::FileEditorTab> tab = tabOf(path);
    ASSERT_TRUE(tab);
    dragOnPixels(tab->form->getPixelCanvas(VX_STR("pixels")));
    ASSERT_TRUE(ctx->tabBar->isDirty(str(path)));
    // The script is replaced after the tab opened, and the new text is what runs. The save script
    // is thus read at each save, while the opening script's globals stay from the start.
    std::ofstream("extensions/demo/save.js") << "throw new Error('disk quota reached');\n";
    key(SDLK_s, Ctrl);
    std::vector<std::string> shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind("Could not save " + path + ": the save script failed: ", 0), 0u) << shown[0];
    EXPECT_NE(shown[0].find("disk quota reached"), std::string::npos) << shown[0];
    EXPECT_TRUE(ctx->tabBar->isDirty(str(path)));
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "abc");
}

// The save script gone, or a folder in its place, since the tab opened: Ctrl+S saves nothing,
// so it says so and the tab stays marked; Quit still lists the tab, and its Save keeps the
// window open.
TEST_F(FileEditorsInTheWindow, ASaveScriptThatCannotBeReadSavesNothingAndSaysSo) {
    struct Case {
        const char* name;
        void (*spoil)();
        const char* why;
    };
    // Each row spoils the script in its own way and gives the start of the reason. The last one
    // grows the file to 16777217 bytes, one past the bound of 16777216, and resizing pads it with
    // zeros so nothing that large has to be written by hand.
    const Case cases[] = {
        {"removed", [] { fs::remove("extensions/demo/save.js"); }, "extensions/demo/save.js is not there"},
        {"a folder", [] {
             fs::remove("extensions/demo/save.js");
             fs::create_directories("extensions/demo/save.js/inside");
         },
         "extensions/demo/save.js cannot be read: "},
        {"past the bound", [] { fs::resize_file("extensions/demo/save.js", RiDir::Modules::Extensions::Extension::maxFileBytes + 1); },
         "extensions/demo/save.js cannot be read: extensions/demo/save.js is larger than 16777216 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder case leaves a non-empty directory under this name. Only remove_all clears
        // that, and the stream on the next line could not open the path otherwise.
        fs::remove_all("extensions/demo/save.js");
        std::ofstream("extensions/demo/save.js") << saveScript;
        std::string path = open(std::string(c.name) + ".demo", "abc");
        ASSERT_TRUE(tabOf(path));
        dragOnPixels(tabOf(path)->form->getPixelCanvas(VX_STR("pixels")));
        ASSERT_TRUE(ctx->tabBar->isDirty(str(path)));
        // Spoiled only after the tab is open and marked, so the opening itself goes through with a
        // good extension and the save alone meets the problem.
        c.spoil();
        key(SDLK_s, Ctrl);
        std::vector<std::string> shown = alerts();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].rfind("Could not save " + path + ": the save script failed: " + c.why, 0), 0u) << shown[0];
        EXPECT_TRUE(ctx->tabBar->isDirty(str(path)));
        EXPECT_EQ(slurp(path), "abc");
        // The alert must go before Ctrl+Q, both to let the shortcut through and to keep the next
        // count of dialogs at one.
        answer("OK");

        key(SDLK_q, Ctrl);
        ASSERT_EQ(alerts().size(), 1u);
        // The newlines on both sides demand the path on a line of its own, so it cannot be
        // satisfied by a longer path that merely contains it.
        EXPECT_NE(alerts()[0].find("\n" + path + "\n"), std::string::npos) << alerts()[0];
        // Save in the Quit dialog runs the same failing save. Closing the window after it would
        // lose the drawing, so the window has to stay open with a fresh alert and the mark still
        // set.
        answer("Save");
        EXPECT_TRUE(window->isOpen());
        shown = alerts();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].rfind("Could not save " + path + ": ", 0), 0u) << shown[0];
        EXPECT_TRUE(ctx->tabBar->isDirty(str(path)));
        answer("OK");
        // Discarded, so that the next case's Quit lists only its own tab.
        ctx->tabBar->closeTab(str(path));
        settle();
    }
}

// The editor's form past the bound of an extension's files is never read: the file opens in no
// form of the extension, and a line says why.
TEST_F(FileEditorsInTheWindow, AFormPastTheBoundIsNeverRead) {
    // One byte past the bound is the smallest size that must be refused. The extension was already
    // installed in SetUp, so the limit is met when the form is read for an opened file.
    fs::resize_file("extensions/demo/editor.xml", RiDir::Modules::Extensions::Extension::maxFileBytes + 1);
    // Only the opening is captured, and the capture is ended before the first check, so that a
    // failing check still prints to the real output.
    testing::internal::CaptureStdout();
    std::string path = open("big.demo", "abc");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(tabOf(path));
    EXPECT_NE(out.find("[file-editor] form read failed: extensions/demo/editor.xml: extensions/demo/editor.xml is larger "
                       "than 16777216 bytes"),
              std::string::npos)
        << out;
}

// The suffix decides the language without regard to case: "open.VXS" goes to the compiler of the
// scripting language. Since that fails, the tab has neither a JavaScript runtime nor a script
// session, yet its form still works and can be marked.
TEST_F(FileEditorsInTheWindow, AnOpeningScriptEndingInVxsIsNeverRunAsJavaScript) {
    std::ofstream("extensions/demo/extension.json")
        << R"({"name":"Demo","localName":"demo","permissions":["system.write"],)"
           R"("fileEditors":[{"extension":".demo","form":"editor.xml","onOpen":"open.VXS","onSave":"save.vxs"}]})";
    // The compiled-script cache's folder is the test's.
    const char* cacheHome = std::getenv("XDG_CACHE_HOME");
    // Copied because setenv may invalidate the pointer that getenv returned. Afterwards the
    // pointer serves only to tell whether the variable was set at all.
    std::string keptCacheHome = cacheHome ? cacheHome : "";
    setenv("XDG_CACHE_HOME", (folder->path() + "/cache").c_str(), 1);
    // Were they run as JavaScript, these would mark the file; in the scripting language they
    // do not compile.
    std::ofstream("extensions/demo/open.VXS") << "dovra.editor.writeFileText('ran');";
    std::ofstream("extensions/demo/save.vxs") << "dovra.editor.writeFileText('ran');";
    // The manifest on disk changed after SetUp had loaded it, so a new catalog is made. The
    // checker must be given the new one, or it would go on judging by the old.
    ctx->extensionCatalog = Vx::make<RiDir::Modules::Extensions::ExtensionCatalog>();
    RiDir::Modules::Extensions::ExtensionPermissionChecker::setCatalog(ctx->extensionCatalog);
    Program::rebuildExtensionsMenu(ctx);
    testing::internal::CaptureStdout();
    std::string path = open("plain.demo", "abc");
    std::string said = testing::internal::GetCapturedStdout();
    Ref<RiDir::Forms::FileEditorTab> tab = tabOf(path);
    ASSERT_TRUE(tab);
    EXPECT_FALSE(tab->jsRuntime);
    EXPECT_FALSE(tab->scriptSession);
    EXPECT_NE(said.find("[vxs] compile errors in extensions/demo/open.VXS:"), std::string::npos) << said;
    // The pixel buffer draws and marks the tab natively, without a script. This is how a tab can
    // have unsaved changes that no script is there to save.
    dragOnPixels(tab->form->getPixelCanvas(VX_STR("pixels")));
    ASSERT_TRUE(ctx->tabBar->isDirty(str(path)));
    key(SDLK_s, Ctrl);
    std::vector<std::string> shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    // Compared as a whole: this message holds no system wording, and it names the opening script,
    // the one that failed, rather than the save script.
    EXPECT_EQ(shown[0], "Could not save " + path + ": the editor's script is not running: extensions/demo/open.VXS");
    EXPECT_TRUE(ctx->tabBar->isDirty(str(path)));
    EXPECT_EQ(slurp(path), "abc");
    // The environment belongs to the whole process, so the variable gets its old value back, or is
    // removed if it was not set before.
    if (cacheHome) setenv("XDG_CACHE_HOME", keptCacheHome.c_str(), 1);
    else unsetenv("XDG_CACHE_HOME");
}

TEST_F(FileEditorsInTheWindow, TheCanvasDrawsOnScreenAndRepaintsTheUnionOfItsQueuedRectangles) {
    std::string path = open("pic.demo", "");
    Ref<RiDir::Forms::FileEditorTab> tab = tabOf(path);
    ASSERT_TRUE(tab);
    Ref<RiDir::Forms::JsCanvas> canvas = tab->form->getJsCanvas(VX_STR("canvas"));
    ASSERT_TRUE(canvas);
    // A full repaint makes the canvas's latest recorded region cover all of it, which the check on
    // `regions` below depends on.
    window->requestFullRepaint();
    window->repaint();
    settle();
    // An optional aid for looking at the window: with the variable set, the picture is written to
    // the path it holds. No check depends on it.
    if (const char* out = std::getenv("VX_FILEED_SHOT")) {
        Ref<Vx::Imaging::Image> shot = Vx::Imaging::Image::createARGB(uint16_t(window->width), uint16_t(window->height));
        window->readOffscreenPixels(0, 0, int(window->width), int(window->height), shot->getPixelColors()->data());
        Vx::Imaging::Png::PngWriter::write(shot, str(out));
    }
    Ref<Vx::Uix::Rectangle> r = canvas->computeWindowRect();
    int left = int(window->contentLeft() + r->x), top = int(window->contentTop() + r->y);
    // The script fills from (4, 4) with a size of 10 by 6, so columns 4 to 13 and rows 4 to 9 are
    // green. (8, 6) lies inside, (4, 4) is the first pixel and (14, 10) is just past the last. The
    // mask drops the alpha byte.
    EXPECT_EQ(Headless::pixel(*window, left + 8, top + 6) & 0xFFFFFFu, 0x00FF00u);
    EXPECT_EQ(Headless::pixel(*window, left + 4, top + 4) & 0xFFFFFFu, 0x00FF00u) << "the fill's top left corner";
    EXPECT_NE(Headless::pixel(*window, left + 14, top + 10) & 0xFFFFFFu, 0x00FF00u) << "one past its bottom right";
    EXPECT_EQ(scriptValue(tab, "regions[regions.length - 1]"),
              std::to_string(int(canvas->innerWidth())) + " " + std::to_string(int(canvas->innerHeight())) + " 0 0 " +
                  std::to_string(int(canvas->innerWidth())) + " " + std::to_string(int(canvas->innerHeight())));

    // The press empties `regions` and queues two rectangles. The first spans x 2 to 6 and y 3 to
    // 8, the second x 10 to 13 and y 1 to 4; their union starts at (2, 1) and is 13 - 2 = 11 wide
    // and 8 - 1 = 7 high.
    Headless::click(*window, left + 20, top + 20);
    settle();
    window->repaint();
    settle();
    // Joining the whole array also proves the count: a paint for each rectangle would leave two
    // entries separated by a semicolon.
    EXPECT_EQ(scriptValue(tab, "regions.join(';')"),
              std::to_string(int(canvas->innerWidth())) + " " + std::to_string(int(canvas->innerHeight())) +
                  " 2 1 11 7");
}

TEST_F(FileEditorsInTheWindow, TheEditorsHandlesConvertTheirArgumentsAndNameTheirErrors) {
    std::string path = open("calls.demo", "x");
    Ref<RiDir::Forms::FileEditorTab> tab = tabOf(path);
    ASSERT_TRUE(tab);
    window->repaint();
    settle();
    struct Case {
        const char* call;
        std::string result;
    };
    const std::string lacks = "extension 'demo' lacks permission 'system.write'";
    // The rows run in order on one file and one runtime, so earlier ones affect later ones. Bytes
    // wrap at 256 and drop fractions: 256 gives 0, -1 gives 255, 3.9 gives 3 and 'x' gives 0.
    // Pixels wrap at 32 bits, so 4294967297 gives 1; the fourth pixel is still 0 because the row
    // that fills with 7 comes later. Of its 40 values, 32 fit and the rest are dropped.
    const Case cases[] = {
        {"dovra.editor.path", path},
        {"dovra.editor.projectRoot", workspace()},
        {"Object.keys(dovra.editor).join(',')", "path,projectRoot"},
        {"dovra.editor.path = 'elsewhere'; return dovra.editor.path", path},
        {"dovra.editor.writeFileBytes([256, -1, 3.9, 'x']); return dovra.editor.readFileBytes().join(',')", "0,255,3,0"},
        {"dovra.editor.writeFileBytes('x')", "dovra.editor.writeFileBytes: argument must be an array"},
        {"dovra.editor.writeFileBytes()", "dovra.editor.writeFileBytes: missing array argument"},
        {"dovra.editor.writeFileText()", "dovra.editor.writeFileText: missing string argument"},
        {"dovra.editor.writeFileText('caf\u00e9'); return dovra.editor.readFileText() == 'caf\u00e9'", "true"},
        {"dovra.editor.saveAs('a')", "dovra.editor.saveAs: needs (newPath, content)"},
        {"dovra.editor.saveAs('copy.demo', 'text')", lacks},
        {"dovra.editor.canvas()", "dovra.editor.canvas: missing id argument"},
        {"dovra.editor.pixelBuffer()", "dovra.editor.pixelBuffer: missing id argument"},
        {"dovra.editor.canvas('none')", "null"},
        {"dovra.editor.pixelBuffer('canvas')", "null"},
        {"dovra.editor.nothing()", "dovra.editor has no method 'nothing'"},
        {"[pixels.width, pixels.height, pixels.getPixels().length].join(',')", "8,4,32"},
        {"pixels.setPixels([-1, 1.9, 4294967297]); return pixels.getPixels().slice(0, 4).join(',')", "4294967295,1,1,0"},
        {"var a = []; for (var i = 0; i < 40; i++) a.push(7); pixels.setPixels(a); "
         "return pixels.getPixels().filter(function (p) { return p == 7; }).length",
         "32"},
        {"pixels.setPixels('x')", "canvas.setPixels: argument must be an array"},
        {"pixels.setPixels()", "pixelBuffer.setPixels: missing pixels arg"},
        {"pixels.setColor()", "pixelBuffer.setColor: missing color arg"},
        {"pixels.setColor(-1); pixels.width = 99; return [pixels.color, pixels.width].join(',')", "4294967295,8"},
        {"pixels.clear()", "pixelBuffer has no method 'clear'"},
        {"[canvas.width, canvas.height, typeof canvas.onPaint].join(',')", "64,40,undefined"},
        {"canvas.repaint()", "canvas has no method 'repaint'"},
        {"canvas.flushRect(1, 2, 3)", "undefined"},
        {"[lastGraphics.fillRect(0, 0, 5, 5), lastGraphics.misspelled()].join(',')", ","},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // A row without "return" is a single expression; adding it to an empty string turns null
        // and undefined into comparable words. A row with several statements has to bring its own
        // return.
        std::string body = std::string(c.call).find("return") == std::string::npos
                               ? "return '' + (" + std::string(c.call) + ");"
                               : std::string(c.call);
        // A thrown error's message becomes the result, so errors and values are compared in the
        // same way.
        std::string probe = "(function () { try { " + body + " } catch (e) { return e.message; } })()";
        std::string got = scriptValue(tab, probe.c_str());
        // Only as many characters as the row gives are compared, so a row may state just the
        // beginning of a long message.
        EXPECT_EQ(got.substr(0, c.result.size()), c.result);
    }
}

TEST_F(FileEditorsInTheWindow, BitmapsAreCheckedBeforeTheyAreMadeAndRegionsAreDrawnWhereThePaintPutsThem) {
    // A 32 by 32 picture, red but for a blue pixel at (16, 16).
    Ref<Vx::Imaging::Image> picture = Vx::Imaging::Image::createARGB(32, 32);
    for (uint16_t y = 0; y < 32; y++)
        for (uint16_t x = 0; x < 32; x++) picture->setPixelColor(x, y, 0xFFFF0000u);
    // The one blue pixel is the first pixel of any region that starts at (16, 16). A loader that
    // ignored the offset would deliver red instead.
    picture->setPixelColor(16, 16, 0xFF0000FFu);
    fs::create_directories("extensions/demo/sprites");
    Vx::Imaging::Png::PngWriter::write(picture, VX_STR("extensions/demo/sprites/a.png"));
    std::string path = open("bits.demo", "");
    Ref<RiDir::Forms::FileEditorTab> tab = tabOf(path);
    ASSERT_TRUE(tab);
    struct Case {
        const char* call;
        std::string result;
    };
    const std::string region = "dovra.editor.loadBitmapRegion: ";
    // The bounds are tested at their edges: 16 + 16 = 32 just fits the picture, 17 + 16 = 33 does
    // not. 4000 by 4000 has sides that are accepted one by one but 16000000 pixels in all, which
    // is refused. Paths are relative to the extension's folder, and '..' is refused wherever it
    // stands. On a loaded region an unknown method yields undefined, while on a created bitmap it
    // raises.
    const Case cases[] = {
        {"dovra.editor.createBitmap(0, 10)", "dovra.editor.createBitmap: width / height must be positive"},
        {"dovra.editor.createBitmap(65536, 10)", "dovra.editor.createBitmap: width / height must be positive"},
        {"dovra.editor.createBitmap(4000, 4000)", "dovra.editor.createBitmap: bitmap too large"},
        {"dovra.editor.createBitmap(5)", "dovra.editor.createBitmap: missing width / height args"},
        {"var b = dovra.editor.createBitmap('64', '32'); return [b.width, b.height].join(',')", "64,32"},
        {"var b = dovra.editor.createBitmap(4, 4); b.fillRect(0, 0, 2, 2); return b.nothing()",
         "bitmap has no method 'nothing'"},
        {"dovra.editor.loadBitmapRegion('/tmp/a.png', 0, 0, 1, 1)", region + "refusing absolute path '/tmp/a.png'"},
        {"dovra.editor.loadBitmapRegion('Work:a.png', 0, 0, 1, 1)", region + "refusing absolute path 'Work:a.png'"},
        {"dovra.editor.loadBitmapRegion('sprites/../a.png', 0, 0, 1, 1)", region + "refusing '..' path"},
        {"dovra.editor.loadBitmapRegion('sprites/none.png', 0, 0, 1, 1)", region + "not found: extensions/demo/sprites"},
        {"dovra.editor.loadBitmapRegion('sprites/a.png', 0, 0, 0, 1)", region + "width / height must be positive"},
        {"dovra.editor.loadBitmapRegion('sprites/a.png', 17, 16, 16, 16)", region + "region out of bounds"},
        {"dovra.editor.loadBitmapRegion('sprites/a.png', -1, 0, 4, 4)", region + "region out of bounds"},
        {"var r = dovra.editor.loadBitmapRegion('sprites/a.png', 16, 16, 16, 16); "
         "return [r.width, r.height, r.fillRect(0, 0, 1, 1), r.nothing()].join(',')",
         "16,16,,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        std::string body = std::string(c.call).find("return") == std::string::npos
                               ? "return '' + (" + std::string(c.call) + ");"
                               : std::string(c.call);
        std::string got = scriptValue(tab, ("(function () { try { " + body + " } catch (e) { return e.message; } })()").c_str());
        EXPECT_EQ(got.substr(0, c.result.size()), c.result);
    }

    // The paint draws the region's blue corner pixel scaled to 8 by 8 and records what bad
    // blits raise.
    scriptValue(tab, "var errors = [];");
    // `errors` is emptied at the start of each paint, so repeated paints do not pile up messages.
    // Each bad blit has its own try, which lets the good one at the end still draw. A plain object
    // and a handle of another kind are told apart by their messages.
    scriptValue(tab, R"((function () {
        var blue = dovra.editor.loadBitmapRegion('sprites/a.png', 16, 16, 1, 1);
        canvas.onPaint = function (g) {
          errors = [];
          var bad = [[{}, 0, 0, 1, 1], [pixels, 0, 0, 1, 1]];
          for (var i = 0; i < bad.length; i++) {
            try { g.drawBitmap(bad[i][0], bad[i][1], bad[i][2], bad[i][3], bad[i][4]); } catch (e) { errors.push(e.message); }
          }
          try { g.drawBitmap(blue, 0, 0, 1); } catch (e) { errors.push(e.message); }
          g.drawBitmap(blue, 20, 10, 8, 8);
        };
        canvas.flush();
      })())");
    window->requestFullRepaint();
    window->repaint();
    settle();
    Ref<RiDir::Forms::JsCanvas> canvas = tab->form->getJsCanvas(VX_STR("canvas"));
    Ref<Vx::Uix::Rectangle> r = canvas->computeWindowRect();
    int left = int(window->contentLeft() + r->x), top = int(window->contentTop() + r->y);
    // The single blue pixel is stretched over columns 20 to 27 and rows 10 to 17. (24, 14) lies in
    // the middle of that square and (29, 14) to the right of it.
    EXPECT_EQ(Headless::pixel(*window, left + 24, top + 14) & 0xFFFFFFu, 0x0000FFu);
    EXPECT_NE(Headless::pixel(*window, left + 29, top + 14) & 0xFFFFFFu, 0x0000FFu);
    EXPECT_EQ(scriptValue(tab, "errors.join('|')"),
              "graphics.drawBitmap: first arg must be a bitmap handle|"
              "graphics.drawBitmap: bitmap handle is null / wrong type|graphics.drawBitmap: expected (bitmap, x, y, w, h)");
}

TEST_F(FileEditorsInTheWindow, AButtonsClicksCallTheNewestHandlersOnClick) {
    std::string path = open("buttons.demo", "");
    Ref<RiDir::Forms::FileEditorTab> tab = tabOf(path);
    ASSERT_TRUE(tab);
    auto* go = dynamic_cast<Vx::Uix::Button*>(tab->form->getButton(VX_STR("go")).get());
    auto* pic = dynamic_cast<Vx::Uix::ImageButton*>(tab->form->getButton(VX_STR("pic")).get());
    ASSERT_TRUE(go && pic);
    // Two handles are taken for the same button, and the later one replaces the earlier as the
    // receiver of clicks. setText(5) turns the number into text, and the call without an argument
    // leaves that text alone.
    scriptValue(tab, "var clicks = []; var old = dovra.editor.button('go'); old.onClick = function () { clicks.push('old'); };"
                     "var go = dovra.editor.button('go'); go.onClick = function () { clicks.push(typeof this); };"
                     "var pic = dovra.editor.button('pic'); go.setText(5); go.setText();");
    click(Ref<Vx::Uix::View>(go));
    EXPECT_EQ(scriptValue(tab, "clicks.join(',')"), "undefined") << "only the newest handle hears, with this undefined";
    EXPECT_EQ(go->text->toStdString(), "5");
    // The handler records its 't' before it throws, so two entries after two clicks show that the
    // first error did not unhook it.
    scriptValue(tab, "go.onClick = function () { clicks.push('t'); throw new Error('bad'); }");
    click(Ref<Vx::Uix::View>(go));
    click(Ref<Vx::Uix::View>(go));
    EXPECT_EQ(scriptValue(tab, "clicks.join(',')"), "undefined,t,t") << "a throwing handler is called again";
    // A value that is not a function silences the button: the count stays at the three entries
    // made so far, and the click raises nothing.
    scriptValue(tab, "go.onClick = 'x'");
    click(Ref<Vx::Uix::View>(go));
    EXPECT_EQ(scriptValue(tab, "clicks.length"), "3");

    struct Case {
        const char* call;
        std::string result;
    };
    // The kind of button is checked before the arguments: go.setImage() complains about its
    // target, while pic.setImage() gets as far as the missing argument. A drawing bitmap is not
    // accepted as an image, and onClick cannot be read back even though it was assigned.
    const Case cases[] = {
        {"go.setTintColor()", "button.setTintColor: target is a <Button>, not <ImageButton>"},
        {"go.setImage()", "button.setImage: target is a <Button>, not <ImageButton>"},
        {"go.clearTint()", "button.clearTint: target is a <Button>, not <ImageButton>"},
        {"pic.setImage()", "button.setImage: missing image-handle argument"},
        {"pic.setImage(dovra.editor.createBitmap(2, 2))", "button.setImage: argument is not an image handle"},
        {"pic.setTintColor()", "button.setTintColor: missing color argument"},
        {"go.setBackgroundPen()", "button.setBackgroundPen: missing pen argument"},
        {"go.setHoverBackgroundPen()", "button.setHoverBackgroundPen: missing pen argument"},
        {"go.press()", "button has no method 'press'"},
        {"dovra.editor.button()", "dovra.editor.button: missing id argument"},
        {"dovra.editor.button('nope')", "null"},
        {"typeof go.onClick", "undefined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        std::string got =
            scriptValue(tab, (std::string("(function () { try { return '' + (") + c.call + "); } catch (e) { return e.message; } })()").c_str());
        // Here the whole text must match, unlike the prefix checks used for the editor's other
        // handles.
        EXPECT_EQ(got, c.result);
    }
    // Pens are cut to one byte: 300 - 256 = 44, and 256 becomes 0. Hover pen 256 still turns the
    // hover fill on and -1 turns it off, so the sign is looked at before the cut. As a tint, -1 is
    // kept as the full 32 bits, opaque white.
    scriptValue(tab, "go.setBackgroundPen(300); go.setHoverBackgroundPen(256); pic.setHoverBackgroundPen(-1); pic.setTintColor(-1)");
    EXPECT_EQ(go->backgroundPen, 44);
    EXPECT_TRUE(go->hoverFill);
    EXPECT_EQ(go->hoverBackgroundPen, 0);
    EXPECT_FALSE(pic->hoverFill);
    EXPECT_TRUE(pic->tinted);
    EXPECT_EQ(pic->tintColor, 0xFFFFFFFFu);
}

TEST_F(FileEditorsInTheWindow, SaveAsWithTheGrantWritesTheNewFileAndMovesTheTabThere) {
    // SetUp loaded the grants before this file existed, so they have to be reloaded after writing
    // it; otherwise saveAs would be refused for lack of the permission.
    fs::create_directories("config");
    std::ofstream("config/extension-grants.json") << R"({"demo":["system.write"]})";
    RiDir::Modules::Extensions::ExtensionGrants::reload();
    std::string path = open("first.demo", "1");
    Ref<RiDir::Forms::FileEditorTab> tab = tabOf(path);
    ASSERT_TRUE(tab);
    EXPECT_EQ(scriptValue(tab, "'' + dovra.editor.saveAs('second.demo', 'caf\u00e9')"), "undefined");
    settle();
    std::string second = workspace() + "/second.demo";
    // The two bytes C3 A9 are the UTF-8 form of the accented letter, so the text given by the
    // script is stored as UTF-8.
    EXPECT_EQ(slurp(second), "caf\xc3\xa9");
    EXPECT_EQ(slurp(path), "1");
    // The tab has moved rather than been doubled: the old path has no tab any more, the old file
    // keeps its content, and the tab must now be looked up under the new path.
    EXPECT_LT(ctx->tabBar->indexOf(str(path)), 0);
    ASSERT_TRUE(tabOf(second));
    EXPECT_EQ(ctx->tabBar->getActiveId()->toStdString(), second);
    // A folder stands where the copy would go: the script hears why.
    fs::create_directories(workspace() + "/third.demo/inside");
    EXPECT_EQ(scriptValue(tabOf(second), "(function () { try { dovra.editor.saveAs('third.demo', 'x'); return 'saved'; } "
                                         "catch (e) { return e.message; } })()")
                  .rfind("[saveAs] write failed: ", 0),
              0u);
    // A link under the new name makes no file where it leads: not to nothing, not out of the
    // workspace.
    const std::string outside = folder->path() + "/outside";
    fs::create_directories(outside);
    std::ofstream(outside + "/kept.txt") << "kept";
    fs::create_symlink(outside + "/made.txt", workspace() + "/fourth.demo");
    fs::create_symlink(outside + "/kept.txt", workspace() + "/fifth.demo");
    // Refused before anything is made there, not even the writer's temporary file.
    VxTest::FolderWatch watch(outside);
    ASSERT_TRUE(watch.watching());
    // The first link leads to nothing and the second to a real file outside the workspace, and
    // both must be refused. The "it " closing the prefix begins the reason, which describes what
    // was found under the name.
    for (const char* name : {"fourth.demo", "fifth.demo"})
        EXPECT_EQ(scriptValue(tabOf(second), (std::string("(function () { try { dovra.editor.saveAs('") + name +
                                              "', 'x'); return 'saved'; } catch (e) { return e.message; } })()")
                                                 .c_str())
                      .rfind("[saveAs] write failed: it ", 0),
                  0u)
            << name;
    EXPECT_FALSE(fs::exists(outside + "/made.txt"));
    EXPECT_EQ(watch.made(), std::vector<std::string>{}) << "made outside the workspace";
    EXPECT_EQ(slurp(outside + "/kept.txt"), "kept");
    // A named pipe under the new name is refused with what it is, and nothing waits on it.
    VxTest::PipeWatchdog pipe(workspace() + "/sixth.demo");
    ASSERT_TRUE(pipe.made());
    std::string said;
    pipe.run([&] {
        said = scriptValue(tabOf(second), "(function () { try { dovra.editor.saveAs('sixth.demo', 'x'); return 'saved'; } "
                                          "catch (e) { return e.message; } })()");
    });
    EXPECT_FALSE(pipe.waited) << "Save As waited on the pipe";
    EXPECT_EQ(pipe.received, "");
    EXPECT_NE(said.find("it is a named pipe, not a regular file"), std::string::npos) << said;
    // A save that writes a temporary file and renames it would not wait on the pipe but would
    // replace it with a regular file. This check catches that case.
    EXPECT_TRUE(pipe.stillAPipe());
}

}  // namespace
}  // namespace FileEditorsTest
