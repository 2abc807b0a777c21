#include "ide/settings/Pens.h"

#include "foundation/lang/Exception.h"
#include "toolkit/graphics/Graphics.h"

namespace RiDir {

uint8_t Pens::getPenBase() {
    // The desktop host maps the IDE's colours onto the first pens of its palette.
    ++penBaseQueries;
    return 0;
}

uint8_t Pens::penBase() {
    VX_FRAME();
    if (!baseKnown_) {
        base_ = getPenBase();
        baseKnown_ = true;
    }
    return base_;
}

uint8_t Pens::resolvePen(AppPen pen) { return resolveLogical(pen.getValue()); }

uint8_t Pens::resolveLogical(int32_t n) {
    VX_FRAME();
    return static_cast<uint8_t>((static_cast<uint32_t>(penBase()) + static_cast<uint32_t>(n)) & 0xFFu);
}

void Pens::setForegroundPen(Vx::Uix::Graphics& g, AppPen pen) { g.setForegroundPen(resolvePen(pen)); }

void Pens::setBackgroundPen(Vx::Uix::Graphics& g, AppPen pen) { g.setBackgroundPen(resolvePen(pen)); }

}  // namespace RiDir
