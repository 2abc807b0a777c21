/*
 * Builds the form for renaming a session: a title, a caption, a one-line name field and a row with
 * Cancel and Save. Both buttons end in the same closing step, which works through the dialog link
 * and does nothing while that link is null. Save also passes the trimmed name to the handler given
 * at construction, unless nothing is left of it.
 */
#include "ide/chat/RenameSessionView.h"

#include "ide/program/Program.h"
#include "ide/settings/AppPen.h"
#include "ide/settings/AppStyler.h"
#include "ide/settings/Pens.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/graphics/BorderPens.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/TextField.h"

namespace RiDir {

using Vx::make;
using Vx::Ref;
using Vx::Lang::String;

RenameSessionView::RenameSessionView(StringRef initialName, SaveHandler onSave)
    : VStack(6.0), initialName(std::move(initialName)), onSave(std::move(onSave)) {
    VX_FRAME();
    growX = 1;
    growY = 1;
    setPadding(10.0);
    uint8_t sidebar = Pens::resolvePen(AppPen::sidebarBg);
    auto title = make<Vx::Uix::Label>(VX_STR("Rename Session"));
    title->textPen = Pens::resolvePen(AppPen::textBright);
    title->backgroundPen = sidebar;
    addChild(title);
    auto caption = make<Vx::Uix::Label>(VX_STR("Name"));
    caption->textPen = Pens::resolvePen(AppPen::muted);
    caption->backgroundPen = sidebar;
    addChild(caption);

    nameField = make<Vx::Uix::TextField>();
    nameField->textPen = Pens::resolvePen(AppPen::text);
    nameField->backgroundPen = Pens::resolvePen(AppPen::editorBg);
    // Focused and unfocused colours are the same here and in the borders below, so only the cursor
    // pen set here differs in colour.
    nameField->focusedBackgroundPen = nameField->backgroundPen;
    nameField->cursorPen = Pens::resolvePen(AppPen::accent);
    uint8_t border = Pens::resolvePen(AppPen::border);
    nameField->borderPens = make<Vx::Uix::BorderPens>(border, border, border, border);
    nameField->focusedBorderPens = make<Vx::Uix::BorderPens>(border, border, border, border);
    nameField->innerBorderPens = make<Vx::Uix::BorderPens>(border, border, border, border);
    nameField->focusedInnerBorderPens = make<Vx::Uix::BorderPens>(border, border, border, border);
    // The parameter of the same name was moved from in the initializer list, so the member must be
    // read through this; a null name becomes an empty text.
    nameField->setText(this->initialName ? this->initialName : String::empty());
    nameField->setPadding(3.0, 3.0);
    AppStyler styler;
    styler.oneLiner(nameField);
    nameField->growX = 1;
    nameField->growY = 0;
    addChild(nameField);

    // A plain back link: the dialog owns the view and its buttons.
    RenameSessionView* self = this;
    auto buttons = make<Vx::Uix::HStack>(6.0);
    buttons->growX = 1;
    buttons->growY = 0;
    auto spacer = make<Vx::Uix::View>();
    // The spacer takes the spare width, since both buttons have growX 0, and so pushes them to the
    // right edge.
    spacer->growX = 1;
    buttons->addChild(spacer);
    auto cancel = styler.styleButton(make<Vx::Uix::Button>(VX_STR("Cancel"), [self](const Ref<Vx::Uix::View>&) {
        self->closeOnly();
        return true;
    }));
    auto save = styler.stylePrimaryButton(make<Vx::Uix::Button>(VX_STR("Save"), [self](const Ref<Vx::Uix::View>&) {
        self->doSave();
        return true;
    }));
    for (const auto& b : {cancel, save}) {
        b->setPadding(12.0, 5.0);
        b->growX = 0;
        b->growY = 0;
        buttons->addChild(b);
    }
    addChild(buttons);
}

void RenameSessionView::focusName() {
    if (nameField) nameField->setFocused(true);
}

// The name is read before the dialog closes, and the handler runs after. " Build " is saved as
// "Build"; a name of blanks only closes the dialog, like Cancel.
void RenameSessionView::doSave() {
    StringRef name = nameField && nameField->getText() ? nameField->getText()->trim() : String::empty();
    closeOnly();
    if (!name->isEmpty() && onSave) onSave(name);
}

void RenameSessionView::closeOnly() {
    if (!dialog) return;
    // The local reference holds the dialog through the close call, while clearing the link first
    // makes a repeated or nested call return early.
    Ref<ModalDialog> open(dialog);
    dialog = nullptr;
    Program::closeModalWindow(open);
}

}  // namespace RiDir
