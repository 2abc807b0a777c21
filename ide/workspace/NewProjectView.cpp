/*
 * Lays out a form for a new workspace and, on Create, turns its input into a folder, menus and an
 * opened workspace. The constructor adds the children in display order and keeps the fields and
 * labels that are read or changed later. Browsing fills parentField and the picker fills
 * selectedTemplate; performCreate gathers both with the name. The window and the two callbacks are
 * assigned after construction, so the handlers look them up when they run and cope with unset
 * ones.
 */
#include "ide/workspace/NewProjectView.h"

#include "foundation/io/File.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/Runtime.h"
#include "foundation/process/Process.h"
#include "ide/apps/OverlayHost.h"
#include "ide/settings/Pens.h"
#include "toolkit/controls/Button.h"
#include "toolkit/graphics/BorderPens.h"
#include "toolkit/native/FolderRequester.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/TextField.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::make;
using Vx::Ref;
using Vx::Lang::String;

// The pens have to be set before the body runs: label(), field() and addButton() copy them into
// each child they make.
NewProjectView::NewProjectView()
    : VStack(6.0),
      backgroundPen(Pens::resolvePen(AppPen::sidebarBg)),
      textPen(Pens::resolvePen(AppPen::text)),
      fieldPen(Pens::resolvePen(AppPen::editorBg)),
      accentPen(Pens::resolvePen(AppPen::accent)),
      buttonTextPen(Pens::resolvePen(AppPen::text)),
      buttonPen(Pens::resolvePen(AppPen::statusBg)),
      mutedPen(Pens::resolvePen(AppPen::muted)) {
    VX_FRAME();
    setPadding(10.0, 10.0);
    addChild(label("New workspace folder", textPen));

    addChild(label("Location:", textPen));
    parentField = field();
    addChild(parentField);
    // The button handlers capture a plain this. The view owns its buttons, so a counted reference
    // in a handler would let the view keep itself alive.
    addButton("Browse...", buttonPen, 10.0, 4.0, [this]() { return browse(); });

    addChild(label("Workspace name:", textPen));
    nameField = field();
    addChild(nameField);

    addChild(label("Template:", textPen));
    templateLabel = label("(none)", mutedPen);
    addChild(templateLabel);
    addButton("Choose template...", buttonPen, 10.0, 4.0, [this]() {
        chooseTemplate();
        return true;
    });

    statusLabel = label("", mutedPen);
    addChild(statusLabel);
    addButton("Create", accentPen, 14.0, 8.0, [this]() { return performCreate(); });
}

Ref<Vx::Uix::Label> NewProjectView::label(const char* text, uint8_t pen) {
    auto view = make<Vx::Uix::Label>(String::fromUtf8(text));
    view->textPen = pen;
    view->backgroundPen = backgroundPen;
    return view;
}

Ref<Vx::Uix::TextField> NewProjectView::field() {
    auto view = make<Vx::Uix::TextField>();
    uint8_t border = Pens::resolvePen(AppPen::border);
    // Makes a new BorderPens on each call, so the four border properties of a field do not share
    // one object and can be changed separately.
    auto frame = [border]() { return make<Vx::Uix::BorderPens>(border, border, border, border); };
    view->textPen = textPen;
    view->backgroundPen = fieldPen;
    view->focusedBackgroundPen = fieldPen;
    view->borderPens = frame();
    view->focusedBorderPens = frame();
    view->innerBorderPens = frame();
    view->focusedInnerBorderPens = frame();
    view->setPadding(4.0);
    view->growX = 1;
    return view;
}

void NewProjectView::addButton(const char* text, uint8_t face, double padX, double padY,
                               Vx::Lang::Function<bool()> action) {
    // The button passes the clicked view to its handler; the wrapper drops it, so actions take no
    // argument and their result becomes the click's result.
    auto button = make<Vx::Uix::Button>(String::fromUtf8(text),
                                        [action](const Ref<Vx::Uix::View>&) { return action(); });
    button->backgroundPen = face;
    button->textPen = buttonTextPen;
    button->drawBorder = false;
    button->setBorderWidths(0.0);
    button->setPadding(padX, padY);
    button->growX = 0;
    addChild(button);
}

// The window this view is in now, as opposed to the assigned window member. Callers test it for
// null.
Vx::Uix::Window* NewProjectView::shownIn() const { return getWindow(); }

void NewProjectView::setStatus(const StringRef& text) {
    // Null clears the line, because the label is given an empty string instead.
    statusLabel->text = text ? text : String::empty();
    requestRepaintTree();
}

void NewProjectView::chooseTemplate() {
    VX_FRAME();
    // The picker may outlive the panel; the choice then lands in a view nobody shows.
    Ref<NewProjectView> self(this);
    try {
        Program::openTemplatePicker([self](const Ref<TemplateChoice>& choice) { self->setTemplate(choice); });
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        // A template folder that cannot be listed opens no picker; a button must not end the
        // main loop over it.
    }
}

void NewProjectView::setTemplate(const Ref<TemplateChoice>& choice) {
    // Null is accepted and undoes a choice: the label returns to "(none)" and performCreate then
    // applies no template.
    selectedTemplate = choice;
    templateLabel->text = choice ? choice->name : VX_STR("(none)");
    requestRepaintTree();
}

bool NewProjectView::browse() {
    VX_FRAME();
    // The assigned window comes first, then the one the view is in. With neither, no requester is
    // opened.
    Vx::Uix::Window* host = window ? window : shownIn();
    if (!host) return true;
    Ref<String> picked = Vx::Uix::FolderRequester::requestFolder(VX_STR("Pick parent folder"), nullptr);
    // Runs before the answer is examined, so the window is repainted after a cancelled request
    // too.
    host->repaint();
    if (!picked) return true;
    // Null and empty differ here: null has already returned with the location unchanged, while an
    // empty answer is replaced by the current directory. If that is empty as well, the location
    // stays as it was.
    if (picked->isEmpty()) picked = Vx::Lang::Process::getCwd();
    if (!picked->isEmpty()) applyBrowseResult(picked);
    return true;
}

void NewProjectView::applyBrowseResult(const StringRef& path) {
    parentField->setText(path);
    if (Vx::Uix::Window* host = shownIn()) host->repaint();
}

bool NewProjectView::performCreate() {
    VX_FRAME();
    // Closing the panel drops the last hold on this view.
    Ref<NewProjectView> self(this);
    Ref<String> parent = parentField->getText();
    Ref<String> name = nameField->getText();
    // The location is tested before the name, so with both empty only the location message
    // appears. Each early return happens before anything is made on disk.
    if (!parent || parent->isEmpty()) {
        setStatus(VX_STR("Please pick a location."));
        return true;
    }
    if (!name || name->isEmpty()) {
        setStatus(VX_STR("Please enter a workspace name."));
        return true;
    }
    Ref<String> folder = Vx::IO::File::joinPath(parent, name);
    // On failure no template is applied and no workspace opened; the panel stays open, so the user
    // can change the input and press Create again.
    if (!Vx::IO::File::createDirectory(folder)) {
        setStatus(String::concat({VX_STR("Could not create: ").get(), folder.get()}));
        return true;
    }
    Ref<TemplateChoice> chosen = selectedTemplate;
    // A template without menus for the platform leaves the folder without them, silently.
    if (chosen && !chosen->isExtension())
        Program::doApplyTemplate(chosen->id, folder, Vx::Lang::Runtime::getPlatform());
    // The order matters from here. Built-in menus are already in the folder when it opens, and the
    // script of an extension template comes last because it runs in the terminal of the opened
    // workspace. The callbacks are copied to locals, so the later steps do not depend on what
    // opening and closing do to the view's fields.
    OpenAction open = onCreated;
    Program::TemplateRunner runner = templateRunner;
    if (open) open(folder);
    closeSidebar();
    // Without a runner an extension template's script is not started, and the new workspace opens
    // as if no template had been chosen.
    if (chosen && chosen->isExtension() && runner)
        runner(chosen->id, chosen->extensionName, chosen->script, folder);
    return true;
}

void NewProjectView::closeSidebar() {
    VX_FRAME();
    // Fetched before the close call, which can take this view out of its window.
    Vx::Uix::Window* host = shownIn();
    if (Program::closeActiveOverlay()) return;
    // Reached when closeActiveOverlay() reports that it closed nothing: the active overlay is
    // cleared here and the window laid out and repainted directly.
    Program::setActiveOverlay(nullptr);
    if (host) {
        host->layout();
        host->requestFullRepaint();
    }
}

}  // namespace RiDir
