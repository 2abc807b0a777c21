/*
 * Builds a tree node from its name, path and kind, collapsed and not yet listed.
 */
#include "ide/workspace/FolderTreeNode.h"

namespace RiDir {

FolderTreeNode::FolderTreeNode(const Vx::Ref<Vx::Lang::String>& name,
                               const Vx::Ref<Vx::Lang::String>& path, bool isDirectory)
    : name(name), path(path), isDirectory(isDirectory) {}

}  // namespace RiDir
