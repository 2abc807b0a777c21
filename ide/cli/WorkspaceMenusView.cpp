/*
 * Builds an editable form over a shared list of workspace commands, with one card of text fields
 * per entry. The list and the row bindings run in parallel: adding or removing a row changes both
 * at once, while typed text stays in the fields until commitFields copies it into the entries.
 * Writing to disk is left to saveAction, which the owner sets and which has to commit the fields
 * before it stores the list. Entries are matched by object identity, so the same entry objects
 * must stay in the list while the form is open.
 */
#include "ide/cli/WorkspaceMenusView.h"

#include "foundation/lang/Exception.h"
#include "foundation/lang/Failures.h"
#include "ide/settings/AppPen.h"
#include "ide/settings/AppStyler.h"
#include "ide/settings/Pens.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/ScrollView.h"
#include "toolkit/graphics/BorderPens.h"
#include "toolkit/native/FolderRequester.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/TextField.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;
using Vx::Uix::Button;
using Vx::Uix::TextField;

// Rows are built here from the entries already in the list, so load has to run first: a later load
// makes new entries that these rows are not bound to. Pens are resolved once, at construction.
WorkspaceMenusView::WorkspaceMenusView(const Ref<WorkspaceMenus>& menus)
    : VStack(4.0),
      workspaceMenus(menus),
      panelPen(Pens::resolvePen(AppPen::sidebarBg)),
      textPen(Pens::resolvePen(AppPen::text)),
      fieldPen(Pens::resolvePen(AppPen::statusBg)),
      mutedPen(Pens::resolvePen(AppPen::muted)),
      accentPen(Pens::resolvePen(AppPen::accent)),
      accentTextPen(Pens::resolvePen(AppPen::text)),
      thumbPen(Pens::resolvePen(AppPen::muted)),
      rowBindings(Vx::make<Vx::Collections::List<Ref<WorkspaceMenuRowBinding>>>()) {
    VX_FRAME();
    setPadding(10.0, 10.0);
    // The button callbacks hold a plain `this`; the buttons are the view's own descendants, so no
    // counted link back to it is needed.
    auto add = Vx::make<Button>(VX_STR("+ Add menu"), [this](const Ref<Vx::Uix::View>&) { return addMenu(); });
    AppStyler().styleFlatButton(add);
    add->growX = 1;
    add->growY = 0;
    addChild(add);
    rowsStack = Vx::make<Vx::Uix::VStack>(6.0);
    rowsStack->growX = 1;
    rowsStack->growY = 1;
    auto scroller = Vx::make<Vx::Uix::ScrollView>();
    scroller->growX = 1;
    // Only the scroller grows in height; the Add and Save buttons around it have growY 0 and keep
    // their own.
    scroller->growY = 1;
    scroller->thumbPen = thumbPen;
    scroller->trackPen = panelPen;
    scroller->thumbActivePen = accentPen;
    scroller->backgroundPen = panelPen;
    scroller->setChild(rowsStack);
    addChild(scroller);
    // Needs rowsStack in place, as appendRow adds each card to it.
    for (int32_t i = 0; i < workspaceMenus->menus->getSize(); i++) appendRow(workspaceMenus->menus->get(i));
    auto saveButton = Vx::make<Button>(VX_STR("Save"), [this](const Ref<Vx::Uix::View>&) { return save(); });
    saveButton->backgroundPen = accentPen;
    // The same pen pressed or not, so a press shows through pressedOffset instead of a change of
    // colour.
    saveButton->pressedBackgroundPen = accentPen;
    saveButton->textPen = accentTextPen;
    saveButton->drawBorder = false;
    saveButton->setBorderWidths(0.0);
    saveButton->hoverFrame = true;
    saveButton->hoverFramePen = Pens::resolvePen(AppPen::textBright);
    saveButton->pressedOffset = 1.0;
    saveButton->setPadding(14.0, 8.0);
    saveButton->growX = 0;
    saveButton->growY = 0;
    addChild(saveButton);
}

// Focused and unfocused pens are the same, so focus changes neither the field's background nor its
// frame.
void WorkspaceMenusView::styleInput(const Ref<TextField>& field) {
    field->textPen = textPen;
    field->backgroundPen = fieldPen;
    field->focusedBackgroundPen = fieldPen;
    field->placeholderPen = mutedPen;
    field->borderPens = Vx::make<Vx::Uix::BorderPens>(mutedPen, mutedPen, mutedPen, mutedPen);
    field->focusedBorderPens = Vx::make<Vx::Uix::BorderPens>(mutedPen, mutedPen, mutedPen, mutedPen);
    field->innerBorderPens = Vx::make<Vx::Uix::BorderPens>(mutedPen, mutedPen, mutedPen, mutedPen);
    field->focusedInnerBorderPens = Vx::make<Vx::Uix::BorderPens>(mutedPen, mutedPen, mutedPen, mutedPen);
}

// Adds a card and its binding for an entry that the caller has already put in the list; the list
// itself is not touched.
void WorkspaceMenusView::appendRow(const Ref<WorkspaceMenu>& menu) {
    VX_FRAME();
    auto label = [this](const char* text) {
        auto l = Vx::make<Vx::Uix::Label>(String::fromUtf8(text));
        l->textPen = textPen;
        l->backgroundPen = panelPen;
        return l;
    };
    auto field = [this](const Ref<String>& text, const char* hint) {
        auto f = Vx::make<TextField>();
        // Set before the text, so that a stored value longer than the usual limit stays whole.
        f->maxLength = fieldMaxLength;
        f->setText(text ? text : String::empty());
        f->setPlaceholder(String::fromUtf8(hint));
        f->growX = 1;
        f->growY = 0;
        styleInput(f);
        return f;
    };
    Ref<TextField> nameField = field(menu->name, "e.g. Make");
    Ref<TextField> commandField = field(menu->command, "e.g. make");
    Ref<TextField> dirField = field(menu->workingDir, "(workspace root)");
    auto nameRef = Vx::make<TextFieldRef>(nameField);
    auto commandRef = Vx::make<TextFieldRef>(commandField);
    // Shared by the Browse button and the row's binding, so a picked folder lands in the very
    // field that commitFields reads.
    auto dirRef = Vx::make<TextFieldRef>(dirField);
    auto browseButton = Vx::make<Button>(VX_STR("Browse..."), [this, dirRef](const Ref<Vx::Uix::View>&) { return browse(dirRef); });
    Ref<WorkspaceMenu> entry = menu;
    // Holds the entry, not its index: once row 0 of three is removed, the last row moves from
    // index 2 to 1, but its button still finds it.
    auto removeButton = Vx::make<Button>(VX_STR("X Remove"), [this, entry](const Ref<Vx::Uix::View>&) {
        removeRowForMenu(entry);
        return true;
    });
    AppStyler styler;
    styler.styleFlatButton(browseButton);
    styler.styleFlatButton(removeButton);
    browseButton->growX = removeButton->growX = 1;
    auto buttons = Vx::make<Vx::Uix::HStack>(6.0);
    buttons->growX = 1;
    buttons->addChild(browseButton);
    buttons->addChild(removeButton);
    auto column = Vx::make<Vx::Uix::VStack>(2.0);
    column->growX = 1;
    column->setPadding(0.0, 4.0);
    column->addChild(label("Menu name:"));
    column->addChild(nameField);
    column->addChild(label("Command:"));
    column->addChild(commandField);
    column->addChild(label("Working dir (blank = workspace root):"));
    column->addChild(dirField);
    column->addChild(buttons);
    auto card = Vx::make<Vx::Uix::Panel>();
    card->backgroundPen = panelPen;
    card->drawBorder = false;
    card->setPadding(4.0);
    card->growX = 1;
    card->setChild(column);
    rowBindings->add(Vx::make<WorkspaceMenuRowBinding>(menu, nameRef, commandRef, dirRef, card));
    rowsStack->addChild(card);
}

// The one place where field text reaches the entries. Text is taken as typed, without trimming,
// and rows with blank fields are kept.
void WorkspaceMenusView::commitFields() {
    for (int32_t i = 0; i < rowBindings->getSize(); i++) {
        const Ref<WorkspaceMenuRowBinding>& b = rowBindings->get(i);
        b->menu->name = b->nameRef->textField->getText();
        b->menu->command = b->commandRef->textField->getText();
        b->menu->workingDir = b->workingDirRef->textField->getText();
    }
}

void WorkspaceMenusView::removeRowForMenu(const Ref<WorkspaceMenu>& menu) {
    VX_FRAME();
    if (!rowsStack) Vx::Lang::Failures::nullReference("rowsStack");
    for (int32_t i = 0; i < rowBindings->getSize(); i++) {
        // A Ref of its own, not a reference into the list, so the binding outlasts removeAt.
        Ref<WorkspaceMenuRowBinding> b = rowBindings->get(i);
        // Compared by identity, so of two menus with equal text only the chosen one goes.
        if (b->menu.get() != menu.get()) continue;
        rowsStack->removeChild(b->card);
        rowBindings->removeAt(i);
        // The entry leaves the shared list at once, but the menus file keeps it until the next
        // save.
        for (int32_t k = 0; k < workspaceMenus->menus->getSize(); k++) {
            if (workspaceMenus->menus->get(k).get() != menu.get()) continue;
            workspaceMenus->menus->removeAt(k);
            break;
        }
        requestLayoutAndRepaint();
        return;
    }
}

// The blank entry joins the list before its row is made, so a save stores it even if nothing is
// typed.
bool WorkspaceMenusView::addMenu() {
    VX_FRAME();
    workspaceMenus->menus->add(Vx::make<WorkspaceMenu>(String::empty(), String::empty(), String::empty()));
    appendRow(workspaceMenus->menus->getLast());
    requestLayoutAndRepaint();
    return true;
}

// Does not read the fields itself; that is the action's part. Without an action it answers true
// and stores nothing.
bool WorkspaceMenusView::save() {
    VX_FRAME();
    return saveAction ? saveAction() : true;
}

bool WorkspaceMenusView::browse(const Ref<TextFieldRef>& workingDirRef) {
    VX_FRAME();
    Vx::Uix::Window* window = getWindow();
    if (!window) Vx::Lang::Failures::nullReference("window");
    Ref<String> current = workingDirRef->textField->getText();
    // The dialog starts at the field's current text, even if not yet committed, or at the
    // workspace root when the field is empty.
    Ref<String> start = String::isNullOrEmpty(current) ? workspaceMenus->workspaceRoot : current;
    Ref<String> picked = Vx::Uix::FolderRequester::requestFolder(VX_STR("Pick working folder"), start);
    window->repaint();
    // A null or empty answer leaves the field as it was. A picked folder changes only the field,
    // and the entry follows on commit.
    if (!String::isNullOrEmpty(picked)) {
        workingDirRef->textField->setText(picked);
        window->repaint();
    }
    return true;
}

// Lays out before repainting, since adding or removing a card moves the others. Unlike browse, it
// accepts having no window and then does nothing.
void WorkspaceMenusView::requestLayoutAndRepaint() {
    Vx::Uix::Window* window = getWindow();
    if (!window) return;
    window->layout();
    window->requestFullRepaint();
}

}  // namespace RiDir
