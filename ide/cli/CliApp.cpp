#include "ide/cli/CliApp.h"

#include "foundation/lang/Exception.h"
#include "ide/apps/AppPlacement.h"
#include "toolkit/text/TextField.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

CliApp::CliApp(const Ref<String>& workingDir) {
    title = VX_STR("CLI");
    placement = AppPlacement::BOTTOM_BAR;
    view = Vx::make<CliView>(workingDir ? workingDir : String::empty());
    content = view;
    focusView = view->getInput();
}

void CliApp::executeInteractive(const Ref<String>& command) {
    VX_FRAME();
    if (view) view->executeInteractive(command);
}

void CliApp::setWorkingDir(const Ref<String>& dir) {
    if (view) view->setWorkingDir(dir);
}

bool CliApp::hasRunningChild() { return view && view->hasRunningChild(); }

Ref<String> CliApp::runningCommand() {
    return view ? view->runningCommand() : String::empty();
}

void CliApp::killRunningChild() {
    VX_FRAME();
    if (view) view->killRunningChild();
}

}  // namespace RiDir
