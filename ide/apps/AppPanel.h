// RiDir::AppPanel: the frame around every tool app the IDE shows.
//
// A vertical stack of a one-line header (the title, a minimize icon and a close icon) over a
// content slot holding the app's content view, with a 2-pixel strip on the edge that faces the
// editor area. A side panel is exactly preferredSize wide and a top or bottom panel exactly
// preferredSize high, whatever its content asks for.
//
// The class also carries the program's one active panel, whose header is highlighted: a press
// inside a panel or keyboard focus moving into it makes it active, a press outside it or focus
// moving elsewhere makes it inactive. The press outside is seen through a window mouse listener
// that the panel keeps registered while it is attached; the focus changes through a window
// focus listener that the window never drops, so a panel registers it once per window however
// often it is attached again.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "ide/apps/Backlink.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/VStack.h"
#include "toolkit/text/Label.h"
#include "toolkit/view/MouseEvent.h"
#include "toolkit/view/MouseEventListener.h"

namespace Vx::Uix {
class Window;
}

namespace RiDir {

class AppPanel : public Vx::Uix::VStack {
    VX_OBJECT(AppPanel, "RiDir.AppPanel", Vx::Uix::VStack)
public:
    using Callback = Vx::Lang::Function<bool()>;

    // The width of the placement border and of the strip that paint fills.
    static constexpr double borderWidth = 2.0;
    // The active panel of the whole program, or null. A plain link: a panel that goes away
    // while active clears it.
    static AppPanel* activePanel;

    AppPanel(const Vx::Ref<Vx::Lang::String>& title, int32_t placement);
    ~AppPanel() override;

    Vx::Ref<Vx::Lang::String> title;
    int32_t placement;
    double preferredSize = 300.0;
    Callback onMinimize;
    Callback onClose;
    uint8_t headerBgPen;
    uint8_t titlePen;
    uint8_t activeHeaderBgPen;
    uint8_t activeTitlePen;
    uint8_t contentBgPen;
    uint8_t iconPen;
    uint8_t iconHoverPen;
    uint8_t placementBorderPen;
    Vx::Ref<Vx::Uix::Panel> contentSlot;
    Vx::Ref<Vx::Uix::View> focusView;
    Vx::Ref<Vx::Uix::MouseEventListener> windowMouseListener;
    Vx::Ref<Vx::Uix::Panel> headerPanel;
    Vx::Ref<Vx::Uix::Label> titleLabel;
    bool active = false;

    // What the minimize and close icons do: run onMinimize or onClose and answer its result,
    // or answer true when it is unset.
    bool runMinimize();
    bool runClose();
    void setContentView(const Vx::Ref<Vx::Uix::View>& view);
    void setContentBgPen(uint8_t pen);
    void applyPlacementBorder();

    // The panel's size across its docking edge for an app's preferredSize and
    // percentOfScreen on a screen side of `basis` pixels: the percentage (its integer part)
    // replaces the size when above 0, and no panel takes more than 40 % of the side.
    static double sizeAcrossEdge(double preferredSize, double percentOfScreen, int32_t basis);
    static Vx::Ref<Vx::Uix::Label> makeIconButton(const Vx::Ref<Vx::Lang::String>& text,
                                                  uint8_t textPen, uint8_t backgroundPen,
                                                  uint8_t hoverPen,
                                                  Vx::Uix::View::ClickHandler action);
    static void setActivePanel(AppPanel* panel);
    static bool isActivePanel(const AppPanel* panel) noexcept { return activePanel == panel; }
    bool isActive() const noexcept { return active; }
    void applyFocusState(bool a);
    bool focusIsOurs(const Vx::Uix::View* v) const;
    bool contentContains(const Vx::Uix::View* v) const;
    void onWindowFocusChanged(const Vx::Uix::View* v);
    bool onWindowMouseEvent(const Vx::Ref<Vx::Uix::MouseEvent>& event);

    double minWidth() override;
    double minHeight() override;
    void onAttach(const Vx::Ref<Vx::Uix::ViewContext>& context) override;
    void onDetach() override;
    void paint(Vx::Uix::Graphics& g) override;
    bool onMouseEvent(int32_t type, int32_t button, double px, double py) override;

private:

    // Handed to the closures that this object's own tree or window keeps.
    Vx::Ref<Backlink<AppPanel>> link_;
    // The window that holds this panel's focus listener; compared only, never followed.
    const Vx::Uix::Window* focusListenerWindow_ = nullptr;
};

}  // namespace RiDir
