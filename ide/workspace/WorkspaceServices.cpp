// The small workspace services of RiDir::Program: the Welcome page.
#include "foundation/lang/Exception.h"
#include "ide/program/Program.h"
#include "ide/settings/AppPen.h"
#include "ide/settings/Pens.h"
#include "ide/workspace/FolderTreeView.h"
#include "ide/workspace/WelcomeView.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

// Each pen is resolved once, here, and stored in the view, which keeps it until something assigns
// another. The result is a plain View, so code that needs rebuild() or openHandler casts it back
// to WelcomeView; no handler is set here, buildWorkspaceWiring does that.
Ref<Vx::Uix::View> Program::buildWelcomeView(const Ref<RecentFolders>& recentFolders) {
    auto view = Vx::make<WelcomeView>(recentFolders);
    view->backgroundPen = Pens::resolvePen(AppPen::editorBg);
    view->hintPen = Pens::resolvePen(AppPen::textDim);
    view->cardPen = Pens::resolvePen(AppPen::sidebarBg);
    view->cardHoverPen = Pens::resolvePen(AppPen::hoverBg);
    view->titlePen = Pens::resolvePen(AppPen::textBright);
    view->pathPen = Pens::resolvePen(AppPen::muted);
    view->borderPen = Pens::resolvePen(AppPen::border);
    view->growX = 1;
    view->growY = 1;
    return view;
}

}  // namespace RiDir
