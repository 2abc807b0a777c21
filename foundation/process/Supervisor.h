// The intermediate process a child runs under when nothing it starts may outlive it.
//
// The intermediate adopts every orphan of the command below it (a subreaper), ends when the
// thread that forked it does, starts the command in a process group of its own and waits. A
// terminate, interrupt or hang-up signal sends the command's group the terminate signal, then,
// supervisorGraceMillis later, the kill signal; once the command has ended, whatever it left
// behind is killed and reaped (also what called setsid or forked twice), and the command's own
// status is passed back: its exit status, or the very signal that ended it. So its owner
// signals the intermediate alone, never the command, and waits for it to end. An owner that
// runs commands as a terminal does (step runs) may ask that what a command detached live on
// when the command ends by itself; it still ends with a run that is stopped.
//
// It is forked, never vforked (it goes on running code of its own), from a threaded process:
// it makes only async-signal-safe calls, allocates nothing and takes no lock.
#pragma once

#include <cstdint>

#include <sys/types.h>

#include "foundation/process/ChildLaunch.h"
#include "foundation/process/LeftoversEnd.h"

namespace Vx::Lang::Detail {

// The grace between the terminate and the kill signal the intermediate sends the command.
constexpr int64_t supervisorGraceMillis = 2000;

// In the forked child: becomes the intermediate for `launch`, which must start a process group
// of its own. `ownerPid` is the process that forked it: when that one has ended already,
// nothing is run. The intermediate leads a session of its own without a terminal, so nothing
// the command starts can ask the user something, unless it leads one already: a child on a
// pseudo-terminal keeps its terminal, and its command takes the terminal's foreground
// (ChildLaunch::takeTerminal).
[[noreturn]] void superviseInChild(const ChildLaunch& launch, pid_t ownerPid,
                                   LeftoversEnd leftovers = LeftoversEnd::Always) noexcept;

}  // namespace Vx::Lang::Detail
