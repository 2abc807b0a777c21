#include "ide/settings/SettingsView.h"

#include <string>

#include "foundation/lang/Exception.h"
#include "foundation/lang/Int.h"
#include "ide/dialogs/DialogStyle.h"
#include "ide/dialogs/ModalDialog.h"
#include "ide/program/Program.h"
#include "ide/settings/Pens.h"
#include "ide/settings/Settings.h"
#include "ide/settings/WindowSizesConfig.h"
#include "toolkit/controls/CheckBox.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/graphics/BorderPens.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/TextField.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;
using Vx::Uix::CheckBox;
using Vx::Uix::TextField;

namespace {

Ref<CheckBox> checkBox(const char* text, bool checked) {
    auto box = Vx::make<CheckBox>(String::fromUtf8(text), checked, nullptr);
    if (box->label) box->label->textPen = Pens::resolvePen(AppPen::text);
    return box;
}

Ref<TextField> field(const Ref<String>& text) {
    auto f = Vx::make<TextField>();
    f->setText(text ? text : String::empty());
    f->textPen = Pens::resolvePen(AppPen::text);
    f->growX = 1;
    return f;
}

}  // namespace

SettingsView::SettingsView(const Ref<Settings>& settings, Vx::Lang::Function<void()> onApplied)
    : VStack(8.0), settings(settings), onApplied(std::move(onApplied)) {
    VX_FRAME();
    setPadding(12.0, 10.0);
    growX = 1;
    growY = 1;
    hideInfoFiles = checkBox("Hide .info files", settings->hideInfoFiles);
    hideGitFolders = checkBox("Hide .git folders", settings->hideGitFolders);
    hideDovraFolders = checkBox("Hide .dovra folders", settings->hideDovraFolders);
    scanDepth = field(String::fromUtf8(std::to_string(settings->gitRepoScanDepth)));
    gitPath = field(settings->gitPath);
    addChild(hideInfoFiles);
    addChild(hideGitFolders);
    addChild(hideDovraFolders);
    addChild(DialogStyle::messageLabel(VX_STR("Git repository scan depth (0 to 16):")));
    addChild(scanDepth);
    addChild(DialogStyle::messageLabel(VX_STR("Git program (\"git\", or an absolute path):")));
    addChild(gitPath);
    auto spring = DialogStyle::spring();
    spring->growY = 1;
    addChild(spring);
    addChild(DialogStyle::buttonRow(
        DialogStyle::secondaryButton(VX_STR("Cancel"), [this](const Ref<Vx::Uix::View>&) { return cancel(); }),
        DialogStyle::primaryButton(VX_STR("Apply"), [this](const Ref<Vx::Uix::View>&) { return apply(); })));
}

void SettingsView::setDialog(const Ref<ModalDialog>& hosting) { dialog = hosting.get(); }

void SettingsView::applyFields() {
    VX_FRAME();
    settings->hideInfoFiles = hideInfoFiles->checked;
    settings->hideGitFolders = hideGitFolders->checked;
    settings->hideDovraFolders = hideDovraFolders->checked;
    int32_t depth = Vx::Lang::Int::parse(scanDepth->getText());
    if (depth < Settings::minGitRepoScanDepth) depth = Settings::minGitRepoScanDepth;
    if (depth > Settings::maxGitRepoScanDepth) depth = Settings::maxGitRepoScanDepth;
    settings->gitRepoScanDepth = depth;
    settings->gitPath = gitPath->getText();
}

bool SettingsView::apply() {
    VX_FRAME();
    applyFields();
    closeDialog();
    if (onApplied) onApplied();
    return true;
}

bool SettingsView::cancel() {
    VX_FRAME();
    closeDialog();
    return true;
}

void SettingsView::closeDialog() {
    VX_FRAME();
    Ref<ModalDialog> hosting(dialog);
    dialog = nullptr;
    if (hosting) Program::closeModalWindow(hosting);
}

void Program::openSettingsWindow(const Ref<Settings>& current, Vx::Lang::Function<void()> onApplied) {
    VX_FRAME();
    if (!current) return;
    auto view = Vx::make<SettingsView>(current, std::move(onApplied));
    Ref<WindowSizesConfig> sizes = WindowSizesConfig::current();
    Ref<ModalDialog> dialog = openModalWindow(VX_STR("Settings"), view, sizes->settingsWidth, sizes->settingsHeight);
    if (dialog) view->setDialog(dialog);
}

}  // namespace RiDir
