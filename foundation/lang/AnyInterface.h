// Vx::Lang::AnyInterface: the base of every interface.
//
// An interface is an abstract class without state. A class implements one by deriving from
// Vx::Lang::Object (or a subclass) and from the interface, and by naming itself as the
// implementing object with VX_IMPLEMENTS(); a Ref of interface type then keeps that object
// alive like any other reference, and the three operations every interface offers
// (toString, hash, getClassRef) reach the object through vxObject().
#pragma once

#include "foundation/lang/Object.h"

namespace Vx::Lang {

class AnyInterface {
public:
    virtual const Object* vxObject() const noexcept = 0;

protected:
    AnyInterface() = default;
    AnyInterface(const AnyInterface&) = default;
    AnyInterface& operator=(const AnyInterface&) = default;
    ~AnyInterface() = default;
};

}  // namespace Vx::Lang

#define VX_IMPLEMENTS()                                                                      \
public:                                                                                      \
    const ::Vx::Lang::Object* vxObject() const noexcept override { return this; }            \
                                                                                             \
private:
