// The editor's scene:
// - "editor": a text editor filling the window, styled as the IDE styles its editors (white
//   text area, line spacing 4, line backgrounds, line bitmap cache, a fixed-pitch font), with
//   Shift selecting. `--file PATH` loads that file; without it a sample text with tabs and
//   emoji is shown. Ctrl+S prints "[demo] save LINES lines" and Ctrl+F finds the next "the"
//   ("[demo] find the: found" or "not found"); the idle handler prints "[demo] idle LINE:COL"
//   once the typing pauses, and the scroll handler "[demo] scroll LINE".
#include <cstdio>
#include <string>

#include "foundation/io/StringFiles.h"
#include "foundation/lang/Exception.h"
#include "toolkit/editor/TextEditor.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/window/Window.h"
#include "tools/vxui-demo/Scene.h"

namespace {

using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
using namespace Vx::Uix;

const char* const sampleText =
    "// A sample for the editor scene: type, select with Shift and the arrows,\n"
    "// Ctrl+B for the sticky selection, Ctrl+C, Ctrl+X, Ctrl+V, Ctrl+Z.\n"
    "\n"
    "int main(void)\n"
    "{\n"
    "\tprintf(\"tabs are 32 pixels wide\\n\");\n"
    "\treturn 0; /* emoji: \xF0\x9F\x98\x80 and \xF0\x9F\x8E\x89 are one character each */\n"
    "}\n";

}  // namespace

VXUI_SCENE("editor") {
    auto editor = make<TextEditor>();
    editor->font = Font::loadFont(VX_STR("DejaVu Sans Mono"), 14);
    editor->textPen = 1;
    editor->backgroundPen = 2;
    editor->cursorPen = 4;
    editor->selectionPen = 15;
    editor->searchHitPen = 6;
    editor->currentHitPen = 9;
    editor->thumbPen = 7;
    editor->thumbActivePen = 3;
    editor->scrollbarTrackPen = 8;
    editor->fillLineBackgrounds = true;
    editor->lineSpacing = 4.0;
    editor->cacheLineBitmaps = true;
    editor->shiftSelects = true;

    Ref<String> text = String::fromUtf8(sampleText);
    for (size_t i = 0; i + 1 < args.size(); i++) {
        if (args[i]->toStdString() != "--file") continue;
        try {
            text = Vx::IO::readFromFile(args[i + 1]);
        } catch (Vx::Raised<Vx::Lang::Exception>& e) {
            std::printf("[demo] cannot read %s: %s\n", args[i + 1]->cString(), e.message()->cString());
        }
    }
    editor->setText(text);

    TextEditor* self = editor.get();
    editor->ctrlSHandler = [self] {
        std::printf("[demo] save %d lines\n", self->getLineCount());
        return true;
    };
    editor->ctrlFHandler = [self] {
        std::printf("[demo] find the: %s\n", self->findNext(VX_STR("the")) ? "found" : "not found");
        return true;
    };
    editor->idleHandler = [self] { std::printf("[demo] idle %d:%d\n", self->getCursorLine() + 1, self->getCursorCol() + 1); };
    editor->scrollHandler = [](int32_t line) { std::printf("[demo] scroll %d\n", line); };
    std::fflush(stdout);

    window->setRootView(editor);
    window->setKeyboardFocus(editor.get());
}
