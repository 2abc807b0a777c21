// RiDir::ReportIssueView: the Report-an-issue dialog, where the user writes a bug report or a
// feature request for the registry service.
//
// The form (e-mail, title, kind, description, a wish for public listing) is checked with
// IssueReport::validate, sent on the IO worker with IssueReport::submit, and the outcome comes
// back as an IssueApplier: a success empties the form and names the issue number, a failure
// keeps what was typed and shows the reason in red. One report at a time per view; closing the
// dialog does not cancel a send.
#pragma once

#include <cstdint>

#include "foundation/lang/String.h"
#include "ide/dialogs/ModalDialog.h"
#include "toolkit/controls/VStack.h"

namespace Vx::Uix {
class Button;
class CheckBox;
class DropDown;
class Label;
class Spinner;
class TextEditor;
class TextField;
class WrappedTextView;
}  // namespace Vx::Uix

namespace RiDir {

class ReportIssueView : public Vx::Uix::VStack {
    VX_OBJECT(ReportIssueView, "RiDir.ReportIssueView", Vx::Uix::VStack)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;

    ReportIssueView();

    // Keeps the hosting dialog and lays the form out in it.
    void setDialog(const Vx::Ref<ModalDialog>& dialog);
    void build();
    // What "Send report" does.
    void submit();
    // Shows a send's outcome; main thread.
    void applyResult(int32_t issueId, const StringRef& error);
    void setBusy(bool busy, const StringRef& text);
    void setStatus(const StringRef& text);
    void setError(const StringRef& text);
    void showStatus(const StringRef& text, bool isError);
    void clearForm();
    // What "Close" does.
    void closeWindow();
    void relayout();

    StringRef fieldText(const Vx::Ref<Vx::Uix::TextField>& field) const;
    StringRef editorText() const;
    // The current account's e-mail address, or "".
    static StringRef defaultEmail();
    // "<version> on <platform>."
    static StringRef versionLine();

    // The dialog that hosts the view (it owns the view, so this is a plain back link, used only
    // while the view is attached: a closed dialog may be gone).
    ModalDialog* dialog = nullptr;
    Vx::Ref<Vx::Uix::TextField> emailField;
    Vx::Ref<Vx::Uix::TextField> titleField;
    Vx::Ref<Vx::Uix::DropDown> typeDropDown;
    Vx::Ref<Vx::Uix::CheckBox> publicCheck;
    Vx::Ref<Vx::Uix::TextEditor> descriptionEditor;
    Vx::Ref<Vx::Uix::WrappedTextView> statusLabel;
    Vx::Ref<Vx::Uix::Spinner> spinner;
    bool busy = false;
};

}  // namespace RiDir
