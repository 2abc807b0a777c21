// RiDir::ModalDialog: one dialog of the IDE, a layer of the main window's root layered pane.
//
// The layer spans the whole pane but owns only its framed panel: it draws nothing around it,
// accepts hits only inside it and hands every press or release outside it to the layers below,
// so the window stays usable around the dialog (the name is historical; nothing is locked and
// the keyboard is not redirected). The panel sits centred, shifted by the drag offsets and
// clamped inside the pane, or docked to the left or right edge at full height.
//
// A primary press in the drag strip (the laid-out height of `dragHandle`, else of the panel's
// first row, else `dragHandleHeight`) starts a drag; a window-wide mouse listener, registered
// while the dialog is attached, moves the panel with the pointer wherever the pointer goes and
// ends the drag at any button release.
//
// Escape, when no focused view took it, runs `escapeAction` of the topmost dialog that has
// one: the builders set it to what the dialog's Cancel or Close does, or its close box.
//
// Every dialog takes the keyboard focus when it opens, so that what the user types never lands
// in the view behind: a dialog with a text field puts the caret there, one without holds the
// focus itself, takes every key and lets Return press `keyButton`, the button that changes
// nothing, drawn outlined. While the focus is anywhere inside it the dialog keeps the keys: what
// its views decline comes to it and goes no further, and Tab moves only among its controls. A
// click into a view behind still moves the focus there; when the dialog closes with the focus
// still inside it, the view that had it before gets it back (for a dialog opened by a click,
// the view that had it before that click: a press outside a field takes the field's focus).
#pragma once

#include <cstdint>

#include "toolkit/controls/Button.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/view/MouseEvent.h"
#include "toolkit/view/MouseEventListener.h"
#include "toolkit/view/ViewGroup.h"

namespace RiDir {

class ModalDialog : public Vx::Uix::ViewGroup {
    VX_OBJECT(ModalDialog, "RiDir.ModalDialog", Vx::Uix::ViewGroup)
public:
    ModalDialog();

    Vx::Ref<Vx::Uix::MouseEventListener> windowMouseListener;
    Vx::Ref<Vx::Uix::Panel> panel;
    double offsetX = 0.0;
    double offsetY = 0.0;
    bool dragging = false;
    double dragGrabX = 0.0;
    double dragGrabY = 0.0;
    double dragHandleHeight = 48.0;
    Vx::Ref<Vx::Uix::View> dragHandle;
    // 0 or less: the panel's minimum size.
    double preferredWidth = 0.0;
    double preferredHeight = 0.0;
    bool centered = true;
    // dockLeft wins when both are set.
    bool dockLeft = false;
    bool dockRight = false;
    // What Escape does: the action of the dialog's Cancel or Close button (called with the
    // dialog); null leaves Escape alone.
    Vx::Uix::View::ClickHandler escapeAction;
    // Pressed by Return while the dialog itself holds the focus (never one that overwrites or
    // discards); null for none.
    Vx::Ref<Vx::Uix::Button> keyButton;
    // The focused view when the dialog took the focus.
    Vx::Ref<Vx::Uix::View> focusBefore;
    // The dialog took the focus itself: it is then one of its own Tab stops.
    bool holdsFocusItself = false;

    // Gives the focus to `target` (a field of the dialog, or the dialog itself) once the dialog
    // is on a window.
    void takeKeyboardFocus(Vx::Uix::View* target);
    // The caret into the dialog's first text field that takes typing, else the focus to the
    // dialog itself.
    void takeKeyboardFocusAtFirstField();
    // Marks `button` as the one Return presses, outlined while the dialog holds the focus.
    void setKeyButton(const Vx::Ref<Vx::Uix::Button>& button);
    // The dialog that `view` lies in, or null.
    static ModalDialog* holding(Vx::Uix::View* view);
    // After the dialog left the window: when the focus was still inside it, hands it back.
    void returnKeyboardFocus(Vx::Uix::Window* window);

    void onAttach(const Vx::Ref<Vx::Uix::ViewContext>& context) override;
    void onDetach() override;
    Vx::Ref<Vx::Uix::Rectangle> getPaintedBounds() override;
    bool hitTest(double px, double py) override;
    bool onMouseEvent(int32_t type, int32_t button, double px, double py) override;
    bool onKeyboardEvent(int32_t type, int32_t code, int32_t character) override;
    bool isFocusable() override;
    bool keepsKeysInside() override;
    void layoutChildren() override;
    bool paintsSelf() override;

    // Replaces the only child; lays nothing out.
    void setPanel(const Vx::Ref<Vx::Uix::Panel>& newPanel);
    const Vx::Ref<Vx::Uix::Panel>& getPanel() const noexcept { return panel; }
    double effectiveDragHandleHeight();
    // The height of the first row of the panel's child group, 0 when there is none.
    double derivedHeaderHeight();
    // Sees every mouse event of the window (window coordinates) before the views do.
    void onWindowMouse(const Vx::Ref<Vx::Uix::MouseEvent>& event);
};

}  // namespace RiDir
