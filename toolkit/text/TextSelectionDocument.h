// Vx::Uix::TextSelectionDocument: the whole text a TextSelectionGroup selects in, where its
// owner shows only some of it at a time.
//
// The text is a run of parts, top to bottom; each part is what one WrappedTextView shows when
// it is in sight, and the owner registers that view with the part's index. Between a part and
// the next lies what `joinAfter` names (a WrappedTextView join kind), so the parts with their
// joins are the text itself. A selection kept in parts and offsets outlives the views: select
// all reaches parts never shown, and a copy reads the parts, not what a view wrapped.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace Vx::Uix {

class TextSelectionDocument : public Lang::Object {
    VX_OBJECT(TextSelectionDocument, "Vx.Uix.TextSelectionDocument", Lang::Object)
public:
    virtual int32_t partCount() const = 0;
    // A part's text; null counts as "".
    virtual Ref<Lang::String> partText(int32_t part) const = 0;
    virtual int32_t joinAfter(int32_t part) const = 0;
};

}  // namespace Vx::Uix
