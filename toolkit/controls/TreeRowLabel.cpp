/*
 * Builds the row label with an empty, non-null item id.
 */
#include "toolkit/controls/TreeRowLabel.h"

namespace Vx::Uix {

TreeRowLabel::TreeRowLabel(const Ref<Lang::String>& text)
    : Label(text), itemId(Lang::String::empty()) {}

}  // namespace Vx::Uix
