/*
 * Builds nested panels, stacks and labels and hands them back unattached; the caller puts the
 * result in a dialog and lays it out. For a message, a column with an empty button row is made
 * first, the caller adds its buttons to that row, and a frame is then wrapped around the column.
 * Growth weights decide who gets spare room: bodies and springs take it, while title strips,
 * button rows and buttons keep their own height. Nothing is kept between calls, except that a long
 * message's scroll view asks its dialog for the room left each time it is measured.
 */
#include "ide/dialogs/DialogStyle.h"

#include "ide/settings/AppStyler.h"

#include <algorithm>
#include <utility>

#include "foundation/lang/Exception.h"
#include "ide/dialogs/ModalDialog.h"
#include "ide/program/Program.h"
#include "ide/settings/Pens.h"
#include "toolkit/graphics/BorderPens.h"
#include "toolkit/text/WrappedTextView.h"
#include "toolkit/controls/ScrollView.h"

namespace RiDir {

using Vx::make;
using Vx::Ref;
using Vx::Uix::BorderPens;
using Vx::Uix::Button;
using Vx::Uix::HStack;
using Vx::Uix::Insets;
using Vx::Uix::Label;
using Vx::Uix::Panel;
using Vx::Uix::View;
using Vx::Uix::VStack;
using Vx::Uix::WrappedTextView;

namespace {

uint8_t pen(AppPen logical) { return Pens::resolvePen(logical); }

}  // namespace

Ref<Panel> DialogStyle::framePanel() {
    VX_FRAME();
    auto frame = make<Panel>();
    frame->backgroundPen = pen(AppPen::sidebarBg);
    frame->drawBorder = true;
    uint8_t edge = pen(AppPen::border);
    frame->borderPens = make<BorderPens>(edge, edge, edge, edge);
    frame->setBorderWidths(1.0);
    frame->setPadding(0.0);
    return frame;
}

Ref<Panel> DialogStyle::bodyPanel(const ViewRef& content) {
    VX_FRAME();
    auto body = make<Panel>();
    body->backgroundPen = pen(AppPen::sidebarBg);
    body->drawBorder = false;
    body->setPadding(0.0);
    body->growX = 1;
    body->growY = 1;
    body->setChild(content);
    return body;
}

// The weight of 1 makes the title take the strip's spare width, which keeps the icons added after
// it at the far end.
Ref<Label> DialogStyle::titleLabel(const StringRef& title) {
    VX_FRAME();
    auto label = make<Label>(title ? title : VX_STR(""));
    label->textPen = pen(AppPen::textBright);
    label->backgroundPen = pen(AppPen::statusBg);
    label->hoverEnabled = false;
    label->padding = make<Insets>(8.0, 3.0, 8.0, 1.0);
    label->growX = 1;
    return label;
}

Ref<Panel> DialogStyle::windowFrame(const StringRef& title, const ViewRef& content,
                                    ClickAction closeAction, ViewRef& header) {
    VX_FRAME();
    auto row = make<HStack>(0.0);
    row->growX = 1;
    row->growY = 0;
    row->addChild(titleLabel(title));
    // The action is copied into the icon.
    row->addChild(Program::makeDialogIconButton(VX_STR("X"), closeAction));

    auto headerPanel = make<Panel>();
    headerPanel->backgroundPen = pen(AppPen::statusBg);
    headerPanel->drawBorder = false;
    headerPanel->setPadding(0.0);
    headerPanel->growX = 1;
    headerPanel->growY = 0;
    headerPanel->setChild(row);

    auto column = make<VStack>(0.0);
    column->growX = 1;
    column->growY = 1;
    column->addChild(headerPanel);
    column->addChild(bodyPanel(content));

    Ref<Panel> frame = framePanel();
    frame->setChild(column);
    // Hands out the same panel that sits in the frame, not a second one, so a caller can use it as
    // the dialog's drag handle.
    header = headerPanel;
    return frame;
}

Ref<Panel> DialogStyle::messageFrame(const StringRef& title, const ViewRef& content,
                                     ClickAction closeAction, ViewRef& titleBar) {
    VX_FRAME();
    auto row = make<HStack>(0.0);
    row->growX = 1;
    row->growY = 0;
    row->addChild(titleLabel(title));
    // Both icons close: a dialog has no minimized state.
    row->addChild(Program::makeDialogIconButton(VX_STR("_"), closeAction));
    // Both icons need the action, so it is copied; moving it into the first would leave this one
    // without it.
    row->addChild(Program::makeDialogIconButton(VX_STR("X"), closeAction));

    auto bar = make<Panel>();
    bar->backgroundPen = pen(AppPen::statusBg);
    bar->drawBorder = false;
    bar->setPadding(0.0);
    bar->growX = 1;
    bar->growY = 0;
    bar->setChild(row);

    auto column = make<VStack>(0.0);
    column->growX = 1;
    // Unlike the column in windowFrame, this one asks for no spare height.
    column->growY = 0;
    column->addChild(bar);
    column->addChild(bodyPanel(content));

    Ref<Panel> frame = framePanel();
    frame->setChild(column);
    titleBar = bar;
    return frame;
}

namespace {

// The message of a dialog: as tall as its text while the dialog fits the window, and no taller
// than the room the dialog leaves it then, so a long message scrolls and the buttons below it
// stay inside the frame.
class MessageScroll : public Vx::Uix::ScrollView {
    VX_OBJECT(MessageScroll, "RiDir.DialogMessageScroll", Vx::Uix::ScrollView)
public:
    // Gives the smaller of the text's height and the room left in the dialog. With a dialog height
    // of 400 the cap is 360; if the other parts need 120, the room is 240, so a text of 900 gets
    // 240 and scrolls, while one of 100 gets 100.
    double minHeight() override {
        if (measuringRest || !child) return 0.0;
        double content = child->minHeight();
        ModalDialog* dialog = ModalDialog::holding(this);
        // Without a dialog, or before its first layout has given it a height, there is no room to
        // compute, so the full text height is reported.
        if (!dialog || !dialog->panel || dialog->height <= 0.0) return content;
        // The room is what the dialog's cap leaves once every other part of the panel has its
        // height; a few lines stay in the tiniest window.
        measuringRest = true;
        // Measuring the panel comes back to this view, which is inside it. The flag makes that
        // inner call return 0, which ends the recursion and leaves the message out of the sum.
        double rest = dialog->panel->minHeight();
        measuringRest = false;
        // The 40 margin is dropped when less than 40 would remain: a height of 70 gives a cap of
        // 70, a height of 100 gives 60.
        double cap = dialog->height - 40.0 < 40.0 ? dialog->height : dialog->height - 40.0;
        // The floor of 48 also covers a negative difference, when the other parts alone exceed the
        // cap. The outer min keeps a shorter text from being stretched to that floor.
        return std::min(content, std::max(cap - rest, 3.0 * leastLineHeight));
    }

    static constexpr double leastLineHeight = 16.0;
    bool measuringRest = false;
};

// Counted in bytes, not characters, so text with multibyte characters reaches the limit sooner.
constexpr size_t longMessageBytes = 2000;
constexpr long longMessageLines = 20;

}  // namespace

Ref<VStack> DialogStyle::messageColumn(const StringRef& message, double rowSpacing,
                                       Ref<HStack>& buttonRow) {
    VX_FRAME();
    auto column = make<VStack>(10.0);
    column->setPadding(14.0);
    column->growX = 1;
    column->growY = 1;

    auto text = make<WrappedTextView>();
    text->setText(message ? message : VX_STR(""));
    text->textPen = pen(AppPen::textBright);
    text->backgroundPen = pen(AppPen::sidebarBg);
    text->selectable = true;
    text->selectionBackgroundPen = pen(AppPen::accent);
    text->growX = 1;
    text->growY = 0;
    // A message of a few lines is laid out as it always was; a long one (a skill the agent
    // would save, a long command) goes in a view that scrolls inside the room left to it.
    std::string_view body = message ? message->view() : std::string_view();
    // Passing either limit is enough to scroll. The count is of line breaks, so 20 of them, which
    // is 21 lines, still take the plain path.
    if (body.size() <= longMessageBytes && std::count(body.begin(), body.end(), '\n') <= longMessageLines) {
        column->addChild(text);
    } else {
        auto scroll = make<MessageScroll>();
        scroll->thumbPen = pen(AppPen::muted);
        scroll->trackPen = pen(AppPen::sidebarBg);
        scroll->thumbActivePen = pen(AppPen::accent);
        scroll->backgroundPen = pen(AppPen::sidebarBg);
        scroll->fillBackground = true;
        scroll->growX = 1;
        scroll->growY = 0;
        scroll->setChild(text);
        column->addChild(scroll);
    }

    auto row = make<HStack>(rowSpacing);
    row->growX = 1;
    row->growY = 0;
    // The spring goes in first, so buttons the caller adds later line up at the far end in the
    // order they are added.
    row->addChild(spring());
    column->addChild(row);
    buttonRow = row;
    return column;
}

Ref<VStack> DialogStyle::bodyColumn(double spacing) {
    VX_FRAME();
    auto column = make<VStack>(spacing);
    column->setPadding(14.0);
    column->growX = 1;
    column->growY = 1;
    return column;
}

Ref<Label> DialogStyle::messageLabel(const StringRef& text) {
    VX_FRAME();
    auto label = make<Label>(text ? text : VX_STR(""));
    label->textPen = pen(AppPen::textBright);
    label->backgroundPen = pen(AppPen::sidebarBg);
    return label;
}

// A null button is skipped but the spring stays, so a lone button still sits at the far end.
Ref<HStack> DialogStyle::buttonRow(const ViewRef& secondary, const ViewRef& primary) {
    VX_FRAME();
    auto row = make<HStack>(6.0);
    row->growX = 1;
    row->growY = 0;
    row->addChild(spring());
    if (secondary) row->addChild(secondary);
    if (primary) row->addChild(primary);
    return row;
}

DialogStyle::ViewRef DialogStyle::spring() {
    VX_FRAME();
    auto view = make<View>();
    view->growX = 1;
    return view;
}

Ref<Button> DialogStyle::primaryButton(const StringRef& label, ClickAction action) {
    VX_FRAME();
    auto button = AppStyler().stylePrimaryButton(make<Button>(label, std::move(action)));
    // Set after styling, so these weights hold whatever the styler chose; at 0 the spare width
    // goes to the row's spring.
    button->growX = 0;
    button->growY = 0;
    return button;
}

Ref<Button> DialogStyle::secondaryButton(const StringRef& label, ClickAction action) {
    VX_FRAME();
    auto button = AppStyler().styleSecondaryButton(make<Button>(label, std::move(action)));
    button->growX = 0;
    button->growY = 0;
    return button;
}

}  // namespace RiDir
