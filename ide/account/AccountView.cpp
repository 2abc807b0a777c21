/*
 * Builds the pages of the account dialog and runs their requests. A button or a field's submit
 * reads the fields and refuses bad input with a status text; otherwise it marks the view busy and
 * hands a task to the IO worker. The worker posts an AccountApplier to the main thread, whose
 * run() calls applyResult, which clears the busy flag, stores the account and rebuilds the page.
 * The current RegistryAccount decides the page first; mode counts only while nobody is logged in.
 * A rebuild replaces the fields, so a user name that must outlive one travels in pendingUser.
 */
#include "ide/account/AccountView.h"

#include <string>

#include "foundation/lang/Exception.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/TaskThreadType.h"
#include "ide/account/AccountApplier.h"
#include "ide/account/RegistryAuth.h"
#include "ide/account/RegistryRenewal.h"
#include "ide/program/Program.h"
#include "ide/settings/AppPen.h"
#include "ide/settings/AppStyler.h"
#include "ide/settings/Pens.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/Spinner.h"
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

uint8_t accountPen(AppPen which) { return Pens::resolvePen(which); }

Ref<String> accountNumberText(int64_t value) { return String::fromUtf8(std::to_string(value)); }

// An empty view that takes up spare room: (0, 1) fills the height above the bottom row, (1, 0)
// fills the width to the left of Close.
Ref<Vx::Uix::View> accountSpacer(uint8_t growX, uint8_t growY) {
    auto view = make<Vx::Uix::View>();
    view->growX = growX;
    view->growY = growY;
    return view;
}

// A null kind matches no name, so a chain of these tests ends in its last branch.
bool isKind(const Ref<String>& kind, const char* name) { return kind && kind->view() == name; }

}  // namespace

// Builds the first page with no host yet. The check of a saved session needs a window, so it waits
// for setDialog.
AccountView::AccountView() : VStack(8.0), pendingUser(String::empty()) {
    growX = 1;
    growY = 1;
    setPadding(10.0);
    rebuild();
}

// Call this once the view sits in a window. Without one verifySavedSession returns at once, and no
// check runs until a login or a verification succeeds. relayout and closeWindow do nothing before
// this call.
void AccountView::setDialog(const Ref<ModalDialog>& host) {
    VX_FRAME();
    dialog = host.get();
    verifySavedSession();
}

Ref<Vx::Uix::WrappedTextView> AccountView::hint(const Ref<String>& text) {
    auto view = make<Vx::Uix::WrappedTextView>();
    view->setText(text);
    view->textPen = accountPen(AppPen::muted);
    view->backgroundPen = accountPen(AppPen::sidebarBg);
    view->setPadding(0.0);
    view->growX = 1;
    view->growY = 0;
    return view;
}

Ref<Label> AccountView::fieldLabel(const Ref<String>& text) {
    auto label = make<Label>(text);
    label->textPen = accountPen(AppPen::muted);
    label->backgroundPen = accountPen(AppPen::sidebarBg);
    return label;
}

Ref<TextField> AccountView::textField(const Ref<String>& placeholder, bool password) {
    AppStyler styler;
    Ref<TextField> field = styler.styleTextField(make<TextField>());
    field->masked = password;
    field->setPlaceholder(placeholder);
    field->growX = 1;
    field->growY = 0;
    styler.oneLiner(field);
    return field;
}

// Wraps a plain action as a click handler that always reports the click as handled. The action is
// captured by value because the button outlives this call.
Ref<Button> AccountView::plainButton(const char* text, Vx::Lang::Function<void()> action) {
    AppStyler styler;
    Ref<Button> button = styler.styleButton(make<Button>(String::fromUtf8(text), [action](const Ref<Vx::Uix::View>&) {
        action();
        return true;
    }));
    button->setPadding(12.0, 5.0);
    button->growX = 0;
    button->growY = 0;
    return button;
}

Ref<Button> AccountView::primaryButton(const char* text, Vx::Lang::Function<void()> action) {
    AppStyler styler;
    Ref<Button> button =
        styler.stylePrimaryButton(make<Button>(String::fromUtf8(text), [action](const Ref<Vx::Uix::View>&) {
            action();
            return true;
        }));
    button->setPadding(12.0, 5.0);
    button->growX = 0;
    button->growY = 0;
    return button;
}

Ref<HStack> AccountView::buttonRow() {
    auto row = make<HStack>(6.0);
    row->growX = 1;
    row->growY = 0;
    return row;
}

// One "label: value" row. The name does not grow and the value takes the rest of the width; a null
// value shows as an empty text.
Ref<HStack> AccountView::fact(const char* label, const Ref<String>& value) {
    auto row = make<HStack>(6.0);
    row->growX = 1;
    row->growY = 0;
    Ref<Label> name = fieldLabel(String::fromUtf8(label) + ":");
    name->growX = 0;
    row->addChild(name);
    auto shown = make<Label>(value ? value : String::empty());
    shown->textPen = accountPen(AppPen::text);
    shown->backgroundPen = accountPen(AppPen::sidebarBg);
    shown->growX = 1;
    row->addChild(shown);
    return row;
}

// Makes the whole page anew from the current account and mode. Fields are set to null first
// because each page makes only some of them, and fieldText and rawText read a null field as empty.
// Typed text, the old status and the old spinner are gone afterwards, so callers read fields
// before this call and set a status after it. It does not lay anything out; callers follow with
// relayout or setStatus.
void AccountView::rebuild() {
    VX_FRAME();
    removeChildren();
    userField = nullptr;
    passwordField = nullptr;
    emailField = nullptr;
    displayNameField = nullptr;
    codeField = nullptr;
    Ref<RegistryAccount> account = RegistryAccount::current();

    auto title = make<Label>(VX_STR("Ostrel account"));
    title->textPen = accountPen(AppPen::textBright);
    title->backgroundPen = accountPen(AppPen::sidebarBg);
    addChild(title);
    Ref<String> host = RegistryAuth::hostName();
    if (host->isEmpty())
        addChild(hint(RegistryAuth::noAddressText));
    else
        addChild(hint("Your account at " + host +
                      ". It is used across Ostrel Dovra's online services -- the extension registry, remote "
                      "building and more to come."));
    // A saved session that was refused (not the user's file, or readable by others) is named,
    // so the user knows why nobody is signed in.
    if (!RegistryAccount::loadProblem->isEmpty()) addChild(hint(RegistryAccount::loadProblem));

    // A live session wins over mode, so a mode left at sign-up cannot hide the signed-in page. Any
    // mode but sign-up and verify gives the log-in page.
    if (account->isLoggedIn())
        buildSignedIn(account);
    else if (mode == modeSignup)
        buildSignup();
    else if (mode == modeVerify)
        buildVerify();
    else
        buildLogin(account);

    // Every page gets this row, since setStatus, setBusy and applyResult use the label and the
    // spinner with no null test.
    auto statusRow = make<HStack>(6.0);
    statusRow->growX = 1;
    statusRow->growY = 0;
    // Wrapped: server replies and the missing-address text are longer than the dialog is wide.
    statusLabel = make<Vx::Uix::WrappedTextView>();
    statusLabel->setText(String::empty());
    statusLabel->textPen = accountPen(AppPen::muted);
    statusLabel->backgroundPen = accountPen(AppPen::sidebarBg);
    statusLabel->growX = 1;
    statusRow->addChild(statusLabel);
    spinner = make<Vx::Uix::Spinner>();
    spinner->barPen = accountPen(AppPen::muted);
    spinner->backgroundPen = accountPen(AppPen::sidebarBg);
    spinner->spinning = false;
    spinner->growX = 0;
    spinner->growY = 0;
    statusRow->addChild(spinner);
    addChild(statusRow);

    addChild(accountSpacer(0, 1));
    Ref<HStack> bottom = buttonRow();
    bottom->addChild(accountSpacer(1, 0));
    bottom->addChild(plainButton("Close", [this] { closeWindow(); }));
    addChild(bottom);
}

void AccountView::buildLogin(const Ref<RegistryAccount>& account) {
    VX_FRAME();
    // This page is built only when isLoggedIn() is false, so a token still held here belongs to a
    // session that no longer counts.
    if (account->hasToken()) addChild(hint(VX_STR("Your previous session has expired -- log in again.")));
    addChild(fieldLabel(VX_STR("Username")));
    userField = textField(VX_STR("username"), false);
    userField->setText(account->username);
    addChild(userField);
    addChild(fieldLabel(VX_STR("Password")));
    passwordField = textField(VX_STR("password"), true);
    passwordField->onSubmit = [this](const Ref<String>&) {
        logIn();
        return true;
    };
    addChild(passwordField);
    Ref<HStack> row = buttonRow();
    row->addChild(primaryButton("Log in", [this] { logIn(); }));
    // Page switches need no request and work while one is in flight.
    row->addChild(plainButton("Create account...", [this] { showMode(modeSignup); }));
    row->addChild(plainButton("I have a code", [this] {
        // Read before showMode, whose rebuild drops userField; buildVerify then puts the name into
        // its own field.
        pendingUser = fieldText(userField);
        showMode(modeVerify);
    }));
    addChild(row);
}

void AccountView::buildSignup() {
    VX_FRAME();
    addChild(hint(VX_STR("Create an account. The registry mails a 4-digit code to the address below; entering it "
                         "verifies the account and logs you in.")));
    addChild(fieldLabel(VX_STR("Username (3-32 letters, digits, . _ -)")));
    userField = textField(VX_STR("username"), false);
    addChild(userField);
    addChild(fieldLabel(VX_STR("E-mail")));
    emailField = textField(VX_STR("you@example.com"), false);
    addChild(emailField);
    addChild(fieldLabel(VX_STR("Password (at least 8 characters)")));
    passwordField = textField(VX_STR("password"), true);
    addChild(passwordField);
    addChild(fieldLabel(VX_STR("Display name (optional)")));
    displayNameField = textField(VX_STR("Your name"), false);
    displayNameField->onSubmit = [this](const Ref<String>&) {
        signUp();
        return true;
    };
    addChild(displayNameField);
    Ref<HStack> row = buttonRow();
    row->addChild(primaryButton("Sign up", [this] { signUp(); }));
    row->addChild(plainButton("Back", [this] { showMode(modeLogin); }));
    addChild(row);
}

void AccountView::buildVerify() {
    VX_FRAME();
    addChild(hint(VX_STR("Enter the 4-digit code from the e-mail. A code is good for 30 minutes and 5 attempts; "
                         "Resend replaces it with a fresh one.")));
    addChild(fieldLabel(VX_STR("Username")));
    userField = textField(VX_STR("username"), false);
    // The name comes from the sign-up page, from a log-in page left for this one, or from an
    // earlier try on this page, so it need not be typed again.
    userField->setText(pendingUser);
    addChild(userField);
    addChild(fieldLabel(VX_STR("Code")));
    codeField = textField(VX_STR("1234"), false);
    codeField->onSubmit = [this](const Ref<String>&) {
        verifyCode();
        return true;
    };
    addChild(codeField);
    Ref<HStack> row = buttonRow();
    row->addChild(primaryButton("Verify", [this] { verifyCode(); }));
    row->addChild(plainButton("Resend code", [this] { resendCode(); }));
    row->addChild(plainButton("Back", [this] { showMode(modeLogin); }));
    addChild(row);
}

void AccountView::buildSignedIn(const Ref<RegistryAccount>& account) {
    VX_FRAME();
    addChild(fact("Signed in as", account->username));
    if (!account->displayName->isEmpty()) addChild(fact("Name", account->displayName));
    if (!account->email->isEmpty()) addChild(fact("E-mail", account->email));
    addChild(fact("Roles", account->rolesText()));
    int32_t minutes = account->minutesLeft();
    // From 120 minutes up the time shows in whole hours, rounded down: 150 gives "2 h", while 119
    // stays "119 min".
    addChild(fact("Access token expires in", minutes >= 120 ? accountNumberText(minutes / 60) + " h" : accountNumberText(minutes) + " min"));
    // Stopped renewal is tested first, since an account may still hold a refresh token then. With
    // neither case true, no hint is shown.
    if (account->renewalBlocked)
        addChild(hint(VX_STR("Automatic renewal stopped. Log out and sign in again.")));
    else if (!account->refreshToken->isEmpty())
        addChild(hint(VX_STR("Dovra renews this session automatically in the background.")));
    Ref<HStack> row = buttonRow();
    row->addChild(plainButton("Log out", [this] { logOut(); }));
    addChild(row);
}

// Leaves busy as it is: after a switch during a request, the new page's request buttons do nothing
// until applyResult clears the flag.
void AccountView::showMode(int32_t next) {
    VX_FRAME();
    mode = next;
    rebuild();
    relayout();
}

void AccountView::relayout() {
    VX_FRAME();
    // Only while attached: a dialog closed by its own close icon may be gone already.
    if (!dialog || !getWindow()) return;
    // The dialog keeps its place and size; only its contents are arranged again. The second pass
    // starts from the sizes the first one left.
    dialog->layout(dialog->x, dialog->y, dialog->width, dialog->height);
    dialog->layout(dialog->x, dialog->y, dialog->width, dialog->height);
    dialog->requestRepaintTree();
}

void AccountView::closeWindow() {
    VX_FRAME();
    if (!dialog || !getWindow()) return;
    ModalDialog* host = dialog;
    // Cleared before the close, so a second click, or an answer that arrives later and calls
    // relayout, finds no dialog and returns.
    dialog = nullptr;
    Program::closeModalWindow(Ref<ModalDialog>(host));
}

// Null counts as empty. An empty text also stops the spinner, but busy is left alone; only setBusy
// and applyResult change it.
void AccountView::setStatus(const Ref<String>& text) {
    statusLabel->setText(text ? text : String::empty());
    if (statusLabel->text->isEmpty()) {
        spinner->spinning = false;
        spinner->requestRepaint();
    }
    // A longer or shorter text may take another number of lines.
    relayout();
}

// The spinner is set before the text, because setStatus stops it again for an empty text. With
// nowBusy true, pass a text, or nothing will turn while the request runs.
void AccountView::setBusy(bool nowBusy, const Ref<String>& text) {
    busy = nowBusy;
    spinner->spinning = nowBusy;
    spinner->requestRepaint();
    setStatus(text);
}

// Gives the trimmed text, and an empty string for a field the page lacks or one without text, so
// callers need no null test.
Ref<String> AccountView::fieldText(const Ref<TextField>& field) {
    if (!field || !field->getText()) return String::empty();
    return field->getText()->trim();
}

// Like fieldText but with blanks kept: " ab " stays 4 characters here, where fieldText gives 2.
Ref<String> AccountView::rawText(const Ref<TextField>& field) {
    if (!field || !field->getText()) return String::empty();
    return field->getText();
}

// What first to fourth hold depends on kind: user and password for login; user, mail, password and
// display name for signup; user and code for verify; the user alone for resend. Any other kind
// uses only probe. Callers test getWindow() and set busy beforehand, as the window is used below
// without a test. Field texts are read by the callers on the main thread, so the worker never
// touches the controls.
void AccountView::startRequest(const char* kind, const Ref<String>& first, const Ref<String>& second,
                               const Ref<String>& third, const Ref<String>& fourth, const Ref<RegistryAccount>& probe) {
    VX_FRAME();
    // The task holds the window and the view by Ref, so both still exist when the answer comes,
    // even if the dialog was closed meanwhile.
    Ref<Vx::Uix::Window> window(getWindow());
    Ref<AccountView> self(this);
    Ref<String> name = String::fromUtf8(kind);
    Vx::Threading::TaskScheduler::schedule(
        Vx::Threading::TaskThreadType::IO, [window, self, name, first, second, third, fourth, probe] {
            // Signup and resend leave both of these null on success; applyResult deals with those
            // kinds before it looks at the account.
            Ref<RegistryAccount> account;
            Ref<String> error;
            try {
                if (isKind(name, "login")) {
                    account = RegistryAuth::login(first, second);
                } else if (isKind(name, "signup")) {
                    RegistryAuth::signup(first, second, third, fourth);
                } else if (isKind(name, "verify")) {
                    account = RegistryAuth::verify(first, second);
                } else if (isKind(name, "resend")) {
                    RegistryAuth::resendCode(first);
                } else {
                    RegistryAuth::fillProfile(probe);
                    account = probe;
                }
            } catch (Vx::Raised<Vx::Lang::Exception>& e) {
                error = e.exception()->getMessage();
                // applyResult takes a null error for success, so an exception without a message
                // still needs a text.
                if (!error) error = VX_STR("Something went wrong.");
                account = nullptr;
            } catch (...) {
                // Every request ends in a result, or the view would stay busy for good.
                error = VX_STR("Something went wrong.");
                account = nullptr;
            }
            window->postToMainThread(make<AccountApplier>(self, name, account, error));
        });
}

void AccountView::logIn() {
    VX_FRAME();
    // One request at a time. The flag is set and cleared on the main thread only, so it needs no
    // lock.
    if (busy) return;
    Ref<String> user = fieldText(userField);
    // Sent as typed: blanks may belong to a password. One of blanks only counts as empty.
    Ref<String> password = rawText(passwordField);
    if (user->isEmpty() || password->trim()->isEmpty()) {
        setStatus(VX_STR("Enter your username and password first."));
        return;
    }
    // Tested before setBusy: with no window there is nowhere to post an answer, and busy would
    // never be cleared.
    if (!getWindow()) return;
    setBusy(true, VX_STR("Logging in..."));
    startRequest("login", user, password, nullptr, nullptr, nullptr);
}

void AccountView::signUp() {
    VX_FRAME();
    if (busy) return;
    Ref<String> user = fieldText(userField);
    Ref<String> mail = fieldText(emailField);
    Ref<String> password = rawText(passwordField);
    Ref<String> name = fieldText(displayNameField);
    if (user->length() < 3) {
        setStatus(VX_STR("The username needs at least 3 characters."));
        return;
    }
    // indexOf gives a negative number when there is no "@" and 0 when it comes first, so both are
    // refused: "@x" fails, "a@x" passes.
    if (mail->indexOf(VX_STR("@")) < 1) {
        setStatus(VX_STR("Enter the e-mail address the code should go to."));
        return;
    }
    // Eight blanks would pass the length test, so the trimmed text is tested as well. The password
    // itself is sent untrimmed.
    if (password->length() < 8 || password->trim()->isEmpty()) {
        setStatus(VX_STR("The password needs at least 8 characters."));
        return;
    }
    if (!getWindow()) return;
    setBusy(true, VX_STR("Creating the account..."));
    startRequest("signup", user, mail, password, name, nullptr);
}

void AccountView::verifyCode() {
    VX_FRAME();
    if (busy) return;
    Ref<String> user = fieldText(userField);
    Ref<String> code = fieldText(codeField);
    if (user->isEmpty()) {
        setStatus(VX_STR("Enter the username the code was sent for."));
        return;
    }
    if (code->length() != 4) {
        setStatus(VX_STR("The code is 4 digits."));
        return;
    }
    if (!getWindow()) return;
    // Kept so that a rebuilt code page shows this name again.
    pendingUser = user;
    setBusy(true, VX_STR("Verifying..."));
    startRequest("verify", user, code, nullptr, nullptr, nullptr);
}

void AccountView::resendCode() {
    VX_FRAME();
    if (busy) return;
    Ref<String> user = fieldText(userField);
    if (user->isEmpty()) {
        setStatus(VX_STR("Enter the username first."));
        return;
    }
    if (!getWindow()) return;
    pendingUser = user;
    setBusy(true, VX_STR("Sending a new code..."));
    startRequest("resend", user, nullptr, nullptr, nullptr, nullptr);
}

// Fetches the profile for the current session, when the dialog is set and again after a login or a
// verification. It does nothing when nobody is logged in.
void AccountView::verifySavedSession() {
    VX_FRAME();
    Ref<RegistryAccount> account = RegistryAccount::current();
    if (!account->isLoggedIn()) return;
    if (!getWindow()) return;
    setBusy(true, VX_STR("Checking the saved session..."));
    // The worker fills a separate account, so it never writes to the one the main thread shows.
    // The copied access token lets applyResult tell whether the session is still the one that was
    // checked.
    auto probe = make<RegistryAccount>();
    probe->accessToken = account->accessToken;
    startRequest("check", nullptr, nullptr, nullptr, nullptr, probe);
}

// The order of the cases matters. Signup and resend bring no account, so they are settled first;
// next, an account without an error is stored; whatever is left is a failure. The busy flag is
// cleared before all of them, so every return leaves the buttons usable.
void AccountView::applyResult(const Ref<String>& kind, const Ref<RegistryAccount>& account, const Ref<String>& error) {
    VX_FRAME();
    busy = false;
    spinner->spinning = false;
    spinner->requestRepaint();
    if (isKind(kind, "signup")) {
        if (error) {
            setStatus(error);
        } else {
            // Read while the old fields still exist; the status is set after the rebuild, which
            // would otherwise wipe it.
            pendingUser = fieldText(userField);
            mode = modeVerify;
            rebuild();
            setStatus(VX_STR("Account created -- check your e-mail for the code."));
        }
        relayout();
        return;
    }
    if (isKind(kind, "resend")) {
        setStatus(error ? error : VX_STR("A new code is on its way."));
        relayout();
        return;
    }
    if (!error && account) {
        Ref<RegistryAccount> current = RegistryAccount::current();
        if (isKind(kind, "check")) {
            // The session was renewed or ended while the check ran: the profile is stale.
            if (!account->accessToken->equals(current->accessToken.get())) return;
            // The probe was given nothing but the access token, so only the profile is copied and
            // the current account keeps its own tokens.
            current->username = account->username;
            current->displayName = account->displayName;
            current->email = account->email;
            current->roles = account->roles;
            try {
                current->save();
            } catch (Vx::Raised<Vx::Lang::Exception>&) {
                setStatus(VX_STR("Could not save the profile."));
                return;
            }
        } else {
            try {
                account->install();
            } catch (Vx::Raised<Vx::Lang::Exception>&) {
                setStatus(VX_STR("Could not save the session. Check config directory permissions."));
                // The login worked but its session could not be stored, so its refresh token goes
                // to endRemote instead of being left behind. The page stays up for another try.
                RegistryRenewal::endRemote(account->refreshToken);
                return;
            }
        }
        // Reset so that the log-in page, and not a leftover code page, shows once this session is
        // over.
        mode = modeLogin;
        rebuild();
        setStatus(String::empty());
        relayout();
        // A check must not start another check: each success would lead to the next one without
        // end.
        if (isKind(kind, "login") || isKind(kind, "verify")) verifySavedSession();
        return;
    }
    Ref<String> message = error ? error : VX_STR("Something went wrong.");
    // Shows the account as it stands now, which may have changed while the check ran. The error
    // text follows below, since a rebuild empties the status.
    if (isKind(kind, "check")) rebuild();
    // This prefix marks a login that must go through the code page first. It is a signal and not
    // text for the user, so it is cut off: with a prefix of 4 characters, the message shown starts
    // at index 4.
    if (isKind(kind, "login") && message->startsWith(RegistryAuth::verifyPrefix)) {
        pendingUser = fieldText(userField);
        mode = modeVerify;
        rebuild();
        message = message->substringToEnd(static_cast<uint32_t>(RegistryAuth::verifyPrefix->length()));
    }
    setStatus(message);
    relayout();
}

void AccountView::logOut() {
    VX_FRAME();
    Ref<RegistryAccount> account = RegistryAccount::current();
    // Taken before clear(), since endRemote needs the token after the account has been emptied.
    Ref<String> token = account->refreshToken;
    try {
        account->clear();
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        // If clearing fails, the page stays as it is and endRemote is not reached, so the remote
        // session is not ended while the local one may remain.
        setStatus(e.exception()->getMessage());
        return;
    }
    RegistryRenewal::endRemote(token);
    mode = modeLogin;
    rebuild();
    setStatus(VX_STR("Logged out."));
    relayout();
}

}  // namespace RiDir
