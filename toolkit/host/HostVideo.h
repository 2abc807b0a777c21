// Vx::Uix::HostVideo: SDL's video subsystem, initialised once on first need, and the display
// queries of the screen.
#pragma once

namespace Vx::Uix {

class HostVideo {
public:
    // Initialises SDL's video subsystem when it is not yet; false when that fails.
    static bool ensureVideo();
    // The size of the first display; false when it cannot be read.
    static bool displaySize(int& width, int& height);
    // A message box of the host's own, which needs no window of the program: for a failure that
    // leaves no window to be told in. Waits until the user closes it; false when the host can
    // show none (no display).
    static bool showFailure(const char* title, const char* message);
    // The host's words for what failed last (a window that did not open).
    static const char* lastError();
};

}  // namespace Vx::Uix
