// Vx::Lang::ClassRef: a class reference, and the process-wide registry of them by full name.
//
// getClassRef of any value looks up the class reference of the value's class record
// (getClassRefFromAny). Class references exist only in builds with reflection; no class of
// this system carries one, so that lookup always fails. The registry is a plain map that
// only registerClassRef writes.
#pragma once

#include "foundation/collections/List.h"
#include "foundation/lang/Any.h"
#include "foundation/lang/PropertyInfo.h"
#include "foundation/lang/String.h"

namespace Vx::Lang {

class ClassRef : public Object {
    VX_OBJECT(ClassRef, "Vx.Lang.ClassRef", Object)
public:
    ClassRef() = default;

    Ref<String> toString() const override { return className; }
    using Object::getClassRef;

    const Ref<String>& getClassName() const noexcept { return className; }
    const Ref<Collections::List<Ref<PropertyInfo>>>& getProperties() const noexcept { return properties; }

    // The registered reference for a full class name; KeyNotFoundException when there is none.
    static Ref<ClassRef> getClassRef(const Ref<String>& name);
    // Stores `ref` under `name`, replacing an earlier entry of that name.
    static void registerClassRef(const Ref<String>& name, const Ref<ClassRef>& ref);
    // The class reference of the value's class: the object's class for tag 0, the value
    // type's class for a primitive tag.
    static Ref<ClassRef> getClassRefFromAny(const Any& value);
    // The same for an object reference (tag 0), without taking a reference to the object.
    static Ref<ClassRef> getClassRefFromAny(const Object* object);

    Ref<String> className;
    Ref<Collections::List<Ref<PropertyInfo>>> properties;
};

}  // namespace Vx::Lang
