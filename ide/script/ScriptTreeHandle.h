// RiDir::Script::ScriptTreeHandle: what a script's "Tree" value carries: the tree view it drives.
#pragma once

#include <utility>

#include "foundation/lang/String.h"
#include "toolkit/controls/TreeView.h"

namespace RiDir::Script {

class ScriptTreeHandle : public Vx::Lang::Object {
    VX_OBJECT(ScriptTreeHandle, "RiDir.Script.ScriptTreeHandle", Vx::Lang::Object)
public:
    explicit ScriptTreeHandle(Vx::Ref<Vx::Uix::TreeView> view) noexcept : treeView(std::move(view)) {}

    const Vx::Ref<Vx::Uix::TreeView> treeView;
};

}  // namespace RiDir::Script
