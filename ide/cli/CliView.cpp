#include "ide/cli/CliView.h"

#include "foundation/lang/Exception.h"
#include "foundation/process/Process.h"
#include "toolkit/text/TextField.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

// The input line is a text field, whose copy, paste, select-all and select-mode commands make
// the command line the Edit target while it has the focus; it adds Cut, which the menu offers.
class CliView::InputLine : public Vx::Uix::TextField {
    VX_OBJECT(InputLine, "RiDir.CliView.InputLine", Vx::Uix::TextField)
public:
    InputLine() = default;

    bool canCut() override { return canCopy(); }
    bool editCut() override {
        if (!canCut()) return true;
        copySelectedText();
        deleteBackward();
        return true;
    }
};

CliView::CliView(const Ref<String>& workingDir) : VStack(0.0), workingDir(workingDir) {
    input = Vx::make<InputLine>();
    input->growX = 1;
    input->onSubmit = [this](const Ref<String>& text) {
        if (text->trim()->isEmpty()) return true;
        executeInteractive(text);
        input->setText(String::empty());
        return true;
    };
    addChild(input);
}

void CliView::focusInput() {
    Vx::Uix::Window* window = getWindow();
    if (window) window->setKeyboardFocus(input.get());
}

void CliView::executeInteractive(const Ref<String>& command) {
    VX_FRAME();
    if (hasRunningChild()) killRunningChild();
    child = Vx::Lang::Process::start(command, workingDir);
    childCommand = command;
}

void CliView::drainOutput() {
    // Nothing shows the output yet; reading it keeps the child from blocking on a full
    // terminal and lets isAlive see the end.
    while (child && !child->tryReadOutput()->isEmpty()) {
    }
}

bool CliView::hasRunningChild() {
    if (!child) return false;
    drainOutput();
    if (child->isAlive()) return true;
    child = nullptr;
    childCommand = nullptr;
    return false;
}

Ref<String> CliView::runningCommand() {
    if (!hasRunningChild()) return String::empty();
    return childCommand;
}

void CliView::killRunningChild() {
    VX_FRAME();
    if (!child) return;
    child->terminateChild();
    child->close();
    child = nullptr;
    childCommand = nullptr;
}

void CliView::setWorkingDir(const Ref<String>& dir) { workingDir = dir; }

}  // namespace RiDir
