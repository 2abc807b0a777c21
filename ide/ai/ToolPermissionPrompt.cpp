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
        });
}

}  // namespace RiDir
