// Vx::Uix::LabelText: keeping a private caption label in line with its owner's text.
//
// Check boxes and radio buttons show their `text` through a Label they make on first use;
// before each use the label's text is brought in line, a null text showing as "".
#pragma once

#include "foundation/lang/String.h"
#include "toolkit/text/Label.h"

namespace Vx::Uix {

class LabelText {
public:
    // The label, made from `text` when `label` is null, else updated to show it.
    static const Ref<Label>& sync(Ref<Label>& label, const Ref<Lang::String>& text) {
        if (!label) {
            label = make<Label>(text ? text : Lang::String::empty());
        } else if (!text) {
            if (label->text) label->text = Lang::String::empty();
        } else if (!label->text || !label->text->equals(text.get())) {
            label->text = text;
        }
        return label;
    }
};

}  // namespace Vx::Uix
