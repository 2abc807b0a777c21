// RiDir::EditDispatch: the target of the Edit menu's commands.
//
// The focused view is the target when it offers a selection or clipboard command; otherwise
// the active tab's editor, or nothing on the Welcome tab, a diff or a file-editor tab. The
// commands themselves go through Program::dispatchEditAction, which runs one only when the
// target says it can. Main thread only.
#pragma once

#include "foundation/lang/Object.h"
#include "toolkit/view/View.h"

namespace RiDir {

class StartupContext;

class EditDispatch : public Vx::Lang::Object {
    VX_OBJECT(EditDispatch, "RiDir.EditDispatch", Vx::Lang::Object)
public:
    // Sets the context's Edit target provider.
    static void install(StartupContext* c);

    // The view the Edit menu works on, or null.
    static Vx::Ref<Vx::Uix::View> target(StartupContext* c);

private:
    EditDispatch() = default;
};

}  // namespace RiDir
