// RiDir::WelcomeView: the page of the Welcome tab, the recent workspaces as a scrolling column
// of cards, most recent first, under the heading "Recent workspaces".
//
// The view holds one scroll view with one column, made on the first rebuild; every rebuild
// throws the column's rows away and makes them anew from the recent list, so it is rebuilt
// whenever the tab is activated and after every opened workspace. With no recent workspace
// the column holds a one-line hint instead of cards. Pressing a card hands its folder to
// openHandler, the open-workspace action.
#pragma once

#include <cstdint>

#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "ide/workspace/RecentFolders.h"
#include "toolkit/controls/ScrollView.h"
#include "toolkit/controls/VStack.h"

namespace RiDir {

class WelcomeView : public Vx::Uix::VStack {
    VX_OBJECT(WelcomeView, "RiDir.WelcomeView", Vx::Uix::VStack)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using OpenHandler = Vx::Lang::Function<bool(const StringRef&)>;

    explicit WelcomeView(const Vx::Ref<RecentFolders>& recentFolders);

    void paint(Vx::Uix::Graphics& g) override;

    // Makes the heading and the cards (or the hint) anew from the recent list.
    void rebuild();
    // The column inside the scroll view, made on first use.
    Vx::Ref<Vx::Uix::VStack> ensureScroll();
    // The name a card shows for a folder: its last component in either path notation
    // ("Work:" gives "Work", "/a/b/" gives "b").
    static StringRef basenameOf(const StringRef& path);

    Vx::Ref<RecentFolders> recentFolders;
    // Screen pens, set by Program::buildWelcomeView.
    uint8_t backgroundPen = 0;
    uint8_t hintPen = 1;
    uint8_t cardPen = 0;
    uint8_t cardHoverPen = 0;
    uint8_t titlePen = 1;
    uint8_t pathPen = 1;
    uint8_t borderPen = 1;
    OpenHandler openHandler;
    Vx::Ref<Vx::Uix::ScrollView> scroll;
    Vx::Ref<Vx::Uix::VStack> content;
};

}  // namespace RiDir
