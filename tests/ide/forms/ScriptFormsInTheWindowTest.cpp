// Forms that extension scripts open, as a user meets them in the IDE's window with the real
// menu strip: an Extensions-menu script opens its form with dovra.form.open and ends; the
// form's buttons then call the script's handlers in the runtime the form kept, with the form's
// values and its handle; a handler that throws is reported and the form goes on; the handle
// closes the form. The form's image handle shows a picture from the extension's folder and
// from a test server (the staged download gone afterwards), and refuses what the extension was
// not granted and pictures too large to make.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "foundation/imaging/Image.h"
#include "foundation/imaging/PngWriter.h"
#include "ide/apps/AppPanel.h"
#include "ide/cli/CliApp.h"
#include "ide/dialogs/ModalDialog.h"
#include "ide/extensions/ExtensionCatalog.h"
#include "ide/extensions/ExtensionGrants.h"
#include "ide/extensions/ExtensionPermissionChecker.h"
#include "javascript/ast/JsAstNode.h"
#include "javascript/engine/JsRuntime.h"
#include "tests/ide/forms/FormViewSearch.h"
#include "tests/ide/search/IdeWindowFixture.h"
#include "tests/support/net/TestServer.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/DropDown.h"
#include "toolkit/controls/ImageView.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/ScrollView.h"
#include "toolkit/text/Label.h"
#include "toolkit/menu/MenuPopup.h"
#include "toolkit/text/TextField.h"
#include "toolkit/window/Menu.h"
#include "toolkit/window/MenuItem.h"
#include "toolkit/window/MenuStrip.h"

namespace ScriptFormsTest {
namespace {

using Vx::Ref;
using Vx::Lang::String;
namespace Headless = VxTest::Headless;
namespace fs = std::filesystem;
namespace Extensions = RiDir::Modules::Extensions;

Ref<String> str(const std::string& s) { return String::fromUtf8(s); }

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A PNG of one colour, as its bytes.
std::string pngOf(int width, int height, uint32_t argb, const std::string& scratch) {
    Ref<Vx::Imaging::Image> image = Vx::Imaging::Image::createARGB(uint16_t(width), uint16_t(height));
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) image->setPixelColor(uint16_t(x), uint16_t(y), argb);
    Vx::Imaging::Png::PngWriter::write(image, str(scratch));
    return slurp(scratch);
}

uint32_t crc32Of(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string bigEndian(uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string chunk(const std::string& type, const std::string& data) {
    return bigEndian(uint32_t(data.size())) + type + data + bigEndian(crc32Of(type + data));
}

// The head of a PNG that claims to be 9000 by 9000 pixels, with no pixels after it.
std::string hugePngHead() {
    std::string ihdr = bigEndian(9000) + bigEndian(9000) + std::string{8, 6, 0, 0, 0};
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", "") + chunk("IEND", "");
}

// $TMPDIR pointed at a folder of the test's for as long as it lives.
class TempFolder {
public:
    explicit TempFolder(const std::string& path) {
        if (const char* old = std::getenv("TMPDIR")) kept_ = old;
        setenv("TMPDIR", path.c_str(), 1);
    }
    ~TempFolder() {
        if (kept_)
            setenv("TMPDIR", kept_->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

private:
    std::optional<std::string> kept_;
};

class ScriptFormsInTheWindow : public SearchTest::IdeWindowFixture {
protected:
    void SetUp() override {
        IdeWindowFixture::SetUp();
        Extensions::ExtensionPermissionChecker::setCatalog(ctx->extensionCatalog);
        openWorkspace();
        // The parser's shared nodes, made at its first use, so that the count of live trees
        // before a script runs is the one after its runtime has gone.
        Vx::make<Vx::Js::JsRuntime>()->run(str("(function (a) {})"));
    }

    void TearDown() override {
        if (Program::workspaceTerminal) Program::workspaceTerminal->killRunningChild();
        Extensions::ExtensionPermissionChecker::setCatalog(nullptr);
        Extensions::ExtensionGrants::reload();
        IdeWindowFixture::TearDown();
    }

    // The installed extension "forms" with one menu item running main.js; it asks for and is
    // granted `permissions` (a JSON array of keys).
    void install(const std::string& script, const std::string& permissions = "[]") {
        fs::create_directories("extensions/forms");
        fs::create_directories("config");
        std::ofstream("extensions/forms/extension.json")
            << R"({"name":"Forms","localName":"forms","permissions":)" + permissions +
                   R"(,"menuItems":[{"name":"Open","script":"main.js"}]})";
        std::ofstream("extensions/forms/.installed") << "1.0.0";
        std::ofstream("extensions/forms/main.js") << script;
        std::ofstream("config/extension-grants.json") << R"({"forms":)" + permissions + "}";
        Extensions::ExtensionGrants::reload();
        // A fresh catalog: the menu's rebuild keeps the records it already has.
        ctx->extensionCatalog = Vx::make<Extensions::ExtensionCatalog>();
        Extensions::ExtensionPermissionChecker::setCatalog(ctx->extensionCatalog);
        Program::rebuildExtensionsMenu(ctx);
        settle();
    }
    void writeInExtension(const std::string& name, const std::string& bytes) {
        fs::create_directories(fs::path("extensions/forms/" + name).parent_path());
        std::ofstream("extensions/forms/" + name, std::ios::binary) << bytes;
    }

    // Extensions > Forms > Open, clicked through the bar; answers what the script printed.
    std::string runFromMenu() {
        testing::internal::CaptureStdout();
        pick();
        return testing::internal::GetCapturedStdout();
    }
    void pick() {
        settle();
        const auto& menus = ctx->menuStrip->menus;
        int32_t menu = -1;
        for (int32_t m = 0; m < menus->getSize(); m++)
            if (menus->get(m)->title->toStdString() == "Extensions") menu = m;
        ASSERT_GE(menu, 0);
        int32_t row = -1;
        const auto& items = menus->get(menu)->items;
        for (int32_t i = 0; i < items->getSize(); i++)
            if (items->get(i)->title && items->get(i)->title->toStdString() == "Forms") row = i;
        ASSERT_GE(row, 0);
        Headless::click(*window, int(bar->titleX(menu) + bar->titleWidth(menu) / 2), int(bar->getReservedHeight() / 2));
        Ref<Vx::Uix::MenuPopup> popup = bar->getOpenPopups().at(0);
        Headless::click(*window, int(popup->x + popup->width / 2),
                        int(window->contentTop() + popup->y + popup->rowTop(row) + popup->rowHeight(row) / 2));
        settle();
        ASSERT_GE(bar->getOpenPopups().size(), 2u);
        popup = bar->getOpenPopups().at(1);
        Headless::click(*window, int(popup->x + popup->width / 2),
                        int(window->contentTop() + popup->y + popup->rowTop(0) + popup->rowHeight(0) / 2));
        settle();
        window->layout();
    }

    // A click on the button of that text in the form's panel; answers what the handler printed.
    std::string press(const Ref<Vx::Uix::View>& form, const std::string& text) {
        Vx::Uix::Button* button = find<Vx::Uix::Button>(form, text);
        EXPECT_TRUE(button) << text;
        if (!button) return "";
        testing::internal::CaptureStdout();
        click(Ref<Vx::Uix::View>(button));
        return testing::internal::GetCapturedStdout();
    }

    Ref<Vx::Uix::View> lastIn(const Ref<Vx::Uix::VStack>& slot) {
        const auto& children = slot->getChildren();
        return children->isEmpty() ? nullptr : children->getLast();
    }

    template <typename T>
    T* find(const Ref<Vx::Uix::View>& view, const std::string& text = "") {
        return FormsTest::findInForm<T>(view, text);
    }
};

constexpr const char* greeterForm = R"(<Form title="Greeter">
  <TextField id="who" default="${name} ${n}"/>
  <DropDown id="tone" options="calm,loud"/>
  <Button text="Greet" onClick="greet"/>
  <Button text="Boom" onClick="boom"/>
  <Button text="Label" onClick="label"/>
  <Button text="Done" onClick="done"/>
</Form>)";

// The script ends once the form is open; the handlers run later, in the same runtime.
constexpr const char* greeterScript = R"(
var greetings = 0;
dovra.form.open({source: 'form.xml', data: {name: 'Ada', n: 3}, placement: 'rightSidebar', width: 320,
  handlers: {
    greet: function (values, form) {
      greetings++;
      console.log('greet ' + greetings + ' ' + JSON.stringify(values) + ' ' + (this === undefined));
      console.log('set ' + form.setValue('who', 42) + ' ' + form.setValue('nothing', 'x') + ' ' + form.setValue('who'));
      console.log('now ' + JSON.stringify(form.getValues()));
      console.log('options ' + form.setOptions('tone', 'soft,loud') + ' ' + form.setOptions('who', 'a') + ' ' +
                  form.getValues().tone);
      console.log('members ' + form.close + ' ' + form.reloadList('none') + ' ' + form.navigate());
      try { form.explode(); } catch (e) { console.log(e.message); }
    },
    boom: function () { throw new Error('bad'); },
    label: 'not a function',
    done: function (values, form) { form.close(); console.log('closed'); }
  }});
console.log('opened ' + greetings);
)";

TEST_F(ScriptFormsInTheWindow, AFormsButtonsCallTheScriptsHandlersLongAfterTheScriptEnded) {
    install(greeterScript);
    writeInExtension("form.xml", greeterForm);
    const int64_t treesBefore = Vx::Js::JsAstNode::liveCount();
    EXPECT_EQ(runFromMenu(), "opened 0\n");
    // The open form keeps the script's runtime, and with it its functions.
    EXPECT_GT(Vx::Js::JsAstNode::liveCount(), treesBefore);
    auto* panel = dynamic_cast<RiDir::AppPanel*>(lastIn(ctx->rightSlot).get());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->title->toStdString(), "Greeter");
    EXPECT_EQ(panel->preferredSize, 320);
    Ref<Vx::Uix::View> form(panel);

    auto* field = find<Vx::Uix::TextField>(form);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->getText()->toStdString(), "Ada 3");
    click(Ref<Vx::Uix::View>(field));
    type("!");
    EXPECT_EQ(press(form, "Greet"),
              "greet 1 {\"who\":\"Ada 3!\",\"tone\":\"calm\"} true\n"
              "set true false false\n"
              "now {\"who\":\"42\",\"tone\":\"calm\"}\n"
              "options true false soft\n"
              "members undefined false undefined\n"
              "form has no method 'explode'\n");
    EXPECT_EQ(field->getText()->toStdString(), "42");

    // A handler that throws is reported; one that is no function is not there; the form goes on.
    EXPECT_EQ(press(form, "Boom"), "dovra.form: handler 'boom' threw: bad\n");
    EXPECT_EQ(press(form, "Label"), "");
    EXPECT_EQ(press(form, "Greet").substr(0, 8), "greet 2 ");

    EXPECT_EQ(press(form, "Done"), "closed\n");
    EXPECT_FALSE(lastIn(ctx->rightSlot));
    // Closed, the form lets go of the runtime; nothing it made is left.
    form = nullptr;
    settle();
    EXPECT_EQ(Vx::Js::JsAstNode::liveCount(), treesBefore);
}

// A form window's close box, and Escape as for every dialog window, asks the script's "close"
// handler, which closes the window through its handle when it is ready to.
TEST_F(ScriptFormsInTheWindow, AWindowFormsCloseBoxAsksTheScriptWhichClosesItThroughItsHandle) {
    install(R"(
      var asked = 0;
      dovra.form.open({source: 'win.xml', placement: 'window', width: 400.7, height: '300', handlers: {
        close: function (values, form) { asked++; console.log('asked ' + asked + ' ' + values.note); if (asked == 2) form.close(); }
      }});
    )");
    writeInExtension("win.xml", R"(<Form title="Notes"><TextField id="note" default="draft"/></Form>)");
    int32_t layers = pane->getChildren()->getSize();
    const int64_t treesBefore = Vx::Js::JsAstNode::liveCount();
    ASSERT_EQ(runFromMenu(), "");
    ASSERT_EQ(pane->getChildren()->getSize(), layers + 1);
    auto* dialog = dynamic_cast<RiDir::ModalDialog*>(pane->getChildren()->getLast().get());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->preferredWidth, 400);
    EXPECT_LE(dialog->preferredHeight, 0);
    auto* title = find<Vx::Uix::Label>(Ref<Vx::Uix::View>(dialog), "Notes");
    ASSERT_TRUE(title);
    Ref<Vx::Uix::View> closeBox = dynamic_cast<Vx::Uix::ViewGroup*>(title->parentView)->getChildren()->getLast();
    testing::internal::CaptureStdout();
    key(SDLK_ESCAPE);
    EXPECT_EQ(pane->getChildren()->getSize(), layers + 1);
    click(closeBox);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "asked 1 draft\nasked 2 draft\n");
    EXPECT_EQ(pane->getChildren()->getSize(), layers);
    closeBox = nullptr;
    settle();
    EXPECT_EQ(Vx::Js::JsAstNode::liveCount(), treesBefore);
}

TEST_F(ScriptFormsInTheWindow, OpenRefusesBadConfigsAndFormsOutsideTheExtensionBeforeShowingAnything) {
    std::ofstream("outside.xml") << "<Form title=\"Out\"/>";
    const std::string probe = R"(
      var calls = [function () { dovra.form.open() }, function () { dovra.form.open('form.xml') },
                   function () { dovra.form.open(null) }, function () { dovra.form.open({}) },
                   function () { dovra.form.open({source: ''}) }, function () { dovra.form.open({source: 'nope.xml'}) },
                   function () { dovra.form.open({source: '../../outside.xml'}) },
                   function () { dovra.form.shut() }];
      for (var i = 0; i < calls.length; i++) {
        try { calls[i](); console.log('opened'); } catch (e) { console.log(e.message); }
      }
    )";
    install(probe);
    EXPECT_EQ(runFromMenu(),
              "dovra.form.open: missing config object\n"
              "dovra.form.open: config must be an object\n"
              "dovra.form.open: config must be an object\n"
              "dovra.form.open: missing source\n"
              "dovra.form.open: missing source\n"
              "dovra.form.open: file not found: extensions/forms/nope.xml\n"
              "extension 'forms' lacks permission 'system.read'. Add it to the catalog entry's `permissions` array.\n"
              "dovra.form has no method 'shut'\n");
    EXPECT_TRUE(ctx->leftSlot->getChildren()->isEmpty());

    // With the grant, a form from elsewhere on disk opens.
    install("dovra.form.open({source: '../../outside.xml'}); console.log('opened')", R"(["system.read"])");
    EXPECT_EQ(runFromMenu(), "opened\n");
    auto* panel = dynamic_cast<RiDir::AppPanel*>(lastIn(ctx->leftSlot).get());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->title->toStdString(), "Out");
}

// The form's image handle: a picture from the extension's folder, from the test server, and
// the refusals. Each step is a button whose handler prints what the view then holds.
TEST_F(ScriptFormsInTheWindow, TheImageHandleShowsFilesAndDownloadsAndRefusesWhatIsNotGranted) {
    std::string png = pngOf(4, 3, 0xFF00FF00u, folder->path() + "/green.png");
    VxTest::TestServer server([&](const std::string& request) {
        if (VxTest::requestLine(request).find("/missing.png") != std::string::npos)
            return VxTest::httpReply(404, "gone", "text/plain");
        return VxTest::httpReply(200, png, "image/png");
    });
    std::string staging = folder->path() + "/staging";
    fs::create_directories(staging);
    TempFolder tmp(staging);

    writeInExtension("pics/red.png", pngOf(2, 2, 0xFFFF0000u, folder->path() + "/red.png"));
    writeInExtension("pics/huge.png", hugePngHead());
    std::ofstream("elsewhere.png", std::ios::binary) << png;
    writeInExtension("form.xml", R"(<Form title="Pictures"><Image id="pic" width="32" height="32"/>
        <Button text="Go" onClick="go"/></Form>)");
    std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    std::string script = R"(
      function show(form, source) {
        try { form.image('pic').setImage(source); } catch (e) { console.log('refused ' + e.message); }
      }
      dovra.form.open({source: 'form.xml', handlers: {go: function (values, form) {
        var step = dovra.fs.read('step.txt');
        if (step == 'local') show(form, 'pics/red.png');
        if (step == 'remote') show(form, ')" + base + R"(/green.png?token=secret');
        if (step == 'missing') show(form, ')" + base + R"(/missing.png');
        if (step == 'huge') show(form, 'pics/huge.png');
        if (step == 'outside') show(form, '../../elsewhere.png');
        if (step == 'clear') { form.image('pic').clear(); form.image('nothing').setImage('pics/red.png'); form.image().clear(); }
        if (step == 'odd') { try { form.image('pic').rotate() } catch (e) { console.log(e.message) } }
      }}});
    )";
    auto go = [&](const std::string& step) {
        writeInExtension("step.txt", step);
        return press(lastIn(ctx->leftSlot), "Go");
    };
    auto shown = [&]() -> std::string {
        auto* view = find<Vx::Uix::ImageView>(lastIn(ctx->leftSlot));
        if (!view || !view->getImage()) return "none";
        Ref<Vx::Imaging::Image> image = view->getImage();
        char text[64];
        std::snprintf(text, sizeof text, "%dx%d %08X", image->getWidth(), image->getHeight(),
                      image->getPixelColor(0, 0));
        return text;
    };

    // Without "internet" only the extension's own files are shown.
    install(script);
    ASSERT_EQ(runFromMenu(), "");
    EXPECT_EQ(go("local"), "");
    EXPECT_EQ(shown(), "2x2 FFFF0000");
    EXPECT_EQ(go("remote"), "refused extension 'forms' lacks permission 'internet'. Add it to the catalog entry's "
                            "`permissions` array.\n");
    EXPECT_EQ(go("outside"), "refused extension 'forms' lacks permission 'system.read'. Add it to the catalog "
                             "entry's `permissions` array.\n");
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(go("huge"), "form.image.setImage: decode failed: Image has too many pixels\n");
    EXPECT_EQ(shown(), "2x2 FFFF0000");

    install(script, R"(["internet","system.read"])");
    ASSERT_EQ(runFromMenu(), "");
    std::string out = go("remote");
    EXPECT_EQ(shown(), "4x3 FF00FF00");
    EXPECT_EQ(out.substr(0, out.find("staging ") + 8), "[form.image] GET " + base + "/green.png\n[form.image] HTTP 200 bytes=" +
                                                            std::to_string(png.size()) + "\n[form.image] staging ");
    EXPECT_NE(out.find("staging " + staging + "/vx_img_"), std::string::npos) << out;
    EXPECT_NE(out.find("[form.image] decoded ok: 4x3\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("secret"), std::string::npos) << out;
    EXPECT_EQ(VxTest::requestHeader(server.requests().at(0), "Accept"), "image/png,image/*;q=0.8,*/*;q=0.5");
    EXPECT_EQ(VxTest::requestHeader(server.requests().at(0), "User-Agent").substr(0, 29), "OstrelDovra-Extensions/1.0 (+");
    EXPECT_TRUE(fs::is_empty(staging));
    EXPECT_EQ(go("missing"), "[form.image] GET " + base + "/missing.png\n[form.image] HTTP 404 bytes=4\n");
    EXPECT_EQ(shown(), "4x3 FF00FF00");
    EXPECT_EQ(go("outside"), "");
    EXPECT_EQ(go("clear"), "");
    EXPECT_EQ(shown(), "1x1 00000000");
    EXPECT_EQ(go("odd"), "form.image handle has no method 'rotate'\n");
    EXPECT_TRUE(fs::is_empty(staging));
}

// A list's file is the extension's own inside its folder; outside it, the form reads the file
// only with "system.read" and adds to it only with "system.write", as the script itself could.
TEST_F(ScriptFormsInTheWindow, AListsFileOutsideTheExtensionNeedsItsGrants) {
    std::ofstream("victim.json") << "[]";
    const std::string script = R"(
      try { dovra.form.open({source: dovra.fs.read('which.txt')}); console.log('opened') } catch (e) { console.log(e.message) }
    )";
    writeInExtension("out.xml", R"(<Form title="Out"><TextField id="a" default="x"/>
      <List id="l" source="../../victim.json"><Row><Label text="${a}"/></Row></List><Button text="Add" appendTo="l"/></Form>)");
    writeInExtension("own.xml", R"(<Form title="Own"><TextField id="a" default="x"/>
      <List id="l" source="own.json"><Row><Label text="${a}"/></Row></List><Button text="Add" appendTo="l"/></Form>)");
    auto lacks = [](const char* key) {
        return std::string("extension 'forms' lacks permission '") + key +
               "'. Add it to the catalog entry's `permissions` array.";
    };
    install(script);
    writeInExtension("which.txt", "out.xml");
    EXPECT_EQ(runFromMenu(), lacks("system.read") + "\n");
    EXPECT_FALSE(lastIn(ctx->leftSlot));
    writeInExtension("which.txt", "own.xml");
    EXPECT_NE(runFromMenu().find("opened\n"), std::string::npos);
    EXPECT_NE(press(lastIn(ctx->leftSlot), "Add").find("wrote ok"), std::string::npos);
    EXPECT_EQ(slurp("extensions/forms/own.json"), R"([{"a":"x"}])");

    install(script, R"(["system.read"])");
    writeInExtension("which.txt", "out.xml");
    EXPECT_NE(runFromMenu().find("opened\n"), std::string::npos);
    EXPECT_NE(press(lastIn(ctx->leftSlot), "Add").find("ListBinding.save: write failed: " + lacks("system.write")),
              std::string::npos);
    EXPECT_EQ(slurp("victim.json"), "[]");

    install(script, R"(["system.read","system.write"])");
    EXPECT_NE(runFromMenu().find("opened\n"), std::string::npos);
    press(lastIn(ctx->leftSlot), "Add");
    EXPECT_EQ(slurp("victim.json"), R"([{"a":"x"}])");
}

}  // namespace
}  // namespace ScriptFormsTest
