// RiDir::UntitledCounter: numbers the untitled editor tabs ("Untitled-1", "Untitled-2", ...).
#pragma once

#include "foundation/lang/String.h"

namespace RiDir {

class UntitledCounter : public Vx::Lang::Object {
    VX_OBJECT(UntitledCounter, "RiDir.UntitledCounter", Vx::Lang::Object)
public:
    UntitledCounter() = default;

    // Counts up and answers "Untitled-" and the new number.
    Vx::Ref<Vx::Lang::String> nextTitle();

    int32_t count = 0;
};

}  // namespace RiDir
