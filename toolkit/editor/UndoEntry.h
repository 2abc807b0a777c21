// Vx::Uix::UndoEntry: one undo state of a text editor, the whole buffer as it was before an
// edit. The lines are a snapshot of the editor's LineBuffer, so an entry shares every line
// and every untouched chunk with the document and with the other entries: a keystroke adds
// one chunk copy and one chunk table, not a copy of the file.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"
#include "toolkit/editor/LineBuffer.h"

namespace Vx::Uix {

class UndoEntry final : public Lang::Object {
    VX_OBJECT(UndoEntry, "Vx.Uix.UndoEntry", Lang::Object)
public:
    UndoEntry() = default;

    // Null until pushUndo fills the entry.
    Ref<LineBuffer> lines;
    int32_t cursorLine = 0;
    int32_t cursorCol = 0;
    int32_t scrollLine = 0;
    // About the bytes of memory the entry holds that the state after it does not (its neighbour
    // on the stack, or the document for the newest): what dropping it frees. 0 until the state
    // after it is known.
    int64_t bytes = 0;
};

}  // namespace Vx::Uix
