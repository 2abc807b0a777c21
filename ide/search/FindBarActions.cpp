/*
 * Puts the find bar into the editor column or takes it out, and passes queries to the editor of
 * the active tab. What the methods share lives in the start-up context, where findBarShown records
 * whether the bar is in the column and must change together with it. Each search asks activeEditor
 * for its target anew, so it follows a change of tab, and showResult puts the outcome in the bar's
 * label.
 */
#include "ide/search/FindBarActions.h"

#include "toolkit/controls/Panel.h"
#include "toolkit/controls/TabBar.h"
#include "toolkit/controls/VStack.h"
#include "toolkit/editor/TextEditor.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/TextField.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;
using Vx::Uix::TextEditor;

FindBarActions::FindBarActions(const Ref<StartupContext>& context) : context(context) {}

// Null also covers an active tab whose id has no entry in editorsByTab, so callers must test the
// result.
Ref<TextEditor> FindBarActions::activeEditor() {
    VX_FRAME();
    if (!context->tabBar || !context->editorsByTab) return nullptr;
    Ref<String> id = context->tabBar->getActiveId();
    if (!id || id->isEmpty() || !context->editorsByTab->containsKey(id)) return nullptr;
    return context->editorsByTab->get(id);
}

void FindBarActions::showResult(bool found) {
    if (context->findMessageLabel) {
        context->findMessageLabel->setText(found ? String::empty() : notFoundText);
    }
}

bool FindBarActions::openFindBar() {
    VX_FRAME();
    Ref<TextEditor> editor = activeEditor();
    if (!editor) return false;
    if (!context->findBarShown) {
        // The editor area is taken out and added again after the bar, which puts the bar above it.
        // The flag keeps a second call from adding the bar twice.
        context->editorColumn->removeChild(context->editorArea);
        context->editorColumn->addChild(context->findBar);
        context->editorColumn->addChild(context->editorArea);
        context->findBarShown = true;
    }
    Ref<String> query = editor->lastFindQuery;
    context->findField->setText(query ? query : String::empty());
    context->findMessageLabel->text = String::empty();
    if (Vx::Uix::Window* window = context->mainWindow.get()) {
        window->layout();
        window->requestFullRepaint();
        window->setKeyboardFocus(context->findField.get());
    }
    return true;
}

// Answers true even without an editor, so the key counts as handled.
bool FindBarActions::findFromField(const Ref<String>& query) {
    VX_FRAME();
    Ref<TextEditor> editor = activeEditor();
    if (!editor) return true;
    showResult(editor->findNext(query ? query : String::empty()));
    return true;
}

bool FindBarActions::closeFindBar() {
    VX_FRAME();
    if (!context->findBarShown) return true;
    context->editorColumn->removeChild(context->findBar);
    context->findBarShown = false;
    Vx::Uix::Window* window = context->mainWindow.get();
    if (window) {
        window->layout();
        window->requestFullRepaint();
    }
    if (Ref<TextEditor> editor = activeEditor()) {
        editor->clearSearchHighlight();
        if (window) window->setKeyboardFocus(editor.get());
    }
    return true;
}

bool FindBarActions::findNextMatch() {
    VX_FRAME();
    Ref<TextEditor> editor = activeEditor();
    if (!editor) return true;
    // This works with the bar closed too, since the query comes from the editor and not from the
    // field.
    Ref<String> query = editor->lastFindQuery;
    if (query && !query->isEmpty()) {
        showResult(editor->findNext(query));
        return true;
    }
    return openFindBar();
}

bool FindBarActions::goToLocation(const Ref<String>& path, int32_t line, int32_t column,
                                  int32_t length) {
    VX_FRAME();
    // Runs before the lookup, so that an editor it registers under this path is found below. With
    // no editor there, the focus stays where it was.
    if (context->openTabAction) context->openTabAction(path);
    Vx::Uix::Window* window = context->mainWindow.get();
    if (path && context->editorsByTab && context->editorsByTab->containsKey(path)) {
        Ref<TextEditor> editor = context->editorsByTab->get(path);
        editor->goToLineCol(line, column, length);
        if (window) window->setKeyboardFocus(editor.get());
    }
    if (window) {
        window->layout();
        window->requestFullRepaint();
        window->repaint();
    }
    return true;
}

}  // namespace RiDir
