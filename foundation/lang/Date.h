// Vx::Lang::Date: a bare wall-clock timestamp in milliseconds, for measuring elapsed time.
//
// Dates compare by identity (equals is Object's); only the value is meaningful.
#pragma once

#include <cstdint>

#include "foundation/lang/String.h"

namespace Vx::Lang {

class Date : public Object {
    VX_OBJECT(Date, "Vx.Lang.Date", Object)
public:
    Date() noexcept = default;

    static Ref<Date> now();
    // Milliseconds since 1970-01-01 00:00:00 UTC, from the real-time clock.
    static uint64_t getMillis() noexcept;

    uint64_t getValue() const noexcept { return value; }

    Ref<String> toString() const override;
    int32_t hash() const override { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

    uint64_t value = 0;
};

}  // namespace Vx::Lang
