// RiDir::Script::PanelContext: the state of one run of one extension script, shared by its
// Dovra, Sys and Fs host classes: the extension's folder and name, the workspace, the window
// with the containers panels go into, the run's session (filled only once the main class's
// constructor has run) and the form of the panel that Dovra.open opened.
//
// The run's host classes hold the context and the runtime holds its host classes, so the
// context's hold on the runtime is a cycle that `release` breaks: the runner releases a run
// that left no panel open, and an open panel's app keeps a ScriptPanelRun that releases the
// run when the app closes. Callbacks on the panel's widgets hold the context, never the
// runtime, and do nothing once it is released. Main thread only.
#pragma once

#include "foundation/lang/String.h"
#include "ide/forms/FormBuildResult.h"
#include "script/program/ScriptProgram.h"
#include "script/program/ScriptValue.h"
#include "script/vm/ScriptRuntime.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/VStack.h"
#include "toolkit/window/Window.h"

namespace RiDir::Script {

class PanelContext : public Vx::Lang::Object {
    VX_OBJECT(PanelContext, "RiDir.Script.PanelContext", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;

    StringRef baseDir = Vx::Lang::String::empty();
    StringRef localName = Vx::Lang::String::empty();
    StringRef projectRoot = Vx::Lang::String::empty();
    Vx::Ref<Vx::Uix::Window> window;
    Vx::Ref<Vx::Uix::VStack> leftSlot;
    Vx::Ref<Vx::Uix::VStack> rightSlot;
    Vx::Ref<Vx::Uix::VStack> topSlot;
    Vx::Ref<Vx::Uix::VStack> bottomSlot;
    Vx::Ref<Vx::Uix::HStack> appButtonRow;
    Vx::Ref<Vx::Script::ScriptRuntime> runtime;
    Vx::Ref<Vx::Script::ScriptProgram> program;
    Vx::Script::ScriptValue instance = Vx::Script::ScriptValue::nullValue();
    StringRef className = Vx::Lang::String::empty();
    Vx::Ref<Forms::FormBuildResult> formResult;
    // Set with formResult, and kept when release lets go of the form: a run opens one panel.
    bool opened = false;
    // While the app of the run's panel keeps the run (a ScriptPanelRun).
    bool panelKept = false;
    // Set once release ran: the run is over and nothing calls its script again.
    bool released = false;

    // Whether the session is there to call back into.
    bool hasSession() const noexcept { return runtime && program && instance.instanceValue(); }
    // Lets go of the session and the form; the open state stays as it was.
    void release();
};

}  // namespace RiDir::Script
