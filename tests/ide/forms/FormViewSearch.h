// The first view of a type in a built form's tree: a button or a label by its text, any other
// type by its place in the tree. Groups, panels and scroll views are searched depth first.
#pragma once

#include <string>
#include <type_traits>

#include "toolkit/controls/Button.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/ScrollView.h"
#include "toolkit/text/Label.h"
#include "toolkit/view/ViewGroup.h"

namespace FormsTest {

template <typename T>
T* findInForm(const Vx::Ref<Vx::Uix::View>& view, const std::string& text = "") {
    if (!view) return nullptr;
    if (auto* hit = dynamic_cast<T*>(view.get())) {
        if constexpr (std::is_same_v<T, Vx::Uix::Button>) {
            if (hit->text->toStdString() == text) return hit;
        } else if constexpr (std::is_same_v<T, Vx::Uix::Label>) {
            if (hit->text && hit->text->toStdString() == text) return hit;
        } else {
            return hit;
        }
    }
    if (auto* group = dynamic_cast<Vx::Uix::ViewGroup*>(view.get())) {
        const auto& children = group->getChildren();
        for (int32_t i = 0; i < children->getSize(); i++)
            if (T* found = findInForm<T>(children->get(i), text)) return found;
    }
    if (auto* panel = dynamic_cast<Vx::Uix::Panel*>(view.get())) return findInForm<T>(panel->getChild(), text);
    if (auto* scroll = dynamic_cast<Vx::Uix::ScrollView*>(view.get())) return findInForm<T>(scroll->getChild(), text);
    return nullptr;
}

}  // namespace FormsTest
