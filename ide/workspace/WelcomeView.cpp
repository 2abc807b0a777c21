/*
 * Shows the recent workspace folders as clickable cards in a scrolling column. A rebuild gets the
 * column from ensureScroll, empties it, fills it from the recent list and then asks the window for
 * a new layout and repaint. The pens are copied into the rows as they are made, so a changed pen
 * shows in them after the next rebuild. Clicks go through the view to openHandler, which may be
 * set after the cards exist.
 */
#include "ide/workspace/WelcomeView.h"

#include <algorithm>

#include "foundation/lang/Exception.h"
#include "ide/settings/AppPen.h"
#include "ide/settings/Pens.h"
#include "ide/workspace/FolderCard.h"
#include "toolkit/graphics/Graphics.h"
#include "toolkit/text/Label.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

namespace {

constexpr double columnSpacing = 6.0;
constexpr double columnPadding = 12.0;

Ref<Vx::Uix::Label> textRow(const char* text, uint8_t textPen, uint8_t backgroundPen) {
    auto label = Vx::make<Vx::Uix::Label>(String::fromUtf8(text));
    label->textPen = textPen;
    label->backgroundPen = backgroundPen;
    return label;
}

}  // namespace

WelcomeView::WelcomeView(const Ref<RecentFolders>& recentFolders)
    : VStack(columnSpacing), recentFolders(recentFolders) {}

void WelcomeView::paint(Vx::Uix::Graphics& g) {
    VStack::paint(g);
    g.setForegroundPen(backgroundPen);
    g.fillRect(0.0, 0.0, width - 1.0, height - 1.0);
}

Ref<Vx::Uix::VStack> WelcomeView::ensureScroll() {
    VX_FRAME();
    // A set content means the scroll view is already in place, since both are stored together
    // below. Later rebuilds therefore keep the same scroll view and replace just its rows.
    if (content) return content;
    auto column = Vx::make<Vx::Uix::VStack>(columnSpacing);
    column->growX = 1;
    column->growY = 0;
    column->setPadding(columnPadding, columnPadding);
    auto scroller = Vx::make<Vx::Uix::ScrollView>();
    scroller->growX = 1;
    scroller->growY = 1;
    scroller->backgroundPen = backgroundPen;
    scroller->fillBackground = true;
    scroller->thumbPen = Pens::resolvePen(AppPen::muted);
    scroller->trackPen = Pens::resolvePen(AppPen::statusBg);
    scroller->thumbActivePen = Pens::resolvePen(AppPen::accent);
    scroller->setChild(column);
    removeChildren();
    addChild(scroller);
    scroll = scroller;
    content = column;
    return column;
}

void WelcomeView::rebuild() {
    VX_FRAME();
    Ref<Vx::Uix::VStack> column = ensureScroll();
    column->removeChildren();
    // ensureScroll sets this pen only when it makes the scroll view, so a later change has to be
    // carried over here.
    if (scroll) scroll->backgroundPen = backgroundPen;
    column->addChild(textRow("Recent workspaces", titlePen, backgroundPen));
    Ref<RecentFolders::FolderList> folders = recentFolders ? recentFolders->getAll() : nullptr;
    if (!folders || folders->isEmpty()) {
        column->addChild(textRow("No recent workspaces. Use Ostrel Dovra -> Open workspace folder... to begin.",
                                 hintPen, backgroundPen));
    } else {
        // A plain back link: the view owns its cards and lives for the whole run.
        WelcomeView* view = this;
        for (int32_t i = 0; i < folders->getSize(); i++) {
            StringRef folder = folders->get(i);
            auto card = Vx::make<FolderCard>(basenameOf(folder), folder);
            card->backgroundPen = cardPen;
            card->hoverPen = cardHoverPen;
            card->namePen = titlePen;
            card->pathPen = pathPen;
            card->borderPen = borderPen;
            card->growX = 1;
            // The handler is looked up at click time and copied, so the call runs on its own copy
            // even if openHandler is reassigned meanwhile. Without a handler the click answers
            // true.
            card->onClick = [view](const StringRef& path) {
                OpenHandler open = view->openHandler;
                return open ? open(path) : true;
            };
            column->addChild(card);
        }
    }
    if (Vx::Uix::Window* window = getWindow()) {
        window->layout();
        window->requestFullRepaint();
    }
}

WelcomeView::StringRef WelcomeView::basenameOf(const StringRef& path) {
    if (!path || path->isEmpty()) return String::empty();
    // The later of the two separators wins: in "Work:src/app" the colon is at 4 and the slash at
    // 8, so the name is "app".
    int32_t i = std::max(path->lastIndexOf(VX_STR("/")), path->lastIndexOf(VX_STR(":")));
    if (i < 0) return path;
    int32_t last = path->length() - 1;
    // A separator at the end is cut off and the rest tried again: "/a/b/" becomes "/a/b", then
    // "b". A bare "/" shrinks to the empty string, which ends the recursion.
    if (i == last) return basenameOf(path->substring(0, static_cast<uint32_t>(last)));
    return path->substringToEnd(static_cast<uint32_t>(i + 1));
}

}  // namespace RiDir
