// The Account and Report-an-issue dialogs as a user meets them: opened from the product menu
// of the real menu strip, fields clicked and typed into, buttons clicked, all through the
// window, against a fake registry; the main loop's own passes carry the results back.
#include <SDL.h>

#include <string>
#include <vector>

#include "ide/account/AccountView.h"
#include "ide/account/RegistryAccount.h"
#include "ide/account/ReportIssueView.h"
#include "ide/program/MainLoop.h"
#include "ide/settings/AppPen.h"
#include "ide/settings/Pens.h"
#include "tests/ide/account/AccountTestSupport.h"
#include "tests/ide/editing/EditorWindowFixture.h"
#include "toolkit/controls/CheckBox.h"
#include "toolkit/controls/Spinner.h"
#include "toolkit/controls/DropDown.h"
#include "toolkit/controls/PopupMenu.h"
#include "toolkit/editor/TextEditor.h"
#include "toolkit/menu/MenuBar.h"
#include "toolkit/menu/MenuPopup.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/TextField.h"

using AccountTest::FakeRegistry;
using AccountTest::slurp;
using AccountTest::tokens;
using RiDir::RegistryAccount;
using VxTest::httpReply;
namespace H = VxTest::Headless;

namespace {

// Plays whole user sessions against the account and issue dialogs. A test scripts replies in the
// fake registry, opens a dialog from the product menu, types and presses buttons through window
// events, then lets until() run main-loop passes until the view is no longer busy. Only then are
// the outcome's labels and status and the requests the registry recorded compared. The session
// lives in process-wide state and in config/account.json, so set-up and tear-down both forget it.
// The view is looked up afresh by account(), which gives null once the dialog is closed.
class AccountDialogs : public EditorWindowTest::EditorWindowFixture {
protected:
    // The base fixture comes first because it provides the settings changed here. The profile and
    // log-out replies are scripted for the whole suite, since a successful sign-in is followed by
    // a profile check; log-in, sign-up and issue replies are left to the tests.
    void SetUp() override {
        EditorWindowFixture::SetUp();
        RegistryAccount::forgetSession();
        settings->registryBaseUrl = AccountTest::str(registry.url());
        registry.on("GET /users/me", httpReply(200, R"({"username":"u","displayName":"Ute","email":"u@x.org","roles":["author"]})"));
        registry.on("POST /users/logout", httpReply(204, ""));
    }
    // Renewal stops before the session it works on is forgotten, and while the registry member
    // still exists. The base fixture is taken down last.
    void TearDown() override {
        RiDir::RegistryRenewal::stop();
        RegistryAccount::forgetSession();
        EditorWindowFixture::TearDown();
    }

    // Opens the product menu by its title and clicks the item's row.
    void pickProductItem(const char* title) {
        Vx::Ref<Vx::Uix::Menu> product = ctx->menuStrip->menus->get(0);
        int32_t row = -1;
        // The row is found by its title, so adding or moving menu items does not break the tests.
        // The loop has no break: with two equal titles the later one would be clicked.
        for (int32_t i = 0; i < product->items->getSize(); i++)
            if (product->items->get(i)->title->view() == title) row = i;
        // A fatal assertion returns from this helper only. The test itself goes on, which is why
        // tests assert that the view is not null before using it.
        ASSERT_GE(row, 0) << title;
        H::click(*window, int(bar->titleX(0) + bar->titleWidth(0) / 2), int(bar->getReservedHeight() / 2));
        ASSERT_EQ(bar->getOpenMenu(), 0);
        const Vx::Ref<Vx::Uix::MenuPopup>& popup = bar->getOpenPopups().at(0);
        // The popup's y and its row offsets count from the content area, so contentTop() turns
        // them into window coordinates. Half the row's height aims at the middle of the row.
        H::click(*window, int(popup->x + popup->width / 2),
                 int(window->contentTop() + popup->y + popup->rowTop(row) + popup->rowHeight(row) / 2));
        settle();
    }
    // Gives the first T found under the top dialog and ignores later ones; null when there is
    // none.
    template <class T>
    T* inDialog() {
        T* found = nullptr;
        find<T>(topDialog(), [&](T* v) {
            if (!found) found = v;
        });
        return found;
    }
    // Clicks a row of the drop-down's open list.
    void pickListRow(Vx::Uix::DropDown* dropDown, int32_t row) {
        Vx::Ref<Vx::Uix::PopupMenu> list = dropDown->openMenu;
        ASSERT_TRUE(list);
        double x = list->menuX + 10;
        // Asks the list itself which row lies at each height, one unit at a time, instead of
        // computing row heights here. The first y that belongs to the row is clicked 2 units
        // further down, away from the border with the row above.
        for (double y = list->menuY; y < list->menuY + list->menuHeight(); y += 1)
            if (list->itemIndexAt(x, y) == row) {
                H::click(*window, int(window->contentLeft() + x), int(window->contentTop() + y + 2));
                settle();
                return;
            }
        FAIL() << "no row " << row;
    }
    RiDir::AccountView* account() { return inDialog<RiDir::AccountView>(); }
    // Main-loop passes until the condition holds.
    bool until(const std::function<bool()>& done) {
        // A pass runs before each look at the condition, because results of background requests
        // reach the view through the main loop. Waiting without passes would leave the dialog
        // busy.
        return VxTest::waitUntil([&] {
            RiDir::MainLoop::runPass(*window);
            return done();
        }, 20000);
    }
    // Adds to the field's text and does not replace it: "12" followed by "3a" leaves "123a". A
    // test that needs a fresh value clears the field with setText() first.
    void typeInto(Vx::Uix::View* field, const char* typed) {
        ASSERT_NE(field, nullptr);
        clickInto(field, 6, 6);
        // The caret to the end, so the typing adds to what is there.
        H::key(*window, SDLK_END);
        type(typed);
    }
    // Without a dialog this gives a text no test expects, so a comparison fails readably instead
    // of following a null pointer.
    std::string status() { return account() ? AccountTest::text(account()->statusLabel->text) : "<no dialog>"; }
    // Also false when no account dialog is open, so waiting for idle() cannot succeed on a dialog
    // that has gone.
    bool idle() { return account() && !account()->busy; }
    // The label texts of the top dialog's body, in order.
    std::vector<std::string> labels() {
        std::vector<std::string> out;
        find<Vx::Uix::Label>(account(), [&](Vx::Uix::Label* l) { out.push_back(AccountTest::text(l->text)); });
        return out;
    }
    // Compares the whole label, so "Code" is not satisfied by a longer text that contains it.
    bool shows(const std::string& label) {
        for (const std::string& l : labels())
            if (l == label) return true;
        return false;
    }
    // Looks for a part of the wrapped texts, unlike shows(), because hints are long sentences and
    // a test names just the words that matter.
    bool hints(const std::string& words) {
        bool found = false;
        find<Vx::Uix::WrappedTextView>(topDialog(), [&](Vx::Uix::WrappedTextView* t) {
            if (AccountTest::text(t->text).find(words) != std::string::npos) found = true;
        });
        return found;
    }

    // GoogleTest builds a new fixture for each test, so the request record starts empty. That is
    // what gives routes().empty() and requestsTo(...).at(0) their meaning.
    FakeRegistry registry;
};

TEST_F(AccountDialogs, SigningInShowsWhoIsSignedInAndSurvivesARestartUntilLogOut) {
    registry.on("POST /users/login", httpReply(200, tokens("a1", "r1", 86400, R"(,"roles":["author"])")));
    pickProductItem("Account...");
    ASSERT_NE(account(), nullptr);
    EXPECT_TRUE(shows("Username"));
    EXPECT_TRUE(hints("Your account at 127.0.0.1."));
    EXPECT_EQ(status(), "");

    answer("Log in");
    EXPECT_EQ(status(), "Enter your username and password first.");
    typeInto(account()->userField.get(), "u");
    // Eight spaces count as no password, although spaces around a real one are kept, as the " pw "
    // below shows.
    typeInto(account()->passwordField.get(), "        ");
    answer("Log in");
    EXPECT_EQ(status(), "Enter your username and password first.");
    // The refusals above were made in the dialog; nothing was sent.
    EXPECT_TRUE(registry.routes().empty());

    // Clears the eight spaces, which typeInto() would otherwise keep in front of the new password.
    account()->passwordField->setText(AccountTest::str(""));
    typeInto(account()->passwordField.get(), " pw ");
    // Return in the password field must log in just as the button does.
    H::key(*window, SDLK_RETURN);
    settle();
    EXPECT_EQ(status(), "Logging in...");
    // The signed-in page can appear before the profile check has ended, so the wait is for both.
    // Checking the labels on the page change alone could miss the name and address that GET
    // /users/me brings.
    ASSERT_TRUE(until([&] { return shows("Signed in as:") && idle(); }));
    EXPECT_EQ(registry.routes(), std::vector<std::string>({"POST /users/login", "GET /users/me"}));
    // The password travels exactly as typed, spaces included; trimming it would lock out users
    // whose password begins or ends with one.
    EXPECT_EQ(VxTest::requestBody(registry.requestsTo("POST /users/login").at(0)), R"({"password":" pw ","username":"u"})");
    // The lifetime of 86400 seconds is 24 hours, but a moment has passed since the reply, so 23
    // full hours remain to be shown.
    EXPECT_EQ(labels(), std::vector<std::string>({"Ostrel account", "Signed in as:", "u", "Name:", "Ute", "E-mail:",
                                                  "u@x.org", "Roles:", "author", "Access token expires in:", "23 h"}));
    EXPECT_EQ(status(), "");
    EXPECT_TRUE(hints("Dovra renews this session automatically in the background."));
    EXPECT_EQ(status(), "");
    // Owner-only access matters for more than secrecy: a session file open to others is refused on
    // loading, as a later test shows.
    EXPECT_EQ(AccountTest::modeOf("config/account.json"), 0600);
    // The log-in reply held no display name, so finding it here proves the profile was written
    // back to the file too.
    EXPECT_NE(slurp("config/account.json").find("\"displayName\":\"Ute\""), std::string::npos);
    answer("Close");
    EXPECT_EQ(topDialog(), nullptr);

    // A new process: the session comes back from the file and is checked at the registry.
    RegistryAccount::forgetSession();
    pickProductItem("Account...");
    // The saved session is shown at once, while the registry is still being asked about it.
    EXPECT_TRUE(shows("Signed in as:"));
    EXPECT_EQ(status(), "Checking the saved session...");
    ASSERT_TRUE(until([&] { return idle(); }));
    EXPECT_EQ(status(), "");

    answer("Log out");
    EXPECT_EQ(status(), "Logged out.");
    EXPECT_TRUE(shows("Password"));
    EXPECT_FALSE(hints("expired"));
    // Logging out has to clear memory and disk alike; a file left behind would sign the user in
    // again at the next start.
    EXPECT_FALSE(RegistryAccount::current()->hasToken());
    EXPECT_FALSE(Vx::IO::File(AccountTest::str("config/account.json")).exists());
    // The dialog reports the log-out without waiting for the registry, so the request may arrive
    // later. It needs no main-loop passes, hence the plain wait.
    ASSERT_TRUE(VxTest::waitUntil([&] { return registry.requestsTo("POST /users/logout").size() == 1; }));
    EXPECT_EQ(VxTest::requestBody(registry.requestsTo("POST /users/logout").at(0)), R"({"refreshToken":"r1"})");
}

TEST_F(AccountDialogs, SigningUpLeadsThroughTheCodeToTheSignedInPage) {
    registry.on("POST /users/signup", httpReply(201, R"({"expiresIn":1800})"));
    registry.on("POST /users/verify", httpReply(200, tokens("a1", "r1", 86400)));
    pickProductItem("Account...");
    answer("Create account...");
    EXPECT_TRUE(shows("Display name (optional)"));
    // Fields after the one complained about are wrong as well, so the message also proves the
    // order. "ab" fails on the name although address and password are bad; "abc" moves on to
    // "@x.org", which has nothing before the @; "a@x" passes and leaves the five-letter password.
    struct Step {
        const char *user, *mail, *password;
        std::string message;
    };
    // Each check speaks for itself, in order, before anything is sent.
    for (const Step& s : {Step{"ab", "nope", "short", "The username needs at least 3 characters."},
                          Step{"abc", "@x.org", "short", "Enter the e-mail address the code should go to."},
                          Step{"abc", "a@x", "short", "The password needs at least 8 characters."}}) {
        // Typing appends, so the values of the previous round must go first.
        account()->userField->setText(AccountTest::str(""));
        account()->emailField->setText(AccountTest::str(""));
        account()->passwordField->setText(AccountTest::str(""));
        typeInto(account()->userField.get(), s.user);
        typeInto(account()->emailField.get(), s.mail);
        typeInto(account()->passwordField.get(), s.password);
        answer("Sign up");
        EXPECT_EQ(status(), s.message);
    }
    EXPECT_TRUE(registry.routes().empty());
    // The last round left "abc", "a@x" and "short" in the fields. Adding "678" makes "short678",
    // exactly the 8 characters required.
    typeInto(account()->passwordField.get(), "678");
    answer("Sign up");
    ASSERT_TRUE(until([&] { return idle(); }));
    EXPECT_EQ(status(), "Account created -- check your e-mail for the code.");
    // The name is carried over to the code page, because the verify request needs it beside the
    // code.
    EXPECT_EQ(AccountTest::text(account()->userField->getText()), "abc");
    EXPECT_EQ(VxTest::requestBody(registry.requestsTo("POST /users/signup").at(0)),
              R"({"password":"short678","email":"a@x","username":"abc"})");

    typeInto(account()->codeField.get(), "12");
    answer("Verify");
    EXPECT_EQ(status(), "The code is 4 digits.");
    // Joins the "12" still in the field to make "123a", four characters, which is sent as typed.
    typeInto(account()->codeField.get(), "3a");
    answer("Verify");
    ASSERT_TRUE(until([&] { return shows("Signed in as:") && idle(); }));
    EXPECT_EQ(VxTest::requestBody(registry.requestsTo("POST /users/verify").at(0)), R"({"code":"123a","username":"abc"})");
    // The profile check followed and filled in the name.
    EXPECT_TRUE(shows("Ute"));
}

TEST_F(AccountDialogs, AnUnverifiedAddressOrAFailedRequestKeepsWhatWasTyped) {
    pickProductItem("Account...");
    typeInto(account()->userField.get(), "u");
    typeInto(account()->passwordField.get(), "pw");
    // A later on() for the same route replaces the earlier reply, so this test can move from one
    // failure to the next in the same dialog.
    registry.on("POST /users/login", httpReply(401, "{}"));
    answer("Log in");
    ASSERT_TRUE(until([&] { return idle(); }));
    EXPECT_EQ(status(), "Wrong username or password.");
    // The password stays after a refusal so that a typing slip can be corrected.
    EXPECT_EQ(AccountTest::text(account()->passwordField->getText()), "pw");
    EXPECT_FALSE(account()->spinner->spinning);

    // This body is what leads to the code page. The same name and password are sent again without
    // retyping, which works because the 401 kept them.
    registry.on("POST /users/login", httpReply(403, R"({"verification":"required"})"));
    answer("Log in");
    ASSERT_TRUE(until([&] { return idle(); }));
    EXPECT_EQ(status(), "This account's e-mail address is not verified yet.");
    EXPECT_TRUE(shows("Code"));
    EXPECT_EQ(AccountTest::text(account()->userField->getText()), "u");
    answer("Back");
    EXPECT_TRUE(shows("Password"));
}

TEST_F(AccountDialogs, ASessionOwnedByAnotherIdeIsNeitherClearedNorReplacedHere) {
    auto session = Vx::make<RegistryAccount>();
    session->username = AccountTest::str("u");
    session->accessToken = AccountTest::str("a0");
    session->refreshToken = AccountTest::str("r0");
    // One hour ahead, so the saved session still counts as logged in.
    session->expiresAt = RegistryAccount::nowMillis() + 3600000;
    session->install();
    // Leaves the file on disk but no session in this process, as at a fresh start.
    RegistryAccount::forgetSession();
    // The session file has to be written before the child starts: once the child holds the lock,
    // this process cannot store a session, as the next test shows. The child is killed when owner
    // goes out of scope.
    AccountTest::ChildIde owner("hold", scratch, registry.url());
    // The child needs time to start. Logging out before it has the lock would simply succeed and
    // test nothing.
    ASSERT_TRUE(VxTest::waitUntil([] { return AccountTest::lockHeldElsewhere("config/account.json.lock"); }, 20000));

    pickProductItem("Account...");
    ASSERT_TRUE(until([&] { return idle(); }));
    answer("Log out");
    EXPECT_EQ(status(), "Another Dovra owns this session; sign out in that window");
    EXPECT_TRUE(shows("Signed in as:"));
    EXPECT_TRUE(RegistryAccount::current()->isLoggedIn());
}

TEST_F(AccountDialogs, ASignInThatCannotBeStoredIsEndedAtTheRegistry) {
    // With the lock held by the child, the registry accepts the log-in but the session cannot be
    // saved here.
    AccountTest::ChildIde owner("hold", scratch, registry.url());
    ASSERT_TRUE(VxTest::waitUntil([] { return AccountTest::lockHeldElsewhere("config/account.json.lock"); }, 20000));
    registry.on("POST /users/login", httpReply(200, tokens("a1", "r1", 86400)));
    pickProductItem("Account...");
    typeInto(account()->userField.get(), "u");
    typeInto(account()->passwordField.get(), "pw");
    answer("Log in");
    ASSERT_TRUE(until([&] { return idle(); }));
    EXPECT_EQ(status(), "Could not save the session. Check config directory permissions.");
    EXPECT_FALSE(RegistryAccount::current()->hasToken());
    // The registry has already issued r1, so a session that cannot be kept is ended there with
    // that token, or it would stay open with no one using it.
    ASSERT_TRUE(VxTest::waitUntil([&] { return registry.requestsTo("POST /users/logout").size() == 1; }));
    EXPECT_EQ(VxTest::requestBody(registry.requestsTo("POST /users/logout").at(0)), R"({"refreshToken":"r1"})");
}

TEST_F(AccountDialogs, ASavedSessionOthersCouldReadIsNotUsedAndTheDialogSaysWhy) {
    mkdir("config", 0755);
    // The expiry lies far in the future, so age cannot be why the session is refused; the
    // permissions are.
    EditorWindowTest::spit("config/account.json", R"({"username":"u","accessToken":"a","expiresAt":9000000000000})");
    // Set explicitly because the mode of a newly created file depends on the process's umask.
    chmod("config/account.json", 0644);
    pickProductItem("Account...");
    EXPECT_TRUE(hints("is not used: its permissions (0644) let others at it"));
    EXPECT_TRUE(shows("Password"));

    settings->registryBaseUrl = AccountTest::str("");
    answer("Close");
    pickProductItem("Account...");
    EXPECT_TRUE(hints("No registry address is set (Settings, Downloads: Extension registry address)."));
    typeInto(account()->userField.get(), "u");
    typeInto(account()->passwordField.get(), "pw");
    answer("Log in");
    ASSERT_TRUE(until([&] { return idle(); }));
    EXPECT_EQ(status(), "No registry address is set (Settings, Downloads: Extension registry address).");
}

TEST_F(AccountDialogs, AReportIsSentFromTheDialogAndItsNumberShown) {
    // Holds an address but no tokens: the report dialog takes its e-mail field from the account
    // without needing a log-in.
    auto session = Vx::make<RegistryAccount>();
    session->email = AccountTest::str("me@x.org");
    session->install();
    registry.on("POST /issues", httpReply(201, R"({"id":7})"));
    pickProductItem("Report issue...");
    // This pointer is used for the rest of the test, which is possible because the dialog stays
    // open after sending. It must not be used after Close.
    auto* view = inDialog<RiDir::ReportIssueView>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(AccountTest::text(view->emailField->getText()), "me@x.org");
    uint8_t red = RiDir::Pens::resolvePen(RiDir::AppPen::errorRed);

    answer("Send report");
    EXPECT_EQ(AccountTest::text(view->statusLabel->text), "Give the report a title.");
    EXPECT_EQ(view->statusLabel->textPen, red);
    // A title of spaces alone is treated as missing.
    typeInto(view->titleField.get(), "   ");
    answer("Send report");
    EXPECT_EQ(AccountTest::text(view->statusLabel->text), "Give the report a title.");

    // The three spaces typed before are still there, so the field holds blanks on both sides. The
    // body below has "Crash on save", and the description has lost its final line break: both are
    // trimmed before sending.
    typeInto(view->titleField.get(), "Crash on save  ");
    typeInto(view->descriptionEditor.get(), "It crashed.\n");
    clickInto(view->typeDropDown.get(), 6, 6);
    // Row 1 is the feature request, which the posted body confirms as "feature_request".
    pickListRow(view->typeDropDown.get(), 1);
    ASSERT_EQ(view->typeDropDown->getSelectedIndex(), 1);
    clickInto(view->publicCheck.get(), 4, 4);
    ASSERT_TRUE(view->publicCheck->isChecked());
    answer("Send report");
    EXPECT_EQ(AccountTest::text(view->statusLabel->text), "Sending...");
    answer("Send report");  // ignored while the first is out
    ASSERT_TRUE(until([&] { return !view->busy; }));
    EXPECT_EQ(AccountTest::text(view->statusLabel->text), "Sent -- this is issue #7. Thank you.");
    EXPECT_NE(view->statusLabel->textPen, red);
    // Send report was pressed twice after the fields were filled in, so a count of one proves the
    // second press was dropped.
    ASSERT_EQ(registry.requestsTo("POST /issues").size(), 1u);
    EXPECT_EQ(VxTest::requestBody(registry.requestsTo("POST /issues").at(0)),
              R"({"description":"It crashed.","type":"feature_request","visibility":"public","email":"me@x.org","title":"Crash on save"})");
    // After success the title, description and public mark are reset, so the next report does not
    // become public by oversight. Type and address stay for the next one.
    EXPECT_EQ(AccountTest::text(view->titleField->getText()), "");
    EXPECT_EQ(AccountTest::text(view->descriptionEditor->getText()), "");
    EXPECT_FALSE(view->publicCheck->isChecked());
    EXPECT_EQ(view->typeDropDown->getSelectedIndex(), 1);
    EXPECT_EQ(AccountTest::text(view->emailField->getText()), "me@x.org");

    registry.on("POST /issues", httpReply(429, "{}", "application/json", "Retry-After: 42\r\n"));
    typeInto(view->titleField.get(), "Again");
    typeInto(view->descriptionEditor.get(), "More");
    answer("Send report");
    ASSERT_TRUE(until([&] { return !view->busy; }));
    EXPECT_EQ(AccountTest::text(view->statusLabel->text), "One report per minute, please. Try again in 42 seconds.");
    EXPECT_EQ(view->statusLabel->textPen, red);
    // A failed report keeps its text, which also lets the next case press Send report without
    // typing again.
    EXPECT_EQ(AccountTest::text(view->titleField->getText()), "Again");

    // A long message shows whole, wrapped to the dialog's width, and the dialog makes room.
    registry.on("POST /issues", httpReply(400, "{}"));
    answer("Send report");
    ASSERT_TRUE(until([&] { return !view->busy; }));
    const std::string rejected =
        "The server rejected the report: check the e-mail address, and that the title and description are filled in";
    EXPECT_EQ(AccountTest::text(view->statusLabel->text), rejected);
    auto* line = view->statusLabel.get();
    ASSERT_NE(line->cachedLines, nullptr);
    ASSERT_GT(line->cachedLines->getSize(), 1);
    std::string shown;
    // Joining the wrapped lines with single spaces must give back the full message, which proves
    // that no words were cut off and that breaks fall at spaces.
    for (int32_t i = 0; i < line->cachedLines->getSize(); i++)
        shown += (i ? " " : "") + AccountTest::text(line->cachedLines->get(i));
    EXPECT_EQ(shown, rejected);
    EXPECT_LE(line->width, view->width);
    // The label must be tall enough for its wrapped lines; a height fixed at one line would hide
    // the rest.
    EXPECT_GE(line->height, line->cachedLines->getSize() * line->fontHeight());
    answer("Close");
    EXPECT_EQ(topDialog(), nullptr);
}

}  // namespace
