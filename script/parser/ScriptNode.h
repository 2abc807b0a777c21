// Vx::Script::ScriptNode: one node of a script's syntax tree.
//
// One record for every construct: the kind says which fields mean what (the name, operator or
// literal in `text`, a numeric suffix in `text2`, the static/primary-constructor/nullable mark in
// `flag`). The compiler only reads nodes. A node destroys the nodes below it by a loop, so a
// tree of any depth (a million-link operator chain) goes at a constant native stack depth.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/lang/String.h"

namespace Vx::Script {

class ScriptNode : public Lang::Object {
    VX_OBJECT(ScriptNode, "Vx.Script.ScriptNode", Lang::Object)
public:
    explicit ScriptNode(int32_t kind) noexcept : kind(kind) {}
    ~ScriptNode() override;

    void add(Ref<ScriptNode> node) { children.push_back(std::move(node)); }
    int32_t childCount() const noexcept { return static_cast<int32_t>(children.size()); }
    const Ref<ScriptNode>& child(int32_t index) const;

    int32_t kind;
    Ref<Lang::String> text = Lang::String::empty();
    Ref<Lang::String> text2 = Lang::String::empty();
    int32_t line = 0;
    int32_t flag = 0;
    std::vector<Ref<ScriptNode>> children;
};

}  // namespace Vx::Script
