// RiDir::ToolPermissionPrompt: the runnable that shows a permission question on the main thread
// ("Allow" / "Deny") and records the answer in its holder.
#pragma once

#include "foundation/lang/Runnable.h"
#include "foundation/lang/String.h"
#include "ide/ai/ToolPermissionHolder.h"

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
};

}  // namespace RiDir
