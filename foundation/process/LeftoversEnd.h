// Vx::Lang::LeftoversEnd: when the intermediate that a child runs under (Supervisor.h) ends
// what the child's command left running.
#pragma once

namespace Vx::Lang {

enum class LeftoversEnd {
    // Once the command has ended, however it ended: nothing outlives the run.
    Always,
    // Only when the run is stopped (a terminate, interrupt or hang-up signal to the
    // intermediate, also its owner's end); a command that ends by itself leaves what it
    // detached (nohup, setsid) running, as a terminal does.
    WhenStopped,
};

}  // namespace Vx::Lang
