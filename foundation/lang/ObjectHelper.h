// Vx::Lang::ObjectHelper: the identity equality and hash that objects use by default, and two
// debugging aids over an object's reflective fields: a dump to standard output and a watch
// on one field.
//
// One watch exists per process; arming one replaces the last. The watch keeps its object
// alive until it is replaced, so that checkWatch never reads a freed field.
#pragma once

#include <cstdint>

#include "foundation/lang/AnyInterface.h"
#include "foundation/lang/Object.h"

namespace Vx::Lang {

class ObjectHelper : public Object {
    VX_OBJECT(ObjectHelper, "Vx.Lang.ObjectHelper", Object)
public:
    using Object::equals;
    using Object::hash;

    // Both the same object, or both null.
    static bool equals(const Object* a, const Object* b) noexcept { return a == b; }
    // The identity hash; 0 for null.
    static int32_t hash(const Object* object) noexcept { return object ? identityHash(object) : 0; }

    // The object's address, class, counts and fields, between two frame lines.
    static void printDebug(const Object* object);
    // The dump of an interface reference: the reference and the object that implements it.
    static void printDebug(const AnyInterface* reference);
    template <class T>
    static void printDebug(const Ref<T>& reference) {
        printDebug(reference.get());
    }

    // Arms the watch on field `index` of `object`, or prints why it refuses.
    static void watchProperty(const Object* object, int32_t index);
    // The watch check: whether the watched field's first 12 bytes differ from the snapshot
    // taken when the watch was armed (false when nothing is watched).
    static bool checkWatch() noexcept;
};

}  // namespace Vx::Lang
