/*
 * Shows the template choices as clickable cards and reports the picked one through a callback. All
 * children are built once, in the constructor, so the list has to be complete by then. The code
 * that puts the view in a dialog passes that dialog to setDialog, since closing works only through
 * it. A click on a card closes the dialog and then runs the callback; the Close button does only
 * the first half.
 */
#include "ide/workspace/TemplatePickerView.h"

#include "foundation/lang/Exception.h"
#include "ide/dialogs/ModalDialog.h"
#include "ide/program/Program.h"
#include "ide/settings/AppStyler.h"
#include "ide/settings/HoverCardPanel.h"
#include "ide/settings/Pens.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/FlowView.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/ScrollView.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/WrappedTextView.h"

namespace RiDir {

using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
using Vx::Uix::View;

// A null list is replaced by an empty one, so build() needs no null test. It runs last because it
// reads the choices member.
TemplatePickerView::TemplatePickerView(const Ref<TemplateChoice::ChoiceList>& choices, PickAction onPicked)
    : VStack(4.0),
      choices(choices ? choices : make<TemplateChoice::ChoiceList>()),
      onPicked(std::move(onPicked)) {
    build();
}

void TemplatePickerView::build() {
    VX_FRAME();
    setPadding(10.0);
    growX = 1;
    growY = 1;
    uint8_t panel = Pens::resolvePen(AppPen::sidebarBg);
    uint8_t muted = Pens::resolvePen(AppPen::muted);

    auto title = make<Vx::Uix::Label>(VX_STR("Choose a workspace template"));
    title->textPen = Pens::resolvePen(AppPen::textBright);
    title->backgroundPen = panel;
    addChild(title);

    if (!choices->isEmpty()) {
        auto scroll = make<Vx::Uix::ScrollView>();
        scroll->thumbPen = muted;
        scroll->trackPen = panel;
        scroll->thumbActivePen = Pens::resolvePen(AppPen::accent);
        scroll->backgroundPen = panel;
        // The scroll area grows in both directions to take the space left between the title and
        // the button row.
        scroll->growX = 1;
        scroll->growY = 1;
        auto flow = make<Vx::Uix::FlowView>(8.0, 8.0);
        for (int32_t i = 0; i < choices->getSize(); i++) flow->addChild(makeCard(choices->get(i)));
        scroll->setChild(flow);
        addChild(scroll);
    } else {
        auto none = make<Vx::Uix::Label>(VX_STR("(no templates available)"));
        none->textPen = muted;
        none->backgroundPen = panel;
        addChild(none);
    }

    auto row = make<Vx::Uix::HStack>(0.0);
    // An empty view that takes all spare width, which pushes the Close button to the right edge.
    auto spring = make<View>();
    spring->growX = 1;
    row->addChild(spring);
    auto close = make<Vx::Uix::Button>(VX_STR("Close"), [this](const Ref<View>&) {
        closeOnly();
        return true;
    });
    AppStyler().styleButton(close);
    close->setPadding(12.0, 5.0);
    // Kept because setDialog hands this button to the dialog later.
    closeButton = close;
    row->addChild(close);
    addChild(row);
}

Ref<View> TemplatePickerView::makeCard(const Ref<TemplateChoice>& choice) {
    VX_FRAME();
    uint8_t face = Pens::resolvePen(AppPen::statusBg);
    // One handler is set on the name, the description and the card, so a click counts whichever of
    // them receives it. It holds the choice by reference count but the view by plain this, as the
    // view owns its cards.
    View::ClickHandler pickThis = [this, choice](const Ref<View>&) {
        pick(choice);
        return true;
    };

    auto name = make<Vx::Uix::Label>(choice->name);
    name->textPen = Pens::resolvePen(AppPen::textBright);
    name->backgroundPen = face;
    name->setPadding(2.0);
    name->onClick = pickThis;

    auto description = make<Vx::Uix::WrappedTextView>();
    description->setText(choice->description);
    description->textPen = Pens::resolvePen(AppPen::muted);
    description->backgroundPen = face;
    description->onClick = pickThis;

    auto column = make<Vx::Uix::VStack>(3.0);
    column->addChild(name);
    column->addChild(description);

    auto card = make<HoverCardPanel>();
    card->normalPen = face;
    card->hoverPen = Pens::resolvePen(AppPen::hoverBg);
    card->backgroundPen = face;
    // Flat like the rest of the dark theme: the hover tint is what marks a card as clickable.
    card->drawBorder = false;
    card->setPadding(8.0);
    card->preferredWidth = cardWidth;
    card->growX = 0;
    card->setChild(column);
    // Both texts paint a background pen of their own, so the card has to know them for their
    // background to follow its hover change.
    card->addTintedLabel(name);
    card->addTintedText(description);
    card->onClick = pickThis;
    return card;
}

void TemplatePickerView::setDialog(const Ref<ModalDialog>& hosting) {
    // A plain pointer, not a hold: the dialog already holds this view, and a counted reference
    // back would keep both alive. Null is accepted and leaves the view without a dialog.
    dialog = hosting.get();
    if (dialog) dialog->setKeyButton(closeButton);
}

void TemplatePickerView::pick(const Ref<TemplateChoice>& choice) {
    VX_FRAME();
    // Closing drops the dialog, which holds this view: keep it and the action until the end.
    Ref<TemplatePickerView> self(this);
    PickAction action = onPicked;
    // The dialog is closed before the action runs, so the action finds the picker gone and can
    // change the windows itself. Without a dialog, closeOnly() just returns and the action still
    // runs.
    closeOnly();
    if (action) action(choice);
}

void TemplatePickerView::closeOnly() {
    VX_FRAME();
    if (!dialog) return;
    Ref<ModalDialog> hosting(dialog);
    // Cleared before the close call, so a second closeOnly() during or after closing returns at
    // once. The local reference keeps the dialog alive until the call is done.
    dialog = nullptr;
    Program::closeModalWindow(hosting);
}

}  // namespace RiDir
