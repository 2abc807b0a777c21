// Vx::Lang::PropertyInfo: the reflected description of one field; and Vx::Lang::PropertySlot,
// the reflective field storage it reads and writes.
//
// C++ objects keep their fields as members the runtime cannot see. A class that offers fields
// to reflection keeps them in PropertySlot members instead, each a type tag and a 64-bit
// payload (the form of an Any), and returns them from Object::vxProperties(). A slot whose tag
// names a primitive type is a field of that type (bit 0x01 marking it nullable); any other
// slot is an object field, whose payload is the address of the object it holds a counted
// reference to. The number of slots holding an object is its field-held count, which the
// object dump prints.
#pragma once

#include <cstdint>

#include "foundation/lang/Any.h"
#include "foundation/lang/String.h"

namespace Vx::Lang {

class ClassRef;

class PropertySlot {
public:
    // An object field that holds null.
    PropertySlot() noexcept = default;
    // A field holding `value`: an object field for an object, else a field of its primitive type.
    explicit PropertySlot(const Any& value) noexcept { store(value); }
    PropertySlot(const PropertySlot&) = delete;
    PropertySlot& operator=(const PropertySlot&) = delete;
    ~PropertySlot() { releaseObject(); }

    uint16_t tag() const noexcept { return tag_; }
    uint64_t payload() const noexcept { return payload_; }
    bool isPrimitive() const noexcept { return Any::isValidPrimitiveTag(tag_); }
    // The object an object field holds, or null.
    Object* object() const noexcept { return isPrimitive() ? nullptr : reinterpret_cast<Object*>(payload_); }
    Any get() const;
    // Stores without a type check (PropertyInfo::setValue checks first).
    void store(const Any& value) noexcept;

    // How many slots hold `object`.
    static int32_t fieldHeldCount(const Object* object) noexcept;

private:
    void releaseObject() noexcept;

    // The tag word (tag, then zero bytes) and the payload, as the watch snapshots them.
    uint16_t tag_ = 0;
    uint16_t reserved_[3] = {};
    uint64_t payload_ = 0;
};

class PropertyInfo : public Object {
    VX_OBJECT(PropertyInfo, "Vx.Lang.PropertyInfo", Object)
public:
    PropertyInfo() = default;
    // The field at `index` of its class, whose declared type has the record `propertyType`.
    PropertyInfo(Ref<String> name, uint8_t index, const ClassRecord* propertyType);

    const Ref<String>& getName() const noexcept { return name; }
    // The class reference of the declared type; fails, as no class carries one.
    Ref<ClassRef> getPropertyClassRef() const;
    // The field of `object` at `index`, as stored.
    Any getValue(const Ref<Object>& object) const;
    // Stores `value` into the field after the type check; "Failed to set property" when the
    // value does not fit the field.
    void setValue(const Ref<Object>& object, const Any& value) const;

    Ref<String> name;
    uint8_t index = 0;

private:
    PropertySlot& slotOf(const Object* object) const;
    const ClassRecord* propertyType_ = nullptr;
};

}  // namespace Vx::Lang
