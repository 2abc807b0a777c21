// The classes a file-editor script sees (Editor, Graphics, Canvas, Button) at the host's edge,
// without a window: their signatures at their indices, and what their calls do to a form built
// from a document, a recording graphics context and the edited file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/xml/XmlParser.h"
#include "ide/forms/FormBuilder.h"
#include "ide/forms/JsCanvas.h"
#include "ide/script/ButtonWrapper.h"
#include "ide/script/CanvasWrapper.h"
#include "ide/script/EditorWrapper.h"
#include "ide/script/GraphicsWrapper.h"
#include "ide/script/ScriptExtensionHost.h"
#include "script/program/ScriptType.h"
#include "tests/ide/script/HeadlessScriptFixture.h"
#include "tests/support/toolkit/RecordingGraphics.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/ImageButton.h"
#include "toolkit/layers/LayeredPane.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEventType.h"

namespace ScriptHostTest {
namespace {

using Vx::Ref;
using RiDir::Script::ScriptExtensionHost;

// Turns a wrapper's description into text: the class name, then one line per method with its
// index, "static" where it applies, parameter types and return type, as in "  4 static
// canvas(String): Canvas". The index is the position in desc->methods, so inserting or moving a
// method changes the text of those after it.
std::string signatures(Vx::Script::ScriptWrapperClass& hostClass) {
    Ref<Vx::Script::ScriptClassDesc> desc = hostClass.describe();
    std::string out = desc->name->toStdString() + "\n";
    for (size_t i = 0; i < desc->methods.size(); i++) {
        const auto& sig = *desc->methods[i];
        std::string params;
        // The comma goes before a type only once params holds something, so no parameters give
        // "()" and two give "(String, String)".
        for (const auto& type : sig.paramTypes) params += (params.empty() ? "" : ", ") + type->key();
        out += "  " + std::to_string(i) + (sig.isStatic ? " static " : " ") + sig.name->toStdString() + "(" + params +
               "): " + sig.returnType->key() + "\n";
    }
    return out;
}

TEST(EditorClassDescriptions, EveryClassListsItsMethodsAtTheirIndices) {
    // The order of the four calls is the order of the expected text. Only describe() is used here,
    // so an empty editor context and wrappers without a target are enough.
    std::string all = signatures(*Vx::make<RiDir::Script::EditorWrapper>(Vx::make<RiDir::Script::ScriptEditorContext>())) +
                      signatures(*Vx::make<RiDir::Script::GraphicsWrapper>()) +
                      signatures(*Vx::make<RiDir::Script::CanvasWrapper>()) +
                      signatures(*Vx::make<RiDir::Script::ButtonWrapper>());
    // The whole text is compared at once, so a changed order, a lost "static", another type or a
    // method added at the end fails too.
    EXPECT_EQ(all,
              "Editor\n"
              "  0 static readFileText(): String\n"
              "  1 static writeFileText(String): Void\n"
              "  2 static saveAs(String, String): Bool\n"
              "  3 static path(): String\n"
              "  4 static canvas(String): Canvas\n"
              "  5 static button(String): Button\n"
              "  6 static log(String): Void\n"
              "Graphics\n"
              "  0 setForegroundPen(Int): Void\n"
              "  1 setBackgroundPen(Int): Void\n"
              "  2 setForegroundColor(Int): Void\n"
              "  3 setBackgroundColor(Int): Void\n"
              "  4 drawLine(Int, Int, Int, Int): Void\n"
              "  5 fillRect(Int, Int, Int, Int): Void\n"
              "  6 drawString(String, Int, Int): Void\n"
              "Canvas\n"
              "  0 flush(): Void\n"
              "  1 flushRect(Int, Int, Int, Int): Void\n"
              "  2 width(): Int\n"
              "  3 height(): Int\n"
              "Button\n"
              "  0 setBackgroundPen(Int): Void\n"
              "  1 setHoverBackgroundPen(Int): Void\n"
              "  2 setText(String): Void\n");
}

// Two buttons share the id "go" (the first counts), "pic" is an image button, the canvas
// "bare" has no size.
constexpr const char* form = R"(<Form title="T">
  <JsCanvas id="pad" width="20" height="10"/>
  <JsCanvas id="bare"/>
  <Button id="go" text="First"/>
  <Button id="go" text="Second"/>
  <ImageButton id="pic" src="none.png" width="8" height="8"/>
</Form>)";

// Runs a script as a file editor over a form built in memory. SetUp writes the edited file,
// start() builds the form and runs the script, and the tests then look at the views in built and
// at the wrappers in session.
class EditorClasses : public HeadlessScriptFixture {
protected:
    void SetUp() override {
        HeadlessScriptFixture::SetUp();
        write("form.xml", form);
        file = scratch.path() + "/ws/edited.txt";
        // The bytes are "café" in UTF-8, a space, a lone 0xFF that is not valid UTF-8, and a
        // newline: 8 bytes, yet 7 characters for the script. The temporary stream closes at the
        // end of this statement, so the content is on disk before a script reads it.
        std::ofstream(file) << "caf\xc3\xa9 \xff\n";
    }
    void TearDown() override {
        // The session is released before the base fixture is taken down. It is null when the
        // script did not start, or when a test failed before start().
        if (session) session->context->release();
        HeadlessScriptFixture::TearDown();
    }

    // Starts `source` over the form; answers what was printed.
    std::string start(const std::string& source) {
        // The host gets the script as a path, so the text has to be on disk before the run.
        write("editor.vxs", source);
        Vx::Xml::XmlParser parser(str(form));
        auto builder = Vx::make<RiDir::Forms::FormBuilder>();
        auto yes = [](const Ref<Vx::Uix::View>&) { return true; };
        auto named = [](const Ref<Vx::Lang::String>&) { return true; };
        // The form is built before the script starts, because the result is handed to the host and
        // is where Editor.canvas and Editor.button find their views. The callbacks accept
        // everything, so none of them keeps a view out of the form.
        built = builder->build(parser.parse(), Vx::make<Vx::Uix::LayeredPane>(), str("extensions/demo/"), yes, yes,
                               named, named, [](const Ref<Vx::Lang::String>&, bool) { return true; });
        // The capture begins after the build, so the answer holds only what the run prints.
        testing::internal::CaptureStdout();
        session = ScriptExtensionHost::runFileEditorScript(str("extensions/demo/editor.vxs"), str("extensions/demo/"),
                                                           str("demo"), str(file), str(scratch.path() + "/ws"),
                                                           [](const Ref<Vx::Lang::String>&, const Ref<Vx::Lang::String>&) {
                                                               return true;
                                                           },
                                                           built, nullptr);
        // Fetching the output also ends the capture. That matters to the tests that start their
        // own afterwards, as only one can be active at a time.
        return withoutCacheLines(testing::internal::GetCapturedStdout());
    }
    // A script whose onOpen holds `open` and whose onPaint holds `paint`.
    std::string startWith(const std::string& open, const std::string& paint = "") {
        // Both snippets land inside methods of one class, so they can call the static helpers say
        // and i without a class name. With no paint snippet, onPaint is still there with an empty
        // body.
        return start("class Dabbet {\n"
                     "    static fun say(text: String) { Editor.log(text) }\n"
                     "    static fun i(v: Int): String { return v.toString() }\n"
                     "    fun onOpen() {\n" + open + "\n    }\n"
                     "    fun onPaint(id: String, g: Graphics, w: Int, h: Int, x: Int, y: Int, aw: Int, ah: Int) {\n" +
                     paint + "\n    }\n"
                     "}\n");
    }
    // Answers null when nothing matches. The pointer is not an owner: the view lives on through
    // built.
    template <typename T>
    T* buttonNamed(const std::string& text) {
        for (int32_t i = 0; i < built->buttons->getSize(); i++) {
            auto* b = dynamic_cast<T*>(built->buttons->get(i).get());
            if (!b) continue;
            // Decided at compile time, so T needs a text member only when it is Button. For
            // another class the first button of that class is the answer and the name passed in is
            // ignored.
            if constexpr (std::is_same_v<T, Vx::Uix::Button>) {
                if (b->text->toStdString() == text) return b;
            } else {
                return b;
            }
        }
        return nullptr;
    }

    std::string file;
    // Kept after start() so that a test can check the same views that the script changed.
    Ref<RiDir::Forms::FormBuildResult> built;
    // Null after start() means that the script did not start, so the tests assert it first and
    // print what was said.
    Ref<RiDir::Script::ScriptEditorSession> session;
};

TEST_F(EditorClasses, EditorReadsAndWritesTheFileAndFindsTheFormsViews) {
    std::string said = startWith(R"(
        var text = Editor.readFileText()
        say("path " + Editor.path())
        say("length " + i(text.length()))
        Editor.writeFileText(text + "more")
        say("pad " + i(Editor.canvas("pad").width()) + "x" + i(Editor.canvas("pad").height()))
        say("bare " + i(Editor.canvas("bare").width()) + "x" + i(Editor.canvas("bare").height()))
        say("none " + (Editor.canvas("none") == null).toString() + " " + (Editor.button("none") == null).toString())
        Editor.button("go").setText("Renamed")
        Editor.button("go").setBackgroundPen(-1)
        Editor.button("go").setHoverBackgroundPen(0)
        Editor.button("pic").setText("ignored")
        Editor.button("pic").setBackgroundPen(300)
        Editor.button("pic").setHoverBackgroundPen(-1)
    )");
    ASSERT_TRUE(session) << said;
    // Length 7 counts c, a, f, é, the space, the invalid byte and the newline. "bare" has no size
    // in the form and comes out as 64x64. Unknown ids give null, not an error.
    EXPECT_EQ(said, "[vxs] path " + file + "\n[vxs] length 7\n[vxs] pad 20x10\n[vxs] bare 64x64\n[vxs] none true true\n");
    EXPECT_EQ(slurp(file), "caf\xc3\xa9 \xff\nmore") << "bytes that are no UTF-8 are written back as they were read";
    auto* first = buttonNamed<Vx::Uix::Button>("Renamed");
    ASSERT_TRUE(first) << "the first button of the id";
    // Only the low byte of a pen number is kept: -1 becomes 255 here, and 300 becomes 300 - 256 =
    // 44 for the image button below.
    EXPECT_EQ(first->backgroundPen, 255);
    EXPECT_TRUE(first->hoverFill);
    // Pen 0 is a real hover pen and not "none", hence the check of hoverFill beside it.
    EXPECT_EQ(first->hoverBackgroundPen, 0);
    // The second button with the id "go" keeps its text, so the rename reached the first alone.
    EXPECT_TRUE(buttonNamed<Vx::Uix::Button>("Second"));
    auto* picture = buttonNamed<Vx::Uix::ImageButton>("");
    ASSERT_TRUE(picture);
    // The setText call before this one has no effect on an image button, but it must not end
    // onOpen either, or this pen would not have been set.
    EXPECT_EQ(picture->backgroundPen, 44);
    // For the hover pen -1 means no hover fill, unlike the background pen, where it wraps to 255.
    EXPECT_FALSE(picture->hoverFill);
}

TEST_F(EditorClasses, ReadingAFileThatWentSaysNothingAndWritingWhereNoFolderIsEndsTheCall) {
    std::string said = startWith("");
    ASSERT_TRUE(session) << said;
    std::filesystem::remove(file);
    std::filesystem::remove_all(scratch.path() + "/ws");
    testing::internal::CaptureStdout();
    // Relies on Editor being the first of the runtime's wrappers. Were another class there, the
    // cast would give null and the assertion below would stop the test.
    Ref<RiDir::Script::EditorWrapper> editor(
        dynamic_cast<RiDir::Script::EditorWrapper*>(session->runtime->wrappers()[0].get()));
    ASSERT_TRUE(editor);
    // A missing file reads as an empty text without a log line, so a script sees no difference
    // from an empty file.
    EXPECT_EQ(editor->readFileText()->toStdString(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Writing does not fail quietly: it raises, and the check below shows that the folder is not
    // created on the way.
    EXPECT_THROW(editor->writeFileText(str("x")), Vx::RaisedBase);
    EXPECT_FALSE(std::filesystem::exists(scratch.path() + "/ws"));
}

TEST_F(EditorClasses, GraphicsDrawsInPensAndOpaqueColours) {
    std::string said = startWith("", R"(
        say("paint " + id + " " + i(w) + " " + i(h) + " " + i(x) + " " + i(y) + " " + i(aw) + " " + i(ah))
        if (id == "pad") {
            g.setForegroundPen(300)
            g.setBackgroundPen(-1)
            g.setForegroundColor(255)
            g.fillRect(2, 3, 1, 1)
            g.fillRect(2, 3, 0, 5)
            g.fillRect(2, 3, 4, -1)
            g.drawLine(1, 2, 3, 4)
            g.drawString("hi", 5, 6)
        }
    )");
    ASSERT_TRUE(session) << said;
    Ref<RiDir::Forms::JsCanvas> pad = built->getJsCanvas(str("pad"));
    auto g = Vx::make<Vx::Uix::Testing::RecordingGraphics>();
    testing::internal::CaptureStdout();
    // The sizes and positions are cut toward zero before the script sees them: 20.9 becomes 20,
    // 4.99 becomes 4 and -0.5 becomes 0, where rounding down would give -1.
    pad->paintHook(*g, 20.9, 10.0, 10.7, -0.5, 3.2, 4.99);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[vxs] paint pad 20 10 10 0 3 4\n");
    std::string calls;
    for (const auto& c : g->calls) {
        calls += c.op;
        for (double a : c.args) calls += " " + std::to_string(int(a));
        // Finding "apply" at position 0 is a prefix test. The pen is listed for those calls only,
        // and the colour for applyPaletteColor only.
        if (c.op.rfind("apply", 0) == 0) calls += " pen " + std::to_string(c.pen);
        if (c.op == "applyPaletteColor") calls += " colour " + std::to_string(c.color);
        if (!c.text.empty()) calls += " " + c.text;
        calls += "\n";
    }
    // Pen 300 becomes 44 and -1 becomes 255. Colour 255 gets full alpha, 0xFF0000FF, is stored at
    // pen 255, and that pen is then selected. The recorded rectangle has inclusive corners, so 1
    // by 1 at 2,3 is "2 3 2 3"; the ones with width 0 or height -1 draw nothing.
    EXPECT_EQ(calls,
              "applyForegroundPen pen 44\n"
              "applyBackgroundPen pen 255\n"
              "applyPaletteColor pen 255 colour " + std::to_string(0xFF0000FFu) + "\n"
              "applyForegroundPen pen 255\n"
              "fillRect 2 3 2 3\n"
              "drawLine 1 2 3 4\n"
              "drawString 5 6 hi\n");
}

TEST_F(EditorClasses, MouseEventsReachTheirCallbacksWithWholePositionsAndTheScriptsButtonNumbers) {
    std::string said = start(R"(
class Dabbet {
    fun onMouseDown(id: String, button: Int, x: Int, y: Int) { Editor.log("down " + id + " " + button.toString() + " " + x.toString() + "," + y.toString()) }
    fun onMouseMove(id: String, button: Int, x: Int, y: Int) { Editor.log("move " + id + " " + button.toString() + " " + x.toString() + "," + y.toString()) }
    fun onMouseUp(id: String, button: Int, x: Int, y: Int) { Editor.log("up " + id + " " + button.toString() + " " + x.toString() + "," + y.toString()) }
}
)");
    ASSERT_TRUE(session) << said;
    Ref<RiDir::Forms::JsCanvas> bare = built->getJsCanvas(str("bare"));
    // Gives the canvas its 64 by 64 box without a window, so that the last case, at y 90, lies
    // outside it.
    bare->layout(0, 0, 64, 64);
    struct Case {
        int32_t type, button;
        double x, y;
        std::string said;
        bool handled;
    };
    // The script's numbers are 0 for none, 1 for left, 2 for middle and 3 for right. Positions are
    // cut toward zero as in painting: 10.7 becomes 10 and -0.5 becomes 0.
    const Case cases[] = {
        {Vx::Uix::MouseEventType::ButtonDown, Vx::Uix::MouseButton::Left, 10.7, 3.2, "[vxs] down bare 1 10,3\n", true},
        {Vx::Uix::MouseEventType::ButtonDown, Vx::Uix::MouseButton::Right, 1, 1, "[vxs] down bare 3 1,1\n", true},
        {Vx::Uix::MouseEventType::ButtonDown, Vx::Uix::MouseButton::Middle, 1, 1, "[vxs] down bare 2 1,1\n", true},
        {Vx::Uix::MouseEventType::Move, Vx::Uix::MouseButton::None, 5.5, 6.5, "[vxs] move bare 0 5,6\n", true},
        {Vx::Uix::MouseEventType::ButtonUp, Vx::Uix::MouseButton::Left, 2, 2, "[vxs] up bare 1 2,2\n", true},
        // Outside: the script hears of it, and the release goes on to the view it is over.
        {Vx::Uix::MouseEventType::ButtonUp, Vx::Uix::MouseButton::Left, -0.5, 90, "[vxs] up bare 1 0,90\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        testing::internal::CaptureStdout();
        bool handled = bare->onMouseEvent(c.type, c.button, c.x, c.y);
        // An exact match, so an event that called the script twice would fail as well.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.said);
        EXPECT_EQ(handled, c.handled);
    }
}

}  // namespace
}  // namespace ScriptHostTest
