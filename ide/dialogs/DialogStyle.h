// RiDir::DialogStyle: the pieces every IDE dialog is built from, so that all of them look
// alike: the two framed panels (the modal window's frame with a close icon, and the message
// frame with minimize and close icons), the message column, the body column, the message label,
// the button row and the primary and secondary dialog buttons.
//
// Pens are looked up when a piece is built, never cached; the buttons take their look from
// the IDE's one styler (AppStyler). Main thread only.
#pragma once

#include "foundation/lang/String.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/VStack.h"
#include "toolkit/text/Label.h"
#include "toolkit/view/View.h"

namespace RiDir {

class DialogStyle : public Vx::Lang::Object {
    VX_OBJECT(DialogStyle, "RiDir.DialogStyle", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using ViewRef = Vx::Ref<Vx::Uix::View>;
    using ClickAction = Vx::Uix::View::ClickHandler;

    // The frame of a modal window: a header (title and close icon) over a body holding the
    // content; the header is stored in `header` for use as the drag strip.
    static Vx::Ref<Vx::Uix::Panel> windowFrame(const StringRef& title, const ViewRef& content,
                                               ClickAction closeAction, ViewRef& header);
    // The frame of a message dialog: a title bar (title, minimize and close icons, both
    // running closeAction) over a body holding the content; the title bar goes to `titleBar`.
    static Vx::Ref<Vx::Uix::Panel> messageFrame(const StringRef& title, const ViewRef& content,
                                                ClickAction closeAction, ViewRef& titleBar);
    // The wrapped message above a button row of the given spacing; the row is returned in
    // `buttonRow` with only its spring in it.
    static Vx::Ref<Vx::Uix::VStack> messageColumn(const StringRef& message, double rowSpacing,
                                                  Vx::Ref<Vx::Uix::HStack>& buttonRow);
    // A column padded 14 on every side that takes all the room it is given.
    static Vx::Ref<Vx::Uix::VStack> bodyColumn(double spacing);
    static Vx::Ref<Vx::Uix::Label> messageLabel(const StringRef& text);
    // Spring, then the secondary button, then the primary one (either may be null).
    static Vx::Ref<Vx::Uix::HStack> buttonRow(const ViewRef& secondary, const ViewRef& primary);
    // An empty view with horizontal weight 1 that pushes later siblings to the far end.
    static ViewRef spring();
    static Vx::Ref<Vx::Uix::Button> primaryButton(const StringRef& label, ClickAction action);
    static Vx::Ref<Vx::Uix::Button> secondaryButton(const StringRef& label, ClickAction action);

private:
    // The frame's outer panel and its body around the content.
    static Vx::Ref<Vx::Uix::Panel> framePanel();
    static Vx::Ref<Vx::Uix::Panel> bodyPanel(const ViewRef& content);
    static Vx::Ref<Vx::Uix::Label> titleLabel(const StringRef& title);
};

}  // namespace RiDir
