// RiDir::Backlink<T>: a counted handle to an object that does not keep the object alive.
//
// The object owns its handle and clears it when it goes, so a closure that the object's own
// tree keeps (a window listener, a panel's header action, a splitter's drag callback) can reach
// the object without a reference cycle and without following a freed pointer.
#pragma once

#include "foundation/lang/Object.h"

namespace RiDir {

template <class T>
class Backlink : public Vx::Lang::Object {
    VX_OBJECT(Backlink, "RiDir.Backlink", Vx::Lang::Object)
public:
    explicit Backlink(T* target) noexcept : target(target) {}

    // Null once the object has gone.
    T* target;
};

}  // namespace RiDir
