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
};

}  // namespace Vx::Uix
