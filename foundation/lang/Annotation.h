// Vx::Lang::Annotation: the base class of the annotations that can be attached to classes.
#pragma once

#include "foundation/lang/Object.h"

namespace Vx::Lang {

class Annotation : public Object {
    VX_OBJECT(Annotation, "Vx.Lang.Annotation", Object)
public:
    Annotation() = default;
};

}  // namespace Vx::Lang
