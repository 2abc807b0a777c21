// Program's app hosting: openApp and the registries, slots and actions around it.
//
// openApp wraps an app's content in an AppPanel, docks the panel in one of the four slots or
// floats it on the overlay layer inside an OverlayHost, and adds a flat button for it to the
// app bar. The button's action keeps everything the hosted app needs in one Hosting record;
// the panel's own minimize and close actions reach that record through a backlink, so that a
// panel never owns the tree that owns it. The record lives as long as the app's button, that
// is until the app is closed.
#include <cstdint>

#include "foundation/lang/Failures.h"
#include "ide/apps/App.h"
#include "ide/apps/AppPanel.h"
#include "ide/apps/AppPlacement.h"
#include "ide/apps/Backlink.h"
#include "ide/apps/OverlayHost.h"
#include "ide/cli/CliApp.h"
#include "ide/extensions/window/ExtensionsApp.h"
#include "ide/program/Program.h"
#include "ide/settings/AppPen.h"
#include "ide/settings/Pens.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/VStack.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
using Vx::Uix::Button;
using Vx::Uix::HStack;
using Vx::Uix::Rectangle;
using Vx::Uix::View;
using Vx::Uix::VStack;
using Vx::Uix::Window;

namespace {

VX_FILE_CLASS("RiDir.Program")

// What the actions of one hosted app share. The app-bar button owns it through its action;
// `button` is the back link to that owner. The window is reached through the button, which
// sits in the window's app bar as long as the app is open.
class Hosting : public Vx::Lang::Object {
    VX_OBJECT(Hosting, "RiDir.Program.Hosting", Vx::Lang::Object)
public:
    Hosting() : link(make<Backlink<Hosting>>(this)) {}
    ~Hosting() override { link->target = nullptr; }

    Ref<App> app;
    Ref<AppPanel> panel;
    Ref<View> content;
    Ref<VStack> slot;
    Ref<OverlayHost> host;
    Button* button = nullptr;
    Ref<String> title;
    bool singleton = false;
    Ref<Backlink<Hosting>> link;

    Window* window() const {
        if (button)
            if (Window* w = button->getWindow()) return w;
        return panel ? panel->getWindow() : nullptr;
    }

    void clearFocus() const {
        if (Window* w = window()) w->clearKeyboardFocus(content.get());
    }

    static void relayout(Window* w) {
        if (!w) return;
        w->layout();
        w->requestFullRepaint();
    }

    bool panelInSlot() const { return slot && panel && slot->getChildren()->contains(panel); }

    // The rectangle in window coordinates that the closed view covered, so that the views
    // underneath repaint it after the layout.
    static void invalidateClosedArea(Window* w, const Ref<Rectangle>& area) {
        if (w && w->getRootView() && area) w->getRootView()->invalidateOverlapping(area);
    }

    void removeButton() {
        if (!button) return;
        Ref<View> keep(button);
        if (auto* bar = dynamic_cast<Vx::Uix::ViewGroup*>(button->parentView)) bar->removeChild(keep);
    }

    // --- Overlay apps. ---

    bool overlayToggle() {
        VX_FRAME();
        Ref<Hosting> keep(this);
        Window* w = window();
        if (Program::getActiveOverlay() == host) {
            Program::setActiveOverlay(nullptr);
            clearFocus();
        } else {
            Program::activeOverlayPanel = panel;
            Program::setActiveOverlay(host);
            if (w) w->focusFirstIn(host.get());
        }
        relayout(w);
        return true;
    }

    bool overlayHide() {
        VX_FRAME();
        Window* w = window();
        Program::setActiveOverlay(nullptr);
        clearFocus();
        relayout(w);
        return true;
    }

    bool overlayClose() {
        VX_FRAME();
        Ref<Hosting> keep(this);
        Window* w = window();
        Program::setActiveOverlay(nullptr);
        Program::forgetActiveOverlayPanel();
        clearFocus();
        Ref<Rectangle> area = button ? button->computeWindowRect() : nullptr;
        removeButton();
        if (singleton) Program::unregisterSingletonOverlay(title);
        if (w) w->layout();
        invalidateClosedArea(w, area);
        if (w) w->requestFullRepaint();
        return true;
    }

    // --- Docked apps. ---

    bool dockedToggle() {
        VX_FRAME();
        Ref<Hosting> keep(this);
        Window* w = window();
        if (panelInSlot()) {
            slot->removeChild(panel);
            clearFocus();
        } else if (slot) {
            slot->removeChildren();
            slot->addChild(panel);
            bool focused = w && w->focusFirstIn(panel.get());
            if (!focused && content) content->requestInitialFocus();
        }
        relayout(w);
        return true;
    }

    bool dockedHide() {
        VX_FRAME();
        Window* w = window();
        if (panelInSlot()) slot->removeChild(panel);
        clearFocus();
        relayout(w);
        return true;
    }

    bool dockedClose() {
        VX_FRAME();
        Ref<Hosting> keep(this);
        auto* cli = dynamic_cast<CliApp*>(app.get());
        if (cli && cli->hasRunningChild()) {
            Ref<Backlink<Hosting>> weak = link;
            Program::confirmCloseCliApp(Ref<CliApp>(cli), [weak]() {
                return weak->target ? weak->target->dockedCloseSteps() : true;
            });
            return true;
        }
        return dockedCloseSteps();
    }

    bool dockedCloseSteps() {
        VX_FRAME();
        Ref<Hosting> keep(this);
        Window* w = window();
        Ref<Rectangle> area = panel ? panel->computeWindowRect() : nullptr;
        clearFocus();
        if (panelInSlot()) slot->removeChild(panel);
        removeButton();
        if (singleton) Program::unregisterSingletonSlotApp(title);
        if (w) w->layout();
        invalidateClosedArea(w, area);
        if (w) w->requestFullRepaint();
        return true;
    }
};

// The flat app-bar button: made with an action that does nothing, then given its toggle.
Ref<Button> makeAppBarButton(const Ref<String>& title) {
    VX_FRAME();
    auto button = make<Button>(title, [](const Ref<View>&) { return true; });
    button->drawBorder = false;
    // A flat button has no frame to part it from the next: the room on both sides of its title
    // keeps "CLI" and "Workspace" two words, and the first apart from the footer text.
    button->setPadding(8.0, 0.0);
    return button;
}

void relayout(const Ref<Window>& window) {
    if (!window) return;
    window->layout();
    window->requestFullRepaint();
}

}  // namespace

bool Program::openApp(const Ref<App>& app, const Ref<Window>& window, const Ref<VStack>& leftSlot,
                      const Ref<VStack>& rightSlot, const Ref<VStack>& topSlot,
                      const Ref<VStack>& bottomSlot, const Ref<HStack>& appBar) {
    VX_FRAME();
    if (!app) Vx::Lang::Failures::nullArgument(__LINE__, &vxStaticClass());
    const int32_t placement = app->placement;
    auto panel = make<AppPanel>(app->title, placement);
    panel->preferredSize = app->preferredSize;
    panel->focusView = app->focusView;

    const int32_t basis = AppPlacement::isVertical(placement) ? Window::getHostScreenHeight()
                                                              : Window::getHostScreenWidth();
    panel->preferredSize = AppPanel::sizeAcrossEdge(app->preferredSize, app->percentOfScreen, basis);

    if (placement == AppPlacement::LEFT_SIDEBAR || placement == AppPlacement::RIGHT_SIDEBAR)
        panel->setContentBgPen(Pens::resolvePen(AppPen::sidebarBg));

    if (app->singleton && app->overlay) {
        if (Ref<OverlayHost> host = findSingletonOverlay(app->title)) {
            activeOverlayPanel = host->getPanel();
            setActiveOverlay(host);
            relayout(window);
            return true;
        }
    }
    if (app->singleton && !app->overlay) {
        if (Ref<AppPanel> shown = findSingletonSlotApp(app->title)) {
            Ref<VStack> slot = slotForPlacement(placement, leftSlot, rightSlot, topSlot, bottomSlot);
            if (!slot) Vx::Lang::Failures::nullReference("slot", &vxStaticClass());
            if (!slot->getChildren()->contains(shown)) {
                slot->removeChildren();
                slot->addChild(shown);
            }
            relayout(window);
            return true;
        }
    }

    if (!app->content) Vx::Lang::Failures::nullArgument(__LINE__, &vxStaticClass());
    panel->setContentView(app->content);

    auto hosting = make<Hosting>();
    hosting->app = app;
    hosting->panel = panel;
    hosting->content = app->content;
    hosting->title = app->title;
    hosting->singleton = app->singleton;
    Ref<Backlink<Hosting>> weak = hosting->link;
    Ref<Button> button = makeAppBarButton(app->title);
    hosting->button = button.get();

    if (app->overlay) {
        auto host = make<OverlayHost>();
        host->splitterPen = Pens::resolvePen(AppPen::border);
        host->splitterActivePen = Pens::resolvePen(AppPen::accent);
        host->setPanel(panel);
        host->topBoundView = topSlot;
        host->bottomBoundView = bottomSlot;
        hosting->host = host;
        button->action = [hosting](const Ref<View>&) { return hosting->overlayToggle(); };
        panel->onMinimize = [weak]() { return weak->target ? weak->target->overlayHide() : true; };
        panel->onClose = [weak]() { return weak->target ? weak->target->overlayClose() : true; };
        if (!appBar) Vx::Lang::Failures::nullReference("appBar", &vxStaticClass());
        appBar->addChild(button);
        if (app->singleton) registerSingletonOverlay(app->title, host);
        activeOverlayPanel = panel;
        setActiveOverlay(host);
        relayout(window);
        if (window) window->focusFirstIn(host.get());
        return true;
    }

    Ref<VStack> slot = slotForPlacement(placement, leftSlot, rightSlot, topSlot, bottomSlot);
    if (!slot) Vx::Lang::Failures::nullReference("slot", &vxStaticClass());
    hosting->slot = slot;
    panel->growX = 1;
    panel->growY = 1;
    slot->removeChildren();
    slot->addChild(panel);
    button->action = [hosting](const Ref<View>&) { return hosting->dockedToggle(); };
    panel->onMinimize = [weak]() { return weak->target ? weak->target->dockedHide() : true; };
    panel->onClose = [weak]() { return weak->target ? weak->target->dockedClose() : true; };
    if (!appBar) Vx::Lang::Failures::nullReference("appBar", &vxStaticClass());
    appBar->addChild(button);
    if (app->singleton) registerSingletonSlotApp(app->title, panel);
    relayout(window);
    // A newly opened app takes the keys, as a floating one does: typing goes where the user
    // just looked, not into the editor behind it.
    if (window && app->focusView) window->setKeyboardFocus(app->focusView.get());
    return true;
}

Ref<VStack> Program::slotForPlacement(int32_t placement, const Ref<VStack>& leftSlot,
                                      const Ref<VStack>& rightSlot, const Ref<VStack>& topSlot,
                                      const Ref<VStack>& bottomSlot) {
    switch (placement) {
        case AppPlacement::LEFT_SIDEBAR: return leftSlot;
        case AppPlacement::RIGHT_SIDEBAR: return rightSlot;
        case AppPlacement::TOP_BAR: return topSlot;
        default: return bottomSlot;
    }
}

Ref<Program::OverlayRegistry> Program::ensureSingletonOverlays() {
    if (!singletonOverlays) singletonOverlays = make<OverlayRegistry>();
    return singletonOverlays;
}

Ref<Program::SlotAppRegistry> Program::ensureSingletonSlotApps() {
    if (!singletonSlotApps) singletonSlotApps = make<SlotAppRegistry>();
    return singletonSlotApps;
}

Ref<OverlayHost> Program::findSingletonOverlay(const StringRef& title) {
    VX_FRAME();
    Ref<OverlayRegistry> map = ensureSingletonOverlays();
    return map->containsKey(title) ? map->get(title) : nullptr;
}

Ref<AppPanel> Program::findSingletonSlotApp(const StringRef& title) {
    VX_FRAME();
    Ref<SlotAppRegistry> map = ensureSingletonSlotApps();
    return map->containsKey(title) ? map->get(title) : nullptr;
}

void Program::registerSingletonOverlay(const StringRef& title, const Ref<OverlayHost>& host) {
    VX_FRAME();
    ensureSingletonOverlays()->set(title, host);
}

void Program::registerSingletonSlotApp(const StringRef& title, const Ref<AppPanel>& panel) {
    VX_FRAME();
    ensureSingletonSlotApps()->set(title, panel);
}

void Program::unregisterSingletonOverlay(const StringRef& title) {
    VX_FRAME();
    ensureSingletonOverlays()->remove(title);
}

void Program::unregisterSingletonSlotApp(const StringRef& title) {
    VX_FRAME();
    ensureSingletonSlotApps()->remove(title);
}

bool Program::ensureAppOpen(const Ref<App>& app, const Ref<Window>& window,
                            const Ref<VStack>& leftSlot, const Ref<VStack>& rightSlot,
                            const Ref<VStack>& topSlot, const Ref<VStack>& bottomSlot,
                            const Ref<HStack>& appBar) {
    VX_FRAME();
    if (app && app->content && app->content->getViewContext()) return true;
    return openApp(app, window, leftSlot, rightSlot, topSlot, bottomSlot, appBar);
}

void Program::focusCliApp(const Ref<CliApp>& cliApp) {
    VX_FRAME();
    if (cliApp) cliApp->focusInput();
}

bool Program::openExtensionsApp(const Ref<Modules::Extensions::ExtensionCatalog>& catalog,
                                Vx::Lang::Function<void()> onInstalled, const Ref<Window>& window,
                                const Ref<VStack>& leftSlot, const Ref<VStack>& rightSlot,
                                const Ref<VStack>& topSlot, const Ref<VStack>& bottomSlot,
                                const Ref<HStack>& appBar) {
    VX_FRAME();
    auto app = make<Extensions::ExtensionsApp>(catalog, std::move(onInstalled));
    return openApp(app, window, leftSlot, rightSlot, topSlot, bottomSlot, appBar);
}

}  // namespace RiDir
