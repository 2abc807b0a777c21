// RiDir::FolderTreeNode: one file or folder of the workspace file tree.
#pragma once

#include "foundation/collections/List.h"
#include "foundation/lang/String.h"

namespace RiDir {

class FolderTreeNode : public Vx::Lang::Object {
    VX_OBJECT(FolderTreeNode, "RiDir.FolderTreeNode", Vx::Lang::Object)
public:
    using NodeList = Vx::Collections::List<Vx::Ref<FolderTreeNode>>;

    FolderTreeNode(const Vx::Ref<Vx::Lang::String>& name, const Vx::Ref<Vx::Lang::String>& path,
                   bool isDirectory);

    Vx::Ref<Vx::Lang::String> name;
    // The full path of the entry; the key by which the tree finds nodes.
    Vx::Ref<Vx::Lang::String> path;
    bool isDirectory = false;
    bool expanded = false;
    // Null: not listed yet; empty: listed with nothing to show.
    Vx::Ref<NodeList> children;
    bool isRepo = false;
    int32_t depth = 0;
};

}  // namespace RiDir
