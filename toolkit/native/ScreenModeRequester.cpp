/*
 * Runs a whole request on a fresh requester: the title is stored, the modes go to the setters, and
 * open gives the answer. The setters drop their arguments and open returns null, so the modes do
 * not affect the result.
 */
#include "toolkit/native/ScreenModeRequester.h"

namespace Vx::Uix {

ScreenModeRequester::ScreenModeRequester() = default;

Ref<ScreenMode> ScreenModeRequester::requestDisplay(const Ref<Lang::String>& title,
                                                    const Ref<ScreenMode>& min,
                                                    const Ref<ScreenMode>& desired,
                                                    const Ref<ScreenMode>& max) {
    auto requester = make<ScreenModeRequester>();
    requester->title = title;
    // The modes are read through their references here, so a null one has to be skipped.
    if (min) requester->setMin(min->width, min->height, min->depth);
    if (desired) requester->setDesired(desired->width, desired->height, desired->depth);
    if (max) requester->setMax(max->width, max->height, max->depth);
    return requester->open();
}

Ref<ScreenMode> ScreenModeRequester::createScreenMode(double width, double height, int32_t depth,
                                                      int32_t modeId) {
    auto mode = make<ScreenMode>(width, height, depth);
    // Set afterwards, as the constructor is given just the size and depth.
    mode->modeId = modeId;
    return mode;
}

void ScreenModeRequester::setMin(double, double, int32_t) {}

void ScreenModeRequester::setDesired(double, double, int32_t) {}

void ScreenModeRequester::setMax(double, double, int32_t) {}

Ref<ScreenMode> ScreenModeRequester::open() { return nullptr; }

}  // namespace Vx::Uix
