// The first wrapped text in a view's tree, searched depth first through groups and panels
// (the message of an alert or a dialog); "" when there is none.
#pragma once

#include <string>

#include "toolkit/controls/Panel.h"
#include "toolkit/text/WrappedTextView.h"
#include "toolkit/view/ViewGroup.h"

namespace VxTest {

inline std::string firstWrappedText(Vx::Uix::View* view) {
    if (!view) return "";
    if (auto* text = dynamic_cast<Vx::Uix::WrappedTextView*>(view)) return text->text->toStdString();
    if (auto* group = dynamic_cast<Vx::Uix::ViewGroup*>(view)) {
        for (const auto& child : *group->getChildren())
            if (std::string found = firstWrappedText(child.get()); !found.empty()) return found;
    } else if (auto* panel = dynamic_cast<Vx::Uix::Panel*>(view)) {
        return firstWrappedText(panel->getChild().get());
    }
    return "";
}

}  // namespace VxTest
