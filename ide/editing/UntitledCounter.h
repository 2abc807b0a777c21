// RiDir::UntitledCounter: numbers the new untitled files of a run ("Untitled-1.txt",
// "Untitled-2.c", ...). The count only grows: a number is never given twice, whatever the
// suffix and whether the file was ever saved.
#pragma once

#include <cstdint>

#include "foundation/lang/String.h"

namespace RiDir {

class UntitledCounter : public Vx::Lang::Object {
    VX_OBJECT(UntitledCounter, "RiDir.UntitledCounter", Vx::Lang::Object)
public:
    UntitledCounter() = default;

    // Raises count by one and answers "Untitled-", the new count and the suffix.
    Vx::Ref<Vx::Lang::String> nextName(const Vx::Ref<Vx::Lang::String>& suffix);

    // The number given to the last untitled file.
    int32_t count = 0;
};

}  // namespace RiDir
