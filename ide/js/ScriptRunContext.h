// RiDir::Js::ScriptRunContext: the IDE a script run talks to: the main window, the command line
// its output and commands go to, and the four app slots and the app button bar that opening an
// app needs. Every member may be null (a headless run has none of them).
#pragma once

#include "foundation/lang/Object.h"

namespace Vx::Uix {
class HStack;
class VStack;
class Window;
}  // namespace Vx::Uix

namespace RiDir {
class CliApp;
}

namespace RiDir::Js {

class ScriptRunContext : public Vx::Lang::Object {
    VX_OBJECT(ScriptRunContext, "RiDir.Js.ScriptRunContext", Vx::Lang::Object)
public:
    Vx::Ref<Vx::Uix::Window> window;
    Vx::Ref<CliApp> cli;
    Vx::Ref<Vx::Uix::VStack> leftSlot;
    Vx::Ref<Vx::Uix::VStack> rightSlot;
    Vx::Ref<Vx::Uix::VStack> topSlot;
    Vx::Ref<Vx::Uix::VStack> bottomSlot;
    Vx::Ref<Vx::Uix::HStack> appButtonBar;
};

}  // namespace RiDir::Js
