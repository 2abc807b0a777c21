/*
 * Narrows doubles to integers through one template that deals with NaN and both ends of the range
 * before it casts.
 */
#include "ide/js/ScriptNumbers.h"

#include <cmath>
#include <limits>

namespace RiDir::Js {

namespace {

template <typename T>
T saturate(double value) {
    if (std::isnan(value)) return 0;
    double t = std::trunc(value);
    if (t <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    // As a double the int64_t maximum becomes 2^63, which the type cannot hold, so >= has to catch
    // it before the cast.
    if (t >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(t);
}

}  // namespace

int32_t ScriptNumbers::toInt32(double value) { return saturate<int32_t>(value); }
int64_t ScriptNumbers::toInt64(double value) { return saturate<int64_t>(value); }
uint32_t ScriptNumbers::toUInt32(double value) { return saturate<uint32_t>(value); }

}  // namespace RiDir::Js
