// Small helpers shared by the template, template picker and New workspace tests: strings both
// ways, whole files written (parent folders made) and read back as bytes, and a walk over a
// view tree that goes through groups, panels and scroll views in painting order.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "foundation/lang/String.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/ScrollView.h"
#include "toolkit/view/View.h"
#include "toolkit/view/ViewGroup.h"

namespace TemplateTest {

inline Vx::Ref<Vx::Lang::String> str(const std::string& s) { return Vx::Lang::String::fromUtf8(s); }
inline std::string text(const Vx::Ref<Vx::Lang::String>& s) { return s ? s->toStdString() : "<null>"; }

inline void write(const std::string& path, const std::string& content) {
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::filesystem::create_directories(parent.empty() ? std::filesystem::path(".") : parent);
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

inline void walk(Vx::Uix::View* view, const std::function<void(Vx::Uix::View*)>& visit) {
    if (!view) return;
    visit(view);
    if (auto* group = dynamic_cast<Vx::Uix::ViewGroup*>(view))
        for (const auto& child : *group->getChildren()) walk(child.get(), visit);
    else if (auto* panel = dynamic_cast<Vx::Uix::Panel*>(view))
        walk(panel->getChild().get(), visit);
    else if (auto* scroll = dynamic_cast<Vx::Uix::ScrollView*>(view))
        walk(scroll->getChild().get(), visit);
}

}  // namespace TemplateTest
