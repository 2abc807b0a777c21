// RiDir::ToolPermissionPrompt: the runnable that shows a permission question on the main thread
// ("Allow" / "Deny") and records the answer in its holder. RiDir::ToolPermissionWaitEnded,
// posted after it to the same window once the worker has stopped waiting, lets go of the
// question on the main thread, where views are made and dropped, and takes it off the pane
// when the wait ended because the run that asked was cancelled. A question whose wait timed
// out stays up.
#pragma once

#include "foundation/lang/Runnable.h"
#include "foundation/lang/String.h"
#include "ide/ai/ToolPermissionHolder.h"
#include "ide/dialogs/ModalDialog.h"

namespace RiDir {

class ToolPermissionPrompt : public Vx::Lang::Object, public Vx::Lang::Runnable {
    VX_OBJECT(ToolPermissionPrompt, "RiDir.ToolPermissionPrompt", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    ToolPermissionPrompt(const Vx::Ref<ToolPermissionHolder>& holder,
                         const Vx::Ref<Vx::Lang::String>& title,
                         const Vx::Ref<Vx::Lang::String>& message);

    void run() override;

    Vx::Ref<ToolPermissionHolder> holder;
    Vx::Ref<Vx::Lang::String> title;
    Vx::Ref<Vx::Lang::String> message;
    // The question once run has shown it; main thread only.
    Vx::Ref<ModalDialog> dialog;
};

class ToolPermissionWaitEnded : public Vx::Lang::Object, public Vx::Lang::Runnable {
    VX_OBJECT(ToolPermissionWaitEnded, "RiDir.ToolPermissionWaitEnded", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    ToolPermissionWaitEnded(const Vx::Ref<ToolPermissionPrompt>& prompt, bool withdraw)
        : prompt(prompt), withdraw(withdraw) {}

    void run() override;

    Vx::Ref<ToolPermissionPrompt> prompt;
    bool withdraw = false;
};

}  // namespace RiDir
