// The dialogs an extension script opens: dovra.confirm with its labels and callback, alert with
// the text of its argument; neither waits, and the callback comes once the user answers.
#include <gtest/gtest.h>

#include <string>

#include "ide/js/JsExtensionHost.h"
#include "tests/ide/dialogs/DialogFixture.h"

namespace DialogTest {
namespace {

// Runs the source as main.js in a new runtime and returns that runtime, so the test can read its
// globals and later clicks can still call into the script. The check is an EXPECT because a fatal
// assertion cannot be used in a function that returns a value.
Ref<Vx::Js::JsRuntime> runScript(const char* source) {
    auto runtime = RiDir::Js::JsExtensionHost::makeRuntime(VX_STR(""), VX_STR("demo"), nullptr, VX_STR(""), nullptr, false);
    EXPECT_TRUE(RiDir::Js::JsExtensionHost::runIn(runtime, Vx::Lang::String::fromUtf8(source), VX_STR("main.js"), nullptr));
    return runtime;
}

// Reads a global through its JavaScript string form: an empty array gives "", and an array holding
// true gives "true".
std::string global(const Ref<Vx::Js::JsRuntime>& runtime, const char* name) {
    return runtime->getGlobal(Vx::Lang::String::fromUtf8(name))->toJsString()->toStdString();
}

TEST(ScriptDialogs, ConfirmAnswersItsCallbackAndAlertShowsItsTextWithoutWaiting) {
    MainWindow w;
    // Five calls but three dialogs: a confirm whose third argument is missing or no function opens
    // nothing, while both alerts show.
    Ref<Vx::Js::JsRuntime> runtime = runScript(
        "var answers = [];"
        "dovra.confirm('Deploy?', 'Really deploy', function (ok) { answers.push(ok) }, 'Go', '');"
        "dovra.confirm('Two', 'args');"
        "dovra.confirm('Number', 'third', 3);"
        "alert(42); alert(null); var after = 'ran on'");
    EXPECT_EQ(global(runtime, "after"), "ran on");
    ASSERT_EQ(w.dialogs().size(), 3u);
    RiDir::ModalDialog* confirm = w.dialogs()[0];
    EXPECT_EQ(MainWindow::titleRow(confirm).front(), "Deploy?");
    EXPECT_EQ(MainWindow::message(confirm), "Really deploy");
    EXPECT_EQ(MainWindow::message(w.dialogs()[1]), "42");
    EXPECT_EQ(MainWindow::message(w.dialogs()[2]), "null");
    // The script passed '' as the cancel label, which falls back to "Cancel".
    ASSERT_NE(MainWindow::button(confirm, "Cancel"), nullptr);
    // The alerts lie over the confirm: the user closes them first.
    w.clickView(MainWindow::button(w.top(), "OK"));
    w.clickView(MainWindow::button(w.top(), "OK"));
    ASSERT_EQ(w.dialogs().size(), 1u);
    // Closing the alerts has not answered the confirm, so the array is still empty.
    EXPECT_EQ(global(runtime, "answers"), "");
    w.clickView(MainWindow::button(confirm, "Go"));
    EXPECT_EQ(global(runtime, "answers"), "true");
    EXPECT_TRUE(w.dialogs().empty());
}

TEST(ScriptDialogs, ClosingTheConfirmAnswersFalseAndACallbackThatThrowsGoesNoFurther) {
    MainWindow w;
    // The answer is pushed before missing() throws, so it can still be read afterwards.
    Ref<Vx::Js::JsRuntime> runtime = runScript(
        "var answers = [];"
        "dovra.confirm('Q', 'M', function (ok) { answers.push(ok); missing() })");
    ASSERT_EQ(w.dialogs().size(), 1u);
    testing::internal::CaptureStdout();
    w.clickView(MainWindow::label(w.top(), "X"));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(global(runtime, "answers"), "false");
    // Searching backwards from position 0 finds only a match at the start, so the output may go on
    // after this text.
    EXPECT_EQ(out.rfind("dovra.confirm: callback threw: at <script>:1: ReferenceError: missing is not defined", 0), 0u) << out;
    EXPECT_TRUE(w.dialogs().empty());
}

}  // namespace
}  // namespace DialogTest
