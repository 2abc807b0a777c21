// Vx::Lang::Runnable: the unit of work that threads run and that is posted to the window.
#pragma once

#include "foundation/lang/AnyInterface.h"

namespace Vx::Lang {

class Runnable : public AnyInterface {
public:
    virtual void run() = 0;
};

}  // namespace Vx::Lang
