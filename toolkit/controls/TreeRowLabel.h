// Vx::Uix::TreeRowLabel: the row view of a TreeView, a Label that remembers the id of the item
// it shows (empty while it shows none).
#pragma once

#include "foundation/lang/String.h"
#include "toolkit/graphics/Bitmap.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/text/Label.h"

namespace Vx::Uix {

class TreeRowLabel : public Label {
    VX_OBJECT(TreeRowLabel, "Vx.Uix.TreeRowLabel", Label)
public:
    explicit TreeRowLabel(const Ref<Lang::String>& text);

    Ref<Lang::String> itemId;
};

}  // namespace Vx::Uix
