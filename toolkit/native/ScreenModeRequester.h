// Vx::Uix::ScreenModeRequester: the system's screen-mode chooser of the Amiga-family hosts.
//
// This host has no such chooser: the bounds are accepted and the requester answers null,
// which a caller takes as "keep the mode".
#pragma once

#include <cstdint>

#include "foundation/lang/String.h"
#include "toolkit/graphics/ScreenMode.h"

namespace Vx::Uix {

class ScreenModeRequester : public Lang::Object {
    VX_OBJECT(ScreenModeRequester, "Vx.Uix.ScreenModeRequester", Lang::Object)
public:
    ScreenModeRequester();

    // Makes a requester with the title, hands it the three modes (a null one is left out) and
    // answers what open answers: always null here.
    static Ref<ScreenMode> requestDisplay(const Ref<Lang::String>& title,
                                          const Ref<ScreenMode>& min,
                                          const Ref<ScreenMode>& desired,
                                          const Ref<ScreenMode>& max);
    static Ref<ScreenMode> createScreenMode(double width, double height, int32_t depth,
                                            int32_t modeId);

    // The bounds of the choice; nothing to keep on this host.
    void setMin(double width, double height, int32_t depth);
    void setDesired(double width, double height, int32_t depth);
    void setMax(double width, double height, int32_t depth);
    // The chosen mode, or null when none was chosen (always, on this host).
    Ref<ScreenMode> open();

    Ref<Lang::String> title;
};

}  // namespace Vx::Uix
