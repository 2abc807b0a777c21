// RiDir::Pens: turns logical colours into screen pens.
//
// A screen pen is the host's pen base plus the logical value, kept in 8 bits (the sum wraps).
// The pen base is asked of the host once, on first use, and kept for the whole run; the
// desktop host answers 0, so there the screen pen equals the logical value.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"
#include "ide/settings/AppPen.h"

namespace Vx::Uix {
class Graphics;
}  // namespace Vx::Uix

namespace RiDir {

class Pens : public Vx::Lang::Object {
    VX_OBJECT(Pens, "RiDir.Pens", Vx::Lang::Object)
public:
    // The first logical pen number after the named ones; owners of extra colours (the About
    // view's ramp) take theirs from here on.
    static constexpr int32_t firstFreePen = AppPen::count;

    Pens() = default;

    static uint8_t penBase();
    // The host's answer behind penBase; asked at most once per process.
    static uint8_t getPenBase();
    static uint8_t resolvePen(AppPen pen);
    static uint8_t resolveLogical(int32_t n);
    static void setForegroundPen(Vx::Uix::Graphics& g, AppPen pen);
    static void setBackgroundPen(Vx::Uix::Graphics& g, AppPen pen);

    // How many times getPenBase has asked the host (the query must run once).
    static inline int32_t penBaseQueries = 0;

private:
    static inline uint8_t base_ = 0;
    static inline bool baseKnown_ = false;
};

}  // namespace RiDir
