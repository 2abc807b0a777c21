/*
 * Turns a raw wheel delta into a scroll amount with a bounded speed and a direction.
 */
#include "toolkit/view/ScrollConfig.h"

#include <algorithm>

namespace Vx::Uix {

double ScrollConfig::applyWheel(double delta) noexcept {
    int32_t speed = std::min(std::max(wheelSpeed, minWheelSpeed), maxWheelSpeed);
    double amount = delta * static_cast<double>(speed);
    // Subtracting from zero keeps a zero amount at 0.0, where a plain negation would give -0.0.
    return invertWheel ? 0.0 - amount : amount;
}

}  // namespace Vx::Uix
