#include "ide/workspace/WelcomeView.h"

#include "foundation/lang/Exception.h"
#include "toolkit/text/Label.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

WelcomeView::WelcomeView(const Ref<RecentFolders>& recentFolders) : VStack(8.0), recentFolders(recentFolders) {
    setPadding(24.0, 16.0);
    growX = 1;
    growY = 1;
    cards = Vx::make<Vx::Uix::VStack>(4.0);
    rebuild();
}

void WelcomeView::rebuild() {
    VX_FRAME();
    removeChildren();
    auto title = Vx::make<Vx::Uix::Label>(VX_STR("Ostrel Dovra"));
    title->backgroundPen = backgroundPen;
    title->textPen = titlePen;
    addChild(title);
    cards->removeChildren();
    Ref<RecentFolders::FolderList> folders = recentFolders ? recentFolders->getAll() : nullptr;
    auto heading = Vx::make<Vx::Uix::Label>(folders && !folders->isEmpty() ? VX_STR("Recent workspaces")
                                                                           : VX_STR("No recent workspaces."));
    heading->backgroundPen = backgroundPen;
    heading->textPen = cardPen;
    addChild(heading);
    for (int32_t i = 0; folders && i < folders->getSize(); i++) {
        Ref<String> folder = folders->get(i);
        auto card = Vx::make<Vx::Uix::Label>(folder);
        card->backgroundPen = backgroundPen;
        card->textPen = cardPen;
        card->hoverEnabled = true;
        card->hoverBackgroundPen = hoverPen;
        WelcomeView* view = this;
        card->onClick = [view, folder](const Ref<Vx::Uix::View>&) {
            if (view->onOpenFolder) view->onOpenFolder(folder);
            return true;
        };
        cards->addChild(card);
    }
    addChild(cards);
    auto spring = Vx::make<Vx::Uix::View>();
    spring->growY = 1;
    addChild(spring);
    requestRepaint();
}

int32_t WelcomeView::cardCount() const { return cards->getChildren()->getSize(); }

}  // namespace RiDir
