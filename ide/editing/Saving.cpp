#include "ide/editing/Saving.h"

#include "foundation/lang/Exception.h"
#include "ide/editing/EditorTabs.h"
#include "ide/editing/TextFileFormat.h"
#include "ide/program/Program.h"
#include "ide/program/StartupContext.h"
#include "toolkit/controls/TabBar.h"
#include "toolkit/editor/TextEditor.h"
#include "toolkit/text/Label.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

void Saving::install(StartupContext* c) {
    c->saveAction = [c]() { return save(c); };
}

bool Saving::save(StartupContext* c) {
    VX_FRAME();
    Ref<String> id = EditorTabs::activeId(c);
    if (id->isEmpty() || id->equals(Program::welcomeTabId.get())) return true;
    if (EditorTabs::isFileEditorTab(c, id)) {
        // FIXME: an extension file editor saves through its script host, which this build
        // does not have; the tab keeps its mark.
        Program::showAlert(VX_STR("Saving an extension file editor is not available in this build."));
        return true;
    }
    Ref<Vx::Uix::TextEditor> editor = EditorTabs::editorOf(c, id);
    if (!editor) return true;
    Ref<TextFileFormat> format = c->textFormatsByTab && c->textFormatsByTab->containsKey(id)
                                     ? c->textFormatsByTab->get(id)
                                     : Vx::make<TextFileFormat>();
    try {
        format->write(id, editor->getText());
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        Program::showAlert(
            String::concat({VX_STR("Could not save ").get(), id.get(), VX_STR(": ").get(), e.message().get()}));
        return true;
    }
    c->tabBar->setDirty(id, false);
    return true;
}

Vx::Lang::Function<void()> Saving::dirtyCallback(StartupContext* c, const StringRef& id) {
    Ref<String> key = id;
    return [c, key]() {
        if (c->tabBar) c->tabBar->setDirty(key, true);
    };
}

Vx::Lang::Function<void(int32_t, int32_t)> Saving::cursorCallback(StartupContext* c) {
    return [c](int32_t line, int32_t column) {
        if (!c->lnColLabel) return;
        c->lnColLabel->text = Program::formatLnCol(line, column);
        Program::refreshStatusBar(c->statusRow);
    };
}

}  // namespace RiDir
