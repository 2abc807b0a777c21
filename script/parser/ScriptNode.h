// Vx::Script::ScriptNode: one node of a script's syntax tree.
//
// One record for every construct: the kind says which fields mean what (the name, operator or
// literal in `text`, a numeric suffix in `text2`, the static/primary-constructor/nullable mark in
// `flag`). The compiler only reads nodes. A node destroys the nodes below it by a loop, so a
// tree of any depth (a million-link operator chain) goes at a constant native stack depth.
// The parser places its nodes in slabs (Json::JsonSlab), one after the other, rather than
// taking each from malloc; a node kept after its tree has gone keeps only its own slab.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/json/JsonSlab.h"
#include "foundation/lang/String.h"

namespace Vx::Script {

class ScriptNode : public Lang::Object {
    VX_OBJECT(ScriptNode, "Vx.Script.ScriptNode", Lang::Object)
public:
    explicit ScriptNode(int32_t kind) noexcept : kind(kind) {}
    // A node placed `slabOffset` bytes into its slab.
    ScriptNode(int32_t kind, uint32_t slabOffset) noexcept : kind(kind), slabOffset_(slabOffset) {}
    ~ScriptNode() override;

    static void operator delete(void* p) noexcept { ::operator delete(p); }
    static void operator delete(ScriptNode* p, std::destroying_delete_t) noexcept {
        Json::JsonSlab::destroy(p, p->slabOffset_);
    }

    void add(Ref<ScriptNode> node) { children.push_back(std::move(node)); }
    int32_t childCount() const noexcept { return static_cast<int32_t>(children.size()); }
    const Ref<ScriptNode>& child(int32_t index) const;

    int32_t kind;
    Ref<Lang::String> text = Lang::String::empty();
    Ref<Lang::String> text2 = Lang::String::empty();
    int32_t line = 0;
    int32_t flag = 0;
    std::vector<Ref<ScriptNode>> children;

private:
    const uint32_t slabOffset_ = 0;
};

}  // namespace Vx::Script
