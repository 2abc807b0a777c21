#include "ide/workspace/FolderTreeView.h"

#include "foundation/io/File.h"
#include "foundation/lang/Exception.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/TextField.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

uint16_t FolderTreeView::indentStep = 10;

FolderTreeView::FolderTreeView() : VStack(0.0) {}

void FolderTreeView::setRoot(const Ref<String>& path) {
    VX_FRAME();
    Ref<String> name = Vx::IO::File(path).getName();
    if (!name || name->isEmpty()) name = path;
    root = Vx::make<FolderTreeNode>(name, path, true);
    root->expanded = true;
    root->isRepo = isRepoFolder(path);
    if (root->isRepo) notifyGitRepoFound(path);
    rebuild();
}

void FolderTreeView::refreshFilter() {
    VX_FRAME();
    if (root) root->children = nullptr;
    rebuild();
}

void FolderTreeView::rebuild() {
    VX_FRAME();
    removeChildren();
    if (!root) return;
    auto row = Vx::make<Vx::Uix::Label>(root->name);
    row->backgroundPen = backgroundPen;
    row->textPen = root->isRepo ? repoFolderTextPen : folderTextPen;
    row->hoverBackgroundPen = hoverBackgroundPen;
    row->hoverEnabled = true;
    if (rowFont) row->font = rowFont;
    row->tooltip = root->path;
    addChild(row);
    requestRepaint();
}

void FolderTreeView::notifyGitRepoFound(const Ref<String>& path) {
    if (onGitRepoFound) onGitRepoFound(path);
}

bool FolderTreeView::isRepoFolder(const Ref<String>& path) {
    if (!path || path->isEmpty()) return false;
    Vx::IO::File git(Vx::IO::File::joinPath(path, VX_STR(".git")));
    return git.exists() && git.isDirectory();
}

}  // namespace RiDir
