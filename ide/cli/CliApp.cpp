/*
 * Sets up one command-line view and passes calls on to it. The constructor creates the view,
 * styles it and stores the same object as `cli`, `content` and `focusView`; the other methods
 * forward through `cli`, and without a view they do nothing or answer false or an empty string.
 */
#include "ide/cli/CliApp.h"

#include "foundation/lang/Exception.h"
#include "ide/apps/AppPlacement.h"
#include "ide/program/Program.h"
#include "ide/settings/AppPen.h"
#include "ide/settings/Pens.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

CliApp::CliApp(const Ref<String>& dir) : workingDir(dir ? dir : String::empty()) {
    VX_FRAME();
    title = VX_STR("CLI");
    placement = AppPlacement::BOTTOM_BAR;
    auto view = Vx::make<CliView>();
    view->setWorkingDir(workingDir);
    view->font = Program::terminalFont();
    // Set after construction, because the view's own constructor has already filled these four
    // pens with its defaults.
    view->thumbPen = Pens::resolvePen(AppPen::muted);
    view->trackPen = Pens::resolvePen(AppPen::statusBg);
    view->thumbHoverPen = Pens::resolvePen(AppPen::accent);
    view->caretTextPen = Pens::resolvePen(AppPen::textBright);
    cli = view;
    content = view;
    focusView = view;
}

void CliApp::setWorkingDir(const Ref<String>& dir) {
    // Keeps the folder as given; the view may hold its canonical form instead.
    workingDir = dir;
    if (cli) cli->setWorkingDir(dir);
}

void CliApp::execute(const Ref<String>& command, Vx::Lang::ChildEnvironment environment) {
    VX_FRAME();
    if (cli) cli->execute(command, environment);
}

void CliApp::executeInteractive(const Ref<String>& command, Vx::Lang::ChildEnvironment environment) {
    VX_FRAME();
    if (cli) cli->executeInteractive(command, environment);
}

void CliApp::appendLine(const Ref<String>& text) {
    if (cli) cli->appendLine(text);
}

void CliApp::focusInput() {
    if (cli) cli->focusInput();
}

bool CliApp::hasRunningChild() { return cli && cli->hasRunningChild(); }

Ref<String> CliApp::runningCommand() { return cli ? cli->runningCommand() : String::empty(); }

void CliApp::killRunningChild() {
    VX_FRAME();
    if (cli) cli->killRunningChild();
}

}  // namespace RiDir
