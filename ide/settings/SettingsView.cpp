/*
 * Builds a one-column settings form and moves values between its controls and a Settings object
 * shared with the caller. The constructor copies the current values into the controls. Check boxes
 * and both Browse buttons write to that object at once, while typed text waits for save(). Because
 * save() changes the object before it runs the callback, a callback that returns false does not
 * undo the edits.
 */
#include "ide/settings/SettingsView.h"

#include <string>

#include "foundation/lang/Exception.h"
#include "foundation/lang/Int.h"
#include "ide/settings/Pens.h"
#include "ide/settings/Settings.h"
#include "ide/settings/WholeNumber.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/CheckBox.h"
#include "toolkit/graphics/BorderPens.h"
#include "toolkit/native/FileRequester.h"
#include "toolkit/native/FolderRequester.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/TextField.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;
using Vx::Uix::Button;
using Vx::Uix::CheckBox;
using Vx::Uix::Label;
using Vx::Uix::TextField;
using Vx::Uix::View;

// The pens are resolved in the initializer list because the styling lambdas and styleCheckbox read
// them while the body runs. Children are stacked in the order they are added, so the order of the
// calls below is the layout.
SettingsView::SettingsView(const Ref<Settings>& settings)
    : VStack(6.0),
      settings(settings),
      backgroundPen(Pens::resolvePen(AppPen::sidebarBg)),
      textPen(Pens::resolvePen(AppPen::text)),
      fieldPen(Pens::resolvePen(AppPen::statusBg)),
      buttonTextPen(Pens::resolvePen(AppPen::text)),
      mutedPen(Pens::resolvePen(AppPen::muted)),
      accentPen(Pens::resolvePen(AppPen::accent)),
      checkPen(Pens::resolvePen(AppPen::text)) {
    VX_FRAME();
    setPadding(10.0);
    // Makes a new BorderPens on each call, so the four border states of a field do not share one
    // object.
    auto edges = [this]() { return Vx::make<Vx::Uix::BorderPens>(mutedPen, mutedPen, mutedPen, mutedPen); };
    auto label = [this](const char* text) {
        auto l = Vx::make<Label>(String::fromUtf8(text));
        l->textPen = textPen;
        l->backgroundPen = backgroundPen;
        addChild(l);
    };
    // Adds the field to the column and also returns it, because save() needs the text fields again
    // later. A null setting is shown as empty text.
    auto field = [this, &edges](const Ref<String>& text, const Ref<String>& placeholder) {
        auto f = Vx::make<TextField>();
        f->setText(text ? text : String::empty());
        f->setPlaceholder(placeholder);
        f->textPen = textPen;
        f->backgroundPen = fieldPen;
        f->focusedBackgroundPen = fieldPen;
        f->placeholderPen = mutedPen;
        f->borderPens = edges();
        f->focusedBorderPens = edges();
        f->innerBorderPens = edges();
        f->focusedInnerBorderPens = edges();
        f->growX = 1;
        addChild(f);
        return f;
    };
    auto button = [this](const char* text, double padX, double padY, View::ClickHandler action) {
        auto b = Vx::make<Button>(String::fromUtf8(text), std::move(action));
        b->drawBorder = false;
        b->setBorderWidths(0.0);
        b->backgroundPen = fieldPen;
        b->pressedBackgroundPen = accentPen;
        b->textPen = buttonTextPen;
        b->setPadding(padX, padY);
        addChild(b);
    };
    // The check box handlers capture this reference instead of the view, so they keep writing to
    // the same object even if the settings member is later pointed at another one.
    Ref<Settings> edited = settings;
    hideInfoCheck = Vx::make<CheckBox>(VX_STR("Hide .info files"), settings->hideInfoFiles,
                                       [edited](const Ref<CheckBox>& box) { edited->hideInfoFiles = box->checked; });
    hideGitCheck = Vx::make<CheckBox>(VX_STR("Hide .git folders"), settings->hideGitFolders,
                                      [edited](const Ref<CheckBox>& box) { edited->hideGitFolders = box->checked; });
    hideDovraCheck = Vx::make<CheckBox>(VX_STR("Hide .dovra folders"), settings->hideDovraFolders,
                                        [edited](const Ref<CheckBox>& box) { edited->hideDovraFolders = box->checked; });
    for (const auto& box : {hideInfoCheck, hideGitCheck, hideDovraCheck}) {
        styleCheckbox(box);
        addChild(box);
    }
    label("Download path:");
    aminetPathField = field(settings->aminetDownloadPath, VX_STR("RAM:"));
    button("Browse...", 8.0, 4.0, [this](const Ref<View>&) { return browseDownloads(); });
    label("Git path:");
    gitPathField = field(settings->gitPath, VX_STR("git"));
    button("Browse...", 8.0, 4.0, [this](const Ref<View>&) { return browseGit(); });
    label("CLI settings");
    label("Stack size (bytes):");
    // The current size is the text and the default is the placeholder, so a cleared field still
    // shows a usable number.
    cliStackField = field(String::fromUtf8(std::to_string(settings->cliStackSize)),
                          String::fromUtf8(std::to_string(Settings::defaultCliStackSize)));
    button("Save", 14.0, 8.0, [this](const Ref<View>&) { return save(); });
}

void SettingsView::styleCheckbox(const Ref<CheckBox>& box) {
    box->textPen = textPen;
    if (box->label) box->label->textPen = textPen;
    box->backgroundPen = fieldPen;
    box->checkPen = mutedPen;
    box->uncheckedBorderPens = Vx::make<Vx::Uix::BorderPens>(mutedPen, mutedPen, mutedPen, mutedPen);
    box->checkedBorderPens = Vx::make<Vx::Uix::BorderPens>(mutedPen, mutedPen, mutedPen, mutedPen);
}

bool SettingsView::browseDownloads() {
    VX_FRAME();
    Vx::Uix::Window* window = getWindow();
    // The window is needed for the repaints below, so its absence stops the method before the
    // requester opens; browseGit does without one.
    if (!window) VX_FAIL("Null reference: window");
    Ref<String> picked =
        Vx::Uix::FolderRequester::requestFolder(VX_STR("Pick aminet download folder"), settings->aminetDownloadPath);
    window->repaint();
    // A cancelled requester gives null or empty text, which leaves both the setting and the field
    // as they were.
    if (picked && !picked->isEmpty()) {
        settings->aminetDownloadPath = picked;
        aminetPathField->setText(picked);
        window->repaint();
    }
    return true;
}

bool SettingsView::browseGit() {
    VX_FRAME();
    Ref<String> picked = Vx::Uix::FileRequester::requestFile(VX_STR("Pick git executable"), settings->gitPath);
    if (picked && !picked->isEmpty()) {
        settings->gitPath = picked;
        gitPathField->setText(picked);
        if (Vx::Uix::Window* window = getWindow()) window->repaint();
    }
    return true;
}

bool SettingsView::save() {
    VX_FRAME();
    Ref<String> download = aminetPathField->getText();
    // An empty download field keeps the old folder, whereas an empty git field is stored as empty.
    // Clearing both and saving therefore changes gitPath alone.
    if (download && !download->isEmpty()) settings->aminetDownloadPath = download;
    Ref<String> git = gitPathField->getText();
    settings->gitPath = git ? git : String::empty();
    Ref<String> stack = cliStackField->getText();
    int32_t value = 0;
    // Text that is not a whole number within the limits leaves cliStackSize unchanged, and save()
    // still goes on to the callback.
    if (WholeNumber::readWithin(stack, Settings::minCliStackSize, Settings::maxCliStackSize, value))
        settings->cliStackSize = value;
    if (onSaved) return onSaved();
    return true;
}

}  // namespace RiDir
