// RiDir::FindBarActions: the find bar's behaviour over the editor column and the editors.
//
// The bar searches the text editor of the active tab. While open it stands between the tab
// bar and the editor area; Return (or Tab) in its field finds the next occurrence, Escape or
// its close button closes it and clears the editor's highlighted hits. The editors reach it
// only through the FindCallbacks object of the start-up context: open the bar, and find the
// next match again (which opens the bar when the editor has never searched). Each editor keeps
// its own last query, so the search outlives the bar.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"
#include "ide/program/StartupContext.h"

namespace Vx::Uix {
class TextEditor;
}

namespace RiDir {

class FindBarActions : public Vx::Lang::Object {
    VX_OBJECT(FindBarActions, "RiDir.FindBarActions", Vx::Lang::Object)
public:
    static inline Vx::Ref<Vx::Lang::String> notFoundText = VX_STR("Not found");

    explicit FindBarActions(const Vx::Ref<StartupContext>& context);

    // The text editor of the active tab, or null.
    Vx::Ref<Vx::Uix::TextEditor> activeEditor();
    // The editors' find key: false (unhandled) without an active editor.
    bool openFindBar();
    // Return or Tab in the find field.
    bool findFromField(const Vx::Ref<Vx::Lang::String>& query);
    // Escape in the field and the close button.
    bool closeFindBar();
    // The editors' find-next key: searches on with the editor's last query.
    bool findNextMatch();
    // Shows a file at a line and column (from 0), selecting `length` characters.
    bool goToLocation(const Vx::Ref<Vx::Lang::String>& path, int32_t line, int32_t column,
                      int32_t length);

    Vx::Ref<StartupContext> context;

private:
    void showResult(bool found);
};

}  // namespace RiDir
