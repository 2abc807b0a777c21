// RiDir::AccountView: the Account dialog, where the user creates a registry account, confirms
// it with the e-mailed code, logs in, sees who is signed in and logs out.
//
// The view rebuilds itself as one of four pages: the signed-in page while the current account
// is logged in, else the page `mode` names (log in, sign up, verify). It keeps no account of
// its own: it reads RegistryAccount::current afresh at every use. Each request runs on the IO
// worker and comes back as an AccountApplier posted to the window; `busy` keeps a view from
// sending a second one meanwhile. A result that arrives after the dialog was closed still
// applies to the account (a log-in is still stored) but touches no dialog.
//
// The password goes to the registry as typed; the other fields are trimmed.
#pragma once

#include <cstdint>

#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "ide/account/RegistryAccount.h"
#include "ide/dialogs/ModalDialog.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/VStack.h"

namespace Vx::Uix {
class Button;
class Label;
class Spinner;
class TextField;
class WrappedTextView;
}  // namespace Vx::Uix

namespace RiDir {

class AccountView : public Vx::Uix::VStack {
    VX_OBJECT(AccountView, "RiDir.AccountView", Vx::Uix::VStack)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;

    static constexpr int32_t modeLogin = 0;
    static constexpr int32_t modeSignup = 1;
    static constexpr int32_t modeVerify = 2;

    AccountView();

    // Keeps the hosting dialog, then checks a saved session at the registry.
    void setDialog(const Vx::Ref<ModalDialog>& dialog);

    void logIn();
    void signUp();
    void verifyCode();
    void resendCode();
    void logOut();
    void closeWindow();
    // Applies a request's outcome; main thread.
    void applyResult(const StringRef& kind, const Vx::Ref<RegistryAccount>& account, const StringRef& error);

    void rebuild();
    void relayout();
    void verifySavedSession();
    void setBusy(bool busy, const StringRef& text);
    void setStatus(const StringRef& text);
    // The field's text trimmed; "" for no field.
    static StringRef fieldText(const Vx::Ref<Vx::Uix::TextField>& field);
    // The field's text as typed; "" for no field.
    static StringRef rawText(const Vx::Ref<Vx::Uix::TextField>& field);

    // The dialog that hosts the view (it owns the view, so this is a plain back link, used only
    // while the view is attached: a closed dialog may be gone).
    ModalDialog* dialog = nullptr;
    Vx::Ref<Vx::Uix::TextField> userField;
    Vx::Ref<Vx::Uix::TextField> passwordField;
    Vx::Ref<Vx::Uix::TextField> emailField;
    Vx::Ref<Vx::Uix::TextField> displayNameField;
    Vx::Ref<Vx::Uix::TextField> codeField;
    Vx::Ref<Vx::Uix::WrappedTextView> statusLabel;
    Vx::Ref<Vx::Uix::Spinner> spinner;
    bool busy = false;
    int32_t mode = modeLogin;
    StringRef pendingUser;

private:
    void buildLogin(const Vx::Ref<RegistryAccount>& account);
    void buildSignup();
    void buildVerify();
    void buildSignedIn(const Vx::Ref<RegistryAccount>& account);
    void showMode(int32_t next);
    // Runs the request of `kind` on the IO worker with the values read.
    void startRequest(const char* kind, const StringRef& first, const StringRef& second, const StringRef& third,
                      const StringRef& fourth, const Vx::Ref<RegistryAccount>& probe);

    Vx::Ref<Vx::Uix::WrappedTextView> hint(const StringRef& text);
    Vx::Ref<Vx::Uix::Label> fieldLabel(const StringRef& text);
    Vx::Ref<Vx::Uix::TextField> textField(const StringRef& placeholder, bool password);
    Vx::Ref<Vx::Uix::Button> plainButton(const char* text, Vx::Lang::Function<void()> action);
    Vx::Ref<Vx::Uix::Button> primaryButton(const char* text, Vx::Lang::Function<void()> action);
    Vx::Ref<Vx::Uix::HStack> buttonRow();
    Vx::Ref<Vx::Uix::HStack> fact(const char* label, const StringRef& value);
};

}  // namespace RiDir
