// Shared helpers of the editor tests: editors built from text, key scripts, and an editor
// subclass that records the calls of its language hooks.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/lang/String.h"
#include "toolkit/editor/TextEditor.h"
#include "toolkit/view/KeyboardEvent.h"
#include "toolkit/view/KeyboardEventType.h"

namespace EditorTest {

using Vx::Ref;
using Vx::Lang::String;
using Vx::Uix::KeyboardEvent;
using Vx::Uix::TextEditor;

inline Ref<String> str(const std::string& text) { return String::fromUtf8(text); }

inline Ref<TextEditor> editorWith(const std::string& text, int32_t line = 0, int32_t col = 0) {
    auto editor = Vx::make<TextEditor>();
    editor->setText(str(text));
    editor->goToLineCol(line, col, 0);
    return editor;
}

inline std::string textOf(const TextEditor& editor) { return editor.getText()->toStdString(); }

struct Key {
    int32_t code;
    int32_t ch;
};

// Keys of a script: words separated by spaces. L R U D are the cursor keys and S-L S-R S-U S-D
// the same with Shift; BS, DEL, RET, TAB, ESC, PGUP, PGDN, HOME, END, C-HOME, C-END the named
// keys (the last four with S- too); ^A to ^Z Ctrl with a letter, ^S-Z Ctrl+Shift with one (^_ is
// character 31); "t:" followed by text types it character by character.
inline std::vector<Key> keysOf(const std::string& script) {
    std::vector<Key> keys;
    std::istringstream words(script);
    std::string w;
    while (words >> w) {
        bool shift = w.rfind("S-", 0) == 0;
        std::string name = shift ? w.substr(2) : w;
        int32_t sh = shift ? KeyboardEvent::ShiftHeld : 0;
        if (name == "L") keys.push_back({KeyboardEvent::CursorLeft, sh});
        else if (name == "R") keys.push_back({KeyboardEvent::CursorRight, sh});
        else if (name == "U") keys.push_back({KeyboardEvent::CursorUp, sh});
        else if (name == "D") keys.push_back({KeyboardEvent::CursorDown, sh});
        else if (name == "BS") keys.push_back({KeyboardEvent::Backspace, 8});
        else if (name == "DEL") keys.push_back({KeyboardEvent::Delete, 127});
        else if (name == "RET") keys.push_back({KeyboardEvent::Return, 13});
        else if (name == "TAB") keys.push_back({KeyboardEvent::Tab, 9});
        else if (name == "ESC") keys.push_back({KeyboardEvent::Escape, 27});
        else if (name == "PGUP") keys.push_back({KeyboardEvent::PageUp, 0});
        else if (name == "PGDN") keys.push_back({KeyboardEvent::PageDown, 0});
        else if (name == "HOME") keys.push_back({KeyboardEvent::Home, sh});
        else if (name == "END") keys.push_back({KeyboardEvent::End, sh});
        else if (name == "C-HOME") keys.push_back({KeyboardEvent::CtrlHome, sh});
        else if (name == "C-END") keys.push_back({KeyboardEvent::CtrlEnd, sh});
        else if (name.size() == 4 && name.rfind("^S-", 0) == 0)
            keys.push_back({KeyboardEvent::CtrlShift, name[3] - 'A' + 1});
        else if (name == "^_") keys.push_back({0, 31});
        else if (name.size() == 2 && name[0] == '^') keys.push_back({0, name[1] - 'A' + 1});
        else if (name.rfind("t:", 0) == 0)
            for (char c : name.substr(2)) keys.push_back({0, c});
        else
            ADD_FAILURE() << "unknown key " << w;
    }
    return keys;
}

// Sends the keys to the editor; answers the result of the last one.
inline bool press(TextEditor& editor, const std::string& script) {
    bool handled = false;
    for (const Key& k : keysOf(script))
        handled = editor.onKeyboardEvent(Vx::Uix::KeyboardEventType::KeyDown, k.code, k.ch);
    return handled;
}

// Records the hooks as "name(args)" lines, and answers what the test asks for.
class HookEditor : public TextEditor {
public:
    std::vector<std::string> log;
    std::string completion;        // answered by completionForInsertedChar when not empty
    std::string indent;            // answered by computeIndentForNewLine
    bool skip = false;             // answered by shouldSkipInsertedChar
    bool comment = false;          // answered by toggleLineComment

    void onContentChanged() override {
        log.push_back("onContentChanged");
        TextEditor::onContentChanged();
    }
    Ref<String> computeIndentForNewLine(const Ref<String>& lineText, int32_t col) override {
        log.push_back("indent(" + lineText->toStdString() + "," + std::to_string(col) + ")");
        return str(indent);
    }
    void postInsertNewLine(const Ref<String>& lineText, int32_t col) override {
        log.push_back("postNewLine(" + lineText->toStdString() + "," + std::to_string(col) + ")");
    }
    Ref<String> completionForInsertedChar(uint16_t ch) override {
        log.push_back(std::string("completion(") + static_cast<char>(ch) + ")");
        return completion.empty() ? nullptr : str(completion);
    }
    bool shouldSkipInsertedChar(uint16_t ch, const Ref<String>& lineText, int32_t col) override {
        log.push_back(std::string("skip(") + static_cast<char>(ch) + "," + lineText->toStdString() + "," +
                      std::to_string(col) + ")");
        return skip;
    }
    bool toggleLineComment() override {
        log.push_back("toggleLineComment");
        return comment;
    }
    void drawLine(Vx::Uix::Graphics& g, const Ref<String>& lineText, int32_t lineIndex, double px, double py,
                  double top, double bottom) override {
        log.push_back("drawLine(" + std::to_string(lineIndex) + ")");
        TextEditor::drawLine(g, lineText, lineIndex, px, py, top, bottom);
    }
};

}  // namespace EditorTest
