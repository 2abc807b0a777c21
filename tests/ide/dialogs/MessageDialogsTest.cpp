// The alert and the confirmation: what they show, which callback each control runs and that it
// runs only after the dialog is gone, keys that must not answer them, the message width, the
// open-dialog count (also when a dialog is closed twice) and the state before the main window.
#include <SDL.h>

#include <string>
#include <vector>

#include "tests/ide/dialogs/DialogFixture.h"
#include "toolkit/controls/HStack.h"

using namespace Vx;
using namespace Vx::Uix;
using DialogTest::MainWindow;
using RiDir::Program;

namespace {

// What one callback saw when it ran.
struct Call {
    std::string which;
    // Both state fields are read while the callback runs. Reading them after the click would show
    // a closed dialog whatever the order of closing and calling had been.
    bool dialogStillShown;
    int32_t openDialogs;
};

}  // namespace

TEST(MessageDialogs, AlertShowsItsMessageAndEachControlOnlyClosesIt) {
    // A fresh window per control, because one click already ends the dialog.
    for (const char* control : {"OK", "_", "X"}) {
        MainWindow w;
        Program::showAlert(VX_STR("Disk full"));
        ASSERT_EQ(w.dialogs().size(), 1u);
        RiDir::ModalDialog* dialog = w.top();
        EXPECT_EQ(w.pane->findLayerZ(dialog), 151);
        EXPECT_EQ(Program::openDialogCount, 1);
        EXPECT_EQ(MainWindow::titleRow(dialog), std::vector<std::string>({"Alert", "_", "X"}));
        EXPECT_EQ(MainWindow::message(dialog), "Disk full");
        EXPECT_EQ(MainWindow::buttonTexts(dialog), std::vector<std::string>({"OK"}));
        // The title bar is the drag strip.
        auto* column = dynamic_cast<ViewGroup*>(dialog->getPanel()->getChild().get());
        // Stops here on null, since the next check dereferences the column.
        ASSERT_NE(column, nullptr);
        EXPECT_EQ(dialog->dragHandle.get(), column->getChildren()->get(0).get());
        EXPECT_GT(dialog->effectiveDragHandleHeight(), 0);

        std::string name = control;
        // "OK" is a button while "_" and "X" are text labels in the title row, so each needs its
        // own lookup. The casts give both branches of the conditional the same type.
        Vx::Uix::View* target = name == "OK" ? static_cast<View*>(MainWindow::button(dialog, name))
                                             : static_cast<View*>(MainWindow::label(dialog, name));
        // The click takes the dialog off the pane, so neither target nor dialog is read after
        // this.
        w.clickView(target);
        EXPECT_TRUE(w.dialogs().empty()) << control;
        EXPECT_EQ(Program::openDialogCount, 0) << control;
        EXPECT_TRUE(w.content->events.empty()) << "the click went through the dialog: " << control;
    }
}

TEST(MessageDialogs, AlertWithoutMessageIsEmpty) {
    MainWindow w;
    // A null message becomes an empty text and leaves the title as it is.
    Program::showAlert(nullptr);
    ASSERT_NE(w.top(), nullptr);
    EXPECT_EQ(MainWindow::message(w.top()), "");
    EXPECT_EQ(MainWindow::titleRow(w.top()).front(), "Alert");
}

TEST(MessageDialogs, ConfirmRunsExactlyTheChosenCallbackOnceAfterTheDialogIsGone) {
    struct Case {
        const char* control;
        const char* expected;
    };
    // Both title bar icons count as a refusal, so three of the four controls lead to the cancel
    // callback.
    const Case cases[] = {{"Delete", "confirm"}, {"Keep", "cancel"}, {"_", "cancel"}, {"X", "cancel"}};
    for (const Case& c : cases) {
        MainWindow w;
        std::vector<Call> calls;
        // Builds one callback per outcome. The window and the list are captured by reference and
        // must outlive the dialog; the name is captured by value because this parameter is gone by
        // the time the callback runs.
        auto record = [&w, &calls](const char* which) {
            return Program::Action([&w, &calls, which]() {
                calls.push_back({which, !w.dialogs().empty(), Program::openDialogCount});
                return true;
            });
        };
        Program::showConfirm(VX_STR("Delete file"), VX_STR("Delete a.txt?"), VX_STR("Delete"),
                             VX_STR("Keep"), record("confirm"), record("cancel"));
        RiDir::ModalDialog* dialog = w.top();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(MainWindow::titleRow(dialog), std::vector<std::string>({"Delete file", "_", "X"}));
        EXPECT_EQ(MainWindow::message(dialog), "Delete a.txt?");

        std::string name = c.control;
        // The lookup gives null for "_" and "X", which are no buttons; the title labels are tried
        // next.
        View* target = MainWindow::button(dialog, name);
        if (!target) target = MainWindow::label(dialog, name);
        ASSERT_NE(target, nullptr);
        // Measured before the click, while the control still has its place in the window.
        Ref<Rectangle> at = target->computeWindowRect();
        w.clickView(target);
        // Has to stop the test on failure, because the lines below read calls[0].
        ASSERT_EQ(calls.size(), 1u) << c.control;
        EXPECT_EQ(calls[0].which, c.expected) << c.control;
        EXPECT_FALSE(calls[0].dialogStillShown) << c.control;
        // The count has already dropped when the callback runs, so a callback that opens a dialog
        // starts from 0.
        EXPECT_EQ(calls[0].openDialogs, 0) << c.control;
        // Nothing more runs once the dialog is gone: the same spot now reaches the content.
        VxTest::Headless::click(*w.window, int(at->x + at->width / 2), int(at->y + at->height / 2));
        // Shows that the second click really landed where the control had been; without it, an
        // unchanged call count would prove little.
        EXPECT_FALSE(w.content->events.empty()) << c.control;
        EXPECT_EQ(calls.size(), 1u) << c.control;
    }
}

TEST(MessageDialogs, ConfirmButtonRowIsSpringThenCancelThenConfirm) {
    MainWindow w;
    // A null title is replaced by "Confirm". The empty title further down is kept as it is.
    Program::showConfirm(nullptr, VX_STR("Go?"), VX_STR("Yes"), VX_STR("No"),
                         [] { return true; }, [] { return true; });
    RiDir::ModalDialog* dialog = w.top();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(MainWindow::titleRow(dialog).front(), "Confirm");
    Button* cancel = MainWindow::button(dialog, "No");
    Button* confirm = MainWindow::button(dialog, "Yes");
    ASSERT_TRUE(cancel && confirm);
    auto* row = dynamic_cast<HStack*>(cancel->parentView);
    ASSERT_NE(row, nullptr);
    // Child 0 is the spring, so the buttons are expected at 1 and 2.
    ASSERT_EQ(row->getChildren()->getSize(), 3);
    EXPECT_EQ(row->getChildren()->get(1).get(), cancel);
    EXPECT_EQ(row->getChildren()->get(2).get(), confirm);
    // The spring takes the spare room, so the buttons sit at the right edge, cancel first.
    EXPECT_LT(cancel->computeWindowRect()->x, confirm->computeWindowRect()->x);
    // Compares the two right edges in window coordinates, with one pixel of tolerance.
    EXPECT_NEAR(confirm->computeWindowRect()->x + confirm->width, row->computeWindowRect()->x + row->width, 1.0);
    // The styler's pair: the confirming button outlines itself under the pointer, the cancel
    // button changes its face.
    EXPECT_FALSE(confirm->hoverFill);
    EXPECT_TRUE(confirm->hoverFrame);
    EXPECT_TRUE(cancel->hoverFill);
    EXPECT_FALSE(cancel->hoverFrame);

    // Opened while the first confirmation is still up, so top() now gives this second one.
    Program::showConfirm(VX_STR(""), VX_STR("Go?"), VX_STR("Yes"), VX_STR("No"),
                         [] { return true; }, [] { return true; });
    EXPECT_EQ(MainWindow::titleRow(w.top()), std::vector<std::string>({"", "_", "X"}));
}

TEST(MessageDialogs, ReturnAndTypingNeitherConfirmNorCloseAndEscapeCancelsTheTopOne) {
    MainWindow w;
    std::vector<std::string> calls;
    Program::showAlert(VX_STR("Saved."));
    // Opened after the alert and so lying over it: this is the dialog that the first Escape must
    // answer.
    Program::showConfirm(VX_STR("Quit"), VX_STR("Really?"), VX_STR("Quit"), VX_STR("Stay"),
                         [&calls] { calls.push_back("confirm"); return true; },
                         [&calls] { calls.push_back("cancel"); return true; });
    // Clicking into the message puts no key handling in place either.
    w.clickView(DialogTest::findAll<WrappedTextView>(w.top()).front());
    for (SDL_Keycode key : {SDLK_RETURN, SDLK_KP_ENTER, SDLK_SPACE})
        VxTest::Headless::key(*w.window, key);
    VxTest::Headless::type(*w.window, "y");
    EXPECT_EQ(w.dialogs().size(), 2u);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(Program::openDialogCount, 2);
    // Escape answers the top dialog as its cancel button does, then the alert below as OK.
    VxTest::Headless::key(*w.window, SDLK_ESCAPE);
    EXPECT_EQ(calls, std::vector<std::string>{"cancel"});
    // One Escape closes one dialog; the alert has to survive the first.
    EXPECT_EQ(w.dialogs().size(), 1u);
    VxTest::Headless::key(*w.window, SDLK_ESCAPE);
    EXPECT_TRUE(w.dialogs().empty());
    EXPECT_EQ(Program::openDialogCount, 0);
}

TEST(MessageDialogs, MessageWidthFollowsThePane) {
    struct Case {
        double paneWidth, expected;
    };
    // The expected widths fit the pane's width less 40, held between 240 and 460: 1000 gives 960
    // and is cut to 460, 400 gives 360, and 250 gives 210 and is raised to 240. A pane of 100
    // still gets 240, more than its own width.
    for (const Case& c : {Case{1000, 460}, Case{400, 360}, Case{250, 240}, Case{100, 240}}) {
        auto pane = make<LayeredPane>();
        // The width is taken from the pane, so the pane needs a layout first; no window is
        // involved.
        pane->layout(0, 0, c.paneWidth, 300);
        EXPECT_EQ(Program::messageDialogWidth(pane), c.expected) << c.paneWidth;
    }
    MainWindow w(400, 300);
    Program::showAlert(VX_STR("A message long enough to wrap onto a second line in a narrow dialog."));
    RiDir::ModalDialog* dialog = w.top();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->preferredWidth, 360);
    EXPECT_EQ(dialog->getPanel()->width, 360);
    // The second layout pass sizes the panel to the wrapped text: the message fits inside.
    auto* text = DialogTest::findAll<WrappedTextView>(dialog).front();
    // Makes sure the text did wrap, as a single line would make the height check below too easy to
    // pass.
    EXPECT_GT(text->lineCount(), 1);
    EXPECT_GE(dialog->getPanel()->height, text->minHeight());
}

TEST(MessageDialogs, ACallbackMayOpenTheNextDialog) {
    MainWindow w;
    Program::showConfirm(VX_STR("Create"), VX_STR("Create the repository?"), VX_STR("Create"),
                         VX_STR("Cancel"),
                         [] {
                             // Runs when the confirmation is already closed and counted out, so
                             // the alert opens as the only dialog.
                             Program::showAlert(VX_STR("Repository created."));
                             return true;
                         },
                         [] { return true; });
    w.clickView(MainWindow::button(w.top(), "Create"));
    ASSERT_EQ(w.dialogs().size(), 1u);
    EXPECT_EQ(MainWindow::message(w.top()), "Repository created.");
    EXPECT_EQ(Program::openDialogCount, 1);
    // Layer 151 is that of a first dialog; the alert was not stacked above a leftover
    // confirmation.
    EXPECT_EQ(w.pane->findLayerZ(w.top()), 151);
}

TEST(MessageDialogs, ADialogClosedTwiceIsCountedOutOnce) {
    MainWindow w;
    Program::showAlert(VX_STR("first"));
    Program::showAlert(VX_STR("second"));
    ASSERT_EQ(Program::openDialogCount, 2);
    // This reference keeps the dialog alive after the first close, so the later closes are given a
    // valid object that is no longer on the pane.
    Ref<View> first(w.dialogs().front());
    Program::closeAlert(first);
    Program::closeAlert(first);
    // Goes through the other closing function, which must not count the dialog out again either.
    // After three closes the count has gone from 2 to 1. The cast holds because the view came from
    // the list of dialogs.
    Program::closeModalWindow(Ref<RiDir::ModalDialog>(static_cast<RiDir::ModalDialog*>(first.get())));
    EXPECT_EQ(Program::openDialogCount, 1);
    ASSERT_EQ(w.dialogs().size(), 1u);
    EXPECT_EQ(MainWindow::message(w.top()), "second");

    // With nothing counted, a stale close keeps the count at 0 and still repaints.
    w.clickView(MainWindow::button(w.top(), "OK"));
    EXPECT_EQ(Program::openDialogCount, 0);
    w.window->paint();
    // Cleared by hand after painting, so that a true value below can only come from the stale
    // close.
    w.window->repaintAll = false;
    Program::closeAlert(first);
    EXPECT_EQ(Program::openDialogCount, 0);
    EXPECT_TRUE(w.window->repaintAll);
}

TEST(MessageDialogs, NothingIsShownBeforeTheMainWindowExists) {
    // Pane and count are static and outlive a single test, so both are put into the state before
    // startup here.
    Program::rootLayerPane = nullptr;
    Program::openDialogCount = 0;
    int calls = 0;
    Program::showAlert(VX_STR("x"));
    // Both callbacks raise the same counter, so a confirmation that cannot be shown must not be
    // treated as cancelled either.
    Program::showConfirm(VX_STR("t"), VX_STR("m"), VX_STR("Yes"), VX_STR("No"),
                         [&calls] { return ++calls > 0; }, [&calls] { return ++calls > 0; });
    // This view was never shown; closing it must not take the count below 0.
    Program::closeAlert(make<View>());
    EXPECT_EQ(Program::openDialogCount, 0);
    EXPECT_EQ(calls, 0);
}
