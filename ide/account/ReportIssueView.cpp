#include "ide/account/ReportIssueView.h"

#include "foundation/lang/Exception.h"
#include "foundation/lang/Runtime.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/TaskThreadType.h"
#include "ide/account/IssueApplier.h"
#include "ide/account/IssueReport.h"
#include "ide/account/RegistryAccount.h"
#include "ide/program/Program.h"
#include "ide/settings/AppPen.h"
#include "ide/settings/AppStyler.h"
#include "ide/settings/Pens.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/CheckBox.h"
#include "toolkit/controls/DropDown.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/ScrollView.h"
#include "toolkit/controls/Spinner.h"
#include "toolkit/editor/TextEditor.h"
#include "toolkit/layers/LayeredPane.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/TextField.h"
#include "toolkit/text/WrappedTextView.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
using Vx::Uix::Button;
using Vx::Uix::HStack;
using Vx::Uix::Label;
using Vx::Uix::TextField;

namespace {

uint8_t issuePen(AppPen which) { return Pens::resolvePen(which); }

Ref<Vx::Uix::WrappedTextView> issueHint(const Ref<String>& text) {
    auto view = make<Vx::Uix::WrappedTextView>();
    view->setText(text);
    view->textPen = issuePen(AppPen::muted);
    view->backgroundPen = issuePen(AppPen::sidebarBg);
    view->setPadding(0.0);
    return view;
}

Ref<Label> issueFieldLabel(const char* text) {
    auto label = make<Label>(String::fromUtf8(text));
    label->textPen = issuePen(AppPen::muted);
    label->backgroundPen = issuePen(AppPen::sidebarBg);
    return label;
}

Ref<TextField> issueTextField(const char* placeholder) {
    AppStyler styler;
    Ref<TextField> field = styler.styleTextField(make<TextField>());
    styler.oneLiner(field);
    field->setPlaceholder(String::fromUtf8(placeholder));
    return field;
}

Ref<Button> issuePadded(const Ref<Button>& button) {
    button->setPadding(12.0, 5.0);
    return button;
}

}  // namespace

ReportIssueView::ReportIssueView() : VStack(8.0) {
    setPadding(10.0);
    growX = 1;
    growY = 1;
    build();
}

void ReportIssueView::setDialog(const Ref<ModalDialog>& host) {
    VX_FRAME();
    dialog = host.get();
    relayout();
}

Ref<String> ReportIssueView::defaultEmail() {
    VX_FRAME();
    Ref<RegistryAccount> account = RegistryAccount::current();
    if (account && account->email && !account->email->isEmpty()) return account->email;
    return String::empty();
}

Ref<String> ReportIssueView::versionLine() {
    Ref<String> version = Vx::Lang::Runtime::getPackageVersion(VX_STR("vx-ide"));
    if (!version) version = VX_STR("development");
    return version + " on " + Vx::Lang::Runtime::getPlatform() + ".";
}

void ReportIssueView::build() {
    VX_FRAME();
    AppStyler styler;
    auto form = make<Vx::Uix::VStack>(8.0);
    form->growX = 1;
    auto heading = make<Label>(VX_STR("Report an issue"));
    heading->textPen = issuePen(AppPen::textBright);
    heading->backgroundPen = issuePen(AppPen::sidebarBg);
    form->addChild(heading);
    form->addChild(issueHint(VX_STR("Found a bug? Want a new feature? Fill out this form and we'll have a look at it.")));
    form->addChild(issueFieldLabel("Your e-mail"));
    emailField = issueTextField("you@example.com");
    emailField->setText(defaultEmail());
    form->addChild(emailField);
    form->addChild(issueFieldLabel("Title"));
    titleField = issueTextField("One line saying what this is about");
    form->addChild(titleField);
    form->addChild(issueFieldLabel("Kind"));
    typeDropDown = make<Vx::Uix::DropDown>();
    typeDropDown->addItem(VX_STR("Bug"));
    typeDropDown->addItem(VX_STR("Feature request"));
    styler.styleDropDown(typeDropDown);
    if (Ref<Vx::Uix::LayeredPane> pane = Program::getRootLayerPane()) {
        typeDropDown->layerHost = pane.get();
        typeDropDown->layerDepth = Program::popupLayerDepth;
    }
    typeDropDown->setSelectedIndex(0);
    form->addChild(typeDropDown);
    form->addChild(issueFieldLabel("Description"));
    descriptionEditor = styler.styleTextArea(make<Vx::Uix::TextEditor>());
    descriptionEditor->minVisibleLines = 8;
    form->addChild(descriptionEditor);
    form->addChild(issueHint("What happened, what you expected, and enough detail for somebody to try it themselves. "
                        "Version and platform help: " +
                        versionLine()));
    publicCheck = styler.styleCheckBox(
        make<Vx::Uix::CheckBox>(VX_STR("List this publicly once it is approved"), false, [](const auto&) {}));
    form->addChild(publicCheck);
    form->addChild(issueHint(VX_STR("Reports are private and wait for approval either way. This only asks for it to be "
                               "listed on the public issue page afterwards; your address is never shown.")));

    auto scroll = make<Vx::Uix::ScrollView>();
    scroll->growX = 1;
    scroll->growY = 1;
    scroll->backgroundPen = issuePen(AppPen::sidebarBg);
    scroll->fillBackground = true;
    scroll->thumbPen = issuePen(AppPen::muted);
    scroll->trackPen = issuePen(AppPen::statusBg);
    scroll->thumbActivePen = issuePen(AppPen::accent);
    scroll->setChild(form);
    addChild(scroll);

    auto statusRow = make<HStack>(6.0);
    // Wrapped: server replies and the missing-address text are longer than the dialog is wide.
    statusLabel = make<Vx::Uix::WrappedTextView>();
    statusLabel->setText(String::empty());
    statusLabel->textPen = issuePen(AppPen::muted);
    statusLabel->backgroundPen = issuePen(AppPen::sidebarBg);
    statusLabel->growX = 1;
    statusRow->addChild(statusLabel);
    spinner = make<Vx::Uix::Spinner>();
    spinner->barPen = issuePen(AppPen::muted);
    spinner->backgroundPen = issuePen(AppPen::sidebarBg);
    spinner->spinning = false;
    statusRow->addChild(spinner);
    addChild(statusRow);

    auto buttons = make<HStack>(6.0);
    buttons->setPadding(0.0, 6.0);
    auto spring = make<Vx::Uix::View>();
    spring->growX = 1;
    buttons->addChild(spring);
    buttons->addChild(issuePadded(styler.stylePrimaryButton(make<Button>(VX_STR("Send report"), [this](const auto&) {
        submit();
        return true;
    }))));
    buttons->addChild(issuePadded(styler.styleButton(make<Button>(VX_STR("Close"), [this](const auto&) {
        closeWindow();
        return true;
    }))));
    addChild(buttons);
}

Ref<String> ReportIssueView::fieldText(const Ref<TextField>& field) const {
    if (!field || !field->getText()) return String::empty();
    return field->getText()->trim();
}

Ref<String> ReportIssueView::editorText() const {
    if (!descriptionEditor) return String::empty();
    Ref<String> text = descriptionEditor->getText();
    return text ? text->trim() : String::empty();
}

void ReportIssueView::submit() {
    VX_FRAME();
    if (busy) return;
    Ref<String> email = fieldText(emailField);
    Ref<String> title = fieldText(titleField);
    Ref<String> description = editorText();
    Ref<String> problem = IssueReport::validate(email, title, description);
    if (problem) {
        setError(problem);
        return;
    }
    Ref<Vx::Uix::Window> window(getWindow());
    if (!window) return;
    Ref<String> type = typeDropDown->getSelectedIndex() == 1 ? IssueReport::typeFeatureRequest : IssueReport::typeBug;
    bool isPublic = publicCheck->isChecked();
    setBusy(true, VX_STR("Sending..."));
    Ref<ReportIssueView> self(this);
    Vx::Threading::TaskScheduler::schedule(
        Vx::Threading::TaskThreadType::IO, [self, window, email, title, description, type, isPublic] {
            int32_t id = 0;
            Ref<String> error;
            try {
                id = IssueReport::submit(email, title, description, type, isPublic);
            } catch (Vx::Raised<Vx::Lang::Exception>& e) {
                id = 0;
                error = e.exception()->getMessage();
                if (!error || error->isEmpty()) error = VX_STR("The report could not be sent.");
            } catch (...) {
                // Every send posts its result, or the dialog would wait for good.
                id = 0;
                error = VX_STR("The report could not be sent.");
            }
            window->postToMainThread(make<IssueApplier>(self, id, error));
        });
}

void ReportIssueView::applyResult(int32_t issueId, const Ref<String>& error) {
    VX_FRAME();
    busy = false;
    spinner->spinning = false;
    spinner->requestRepaint();
    if (error) {
        showStatus(error, true);
        relayout();
        return;
    }
    clearForm();
    showStatus(issueId <= 0 ? VX_STR("Sent. Thank you.")
                            : "Sent -- this is issue #" + String::fromUtf8(std::to_string(issueId)) + ". Thank you.",
               false);
    relayout();
}

void ReportIssueView::clearForm() {
    VX_FRAME();
    titleField->setText(String::empty());
    descriptionEditor->setText(String::empty());
    emailField->setText(defaultEmail());
    publicCheck->setChecked(false);
}

void ReportIssueView::setBusy(bool nowBusy, const Ref<String>& text) {
    busy = nowBusy;
    spinner->spinning = nowBusy;
    spinner->requestRepaint();
    showStatus(text, false);
}

void ReportIssueView::setStatus(const Ref<String>& text) { showStatus(text, false); }

void ReportIssueView::setError(const Ref<String>& text) { showStatus(text, true); }

void ReportIssueView::showStatus(const Ref<String>& text, bool isError) {
    statusLabel->textPen = isError ? issuePen(AppPen::errorRed) : issuePen(AppPen::muted);
    statusLabel->setText(text ? text : String::empty());
    if (statusLabel->text->isEmpty()) {
        spinner->spinning = false;
        spinner->requestRepaint();
    }
    // A longer or shorter text may take another number of lines.
    relayout();
}

void ReportIssueView::closeWindow() {
    VX_FRAME();
    if (!dialog || !getWindow()) return;
    ModalDialog* host = dialog;
    dialog = nullptr;
    Program::closeModalWindow(Ref<ModalDialog>(host));
}

void ReportIssueView::relayout() {
    VX_FRAME();
    if (!dialog || !getWindow()) return;
    dialog->layout(dialog->x, dialog->y, dialog->width, dialog->height);
    dialog->layout(dialog->x, dialog->y, dialog->width, dialog->height);
    dialog->requestRepaintTree();
}

}  // namespace RiDir
