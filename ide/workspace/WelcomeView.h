// RiDir::WelcomeView: the page of the Welcome tab: the product name and one card per recent
// workspace; clicking a card opens that folder as the workspace.
#pragma once

#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "ide/workspace/RecentFolders.h"
#include "toolkit/controls/VStack.h"

namespace RiDir {

class WelcomeView : public Vx::Uix::VStack {
    VX_OBJECT(WelcomeView, "RiDir.WelcomeView", Vx::Uix::VStack)
public:
    using OpenHandler = Vx::Lang::Function<void(const Vx::Ref<Vx::Lang::String>&)>;

    explicit WelcomeView(const Vx::Ref<RecentFolders>& recentFolders);

    // Recreates the cards from the recent list.
    void rebuild();
    int32_t cardCount() const;

    Vx::Ref<RecentFolders> recentFolders;
    // The open-workspace action.
    OpenHandler onOpenFolder;
    uint8_t backgroundPen = 0;
    uint8_t titlePen = 1;
    uint8_t cardPen = 1;
    uint8_t hoverPen = 0;

private:
    Vx::Ref<Vx::Uix::VStack> cards;
};

}  // namespace RiDir
