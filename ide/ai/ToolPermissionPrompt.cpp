/*
 * Shows a permission question as a confirm dialog whose buttons write the holder, and later drops
 * the prompt's hold on that dialog. Both runnables touch the prompt's dialog field without a lock,
 * so they have to run on the same thread, in order.
 */
#include "ide/ai/ToolPermissionPrompt.h"

#include "foundation/lang/Exception.h"
#include "ide/program/Program.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

ToolPermissionPrompt::ToolPermissionPrompt(const Ref<ToolPermissionHolder>& holder, const Ref<String>& title,
                                           const Ref<String>& message)
    : holder(holder), title(title), message(message) {}

void ToolPermissionPrompt::run() {
    VX_FRAME();
    // The button callbacks capture this reference, so the holder stays alive even if the prompt
    // goes first.
    Ref<ToolPermissionHolder> answer = holder;
    Program::showConfirm(
        title, message, VX_STR("Allow"), VX_STR("Deny"),
        [answer]() {
            answer->answer(true);
            return true;
        },
        [answer]() {
            answer->answer(false);
            return true;
        },
        &dialog);
}

void ToolPermissionWaitEnded::run() {
    VX_FRAME();
    if (!prompt) return;
    Ref<ModalDialog> dialog = prompt->dialog;
    prompt->dialog = nullptr;
    // A question the user has answered meanwhile is off the pane already; closing it again
    // changes nothing.
    if (withdraw && dialog) Program::closeAlert(Ref<Vx::Uix::View>(dialog));
}

}  // namespace RiDir
