// Vx::IO::SaveSteps: a test-only seam in the code that replaces files. Each writer calls
// reached() before and after every sync and rename of a save; a test (in a child process it
// forked) sets `hook` to end the process at the step it chooses, to see what a crash there
// leaves on disk. Without a hook a step costs one test of a pointer.
#pragma once

namespace Vx::IO::SaveSteps {

using Hook = void (*)();
inline Hook hook = nullptr;

inline void reached() {
    if (hook) hook();
}

}  // namespace Vx::IO::SaveSteps
