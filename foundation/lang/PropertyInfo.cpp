#include "foundation/lang/PropertyInfo.h"

#include <mutex>
#include <unordered_map>

#include "foundation/lang/ClassRef.h"
#include "foundation/lang/Exception.h"

namespace Vx::Lang {

namespace {

// Field-held counts, kept only for objects that some slot holds.
std::mutex& heldLock() {
    static std::mutex m;
    return m;
}
std::unordered_map<const Object*, int32_t>& heldCounts() {
    static auto* counts = new std::unordered_map<const Object*, int32_t>();  // outlives every slot
    return *counts;
}

void countHeld(const Object* object, int32_t delta) noexcept {
    std::lock_guard<std::mutex> lock(heldLock());
    try {
        auto& counts = heldCounts();
        int32_t& n = counts[object];
        n += delta;
        if (n <= 0) counts.erase(object);
    } catch (...) {
        // Without memory for the table the count goes unrecorded; it only feeds the dump.
    }
}

}  // namespace

// ---- PropertySlot ----------------------------------------------------------------------

Any PropertySlot::get() const {
    if (isPrimitive()) return Any::raw(tag_, payload_);
    Any value{Ref<Object>(object())};
    return value;
}

void PropertySlot::store(const Any& value) noexcept {
    Object* held = value.isObject() ? value.object().get() : nullptr;
    if (held) {
        held->vxRetain();
        countHeld(held, 1);
    }
    releaseObject();
    if (value.isObject() || !Any::isValidPrimitiveTag(value.tag())) {
        tag_ = 0;
        payload_ = reinterpret_cast<uintptr_t>(held);
    } else {
        tag_ = value.tag();
        payload_ = value.payload();
    }
}

void PropertySlot::releaseObject() noexcept {
    Object* held = object();
    if (!held) return;
    tag_ = 0;
    payload_ = 0;
    countHeld(held, -1);
    held->vxRelease();
}

int32_t PropertySlot::fieldHeldCount(const Object* object) noexcept {
    std::lock_guard<std::mutex> lock(heldLock());
    auto& counts = heldCounts();
    auto it = counts.find(object);
    return it == counts.end() ? 0 : it->second;
}

// ---- PropertyInfo ----------------------------------------------------------------------

PropertyInfo::PropertyInfo(Ref<String> n, uint8_t i, const ClassRecord* propertyType)
    : name(std::move(n)), index(i), propertyType_(propertyType) {}

Ref<ClassRef> PropertyInfo::getPropertyClassRef() const {
    if (!propertyType_ || !propertyType_->classRef())
        raiseNative("getClassRef() requires the binary to be compiled with -reflection",
                    "in Vx_Lang_PropertyInfo_getPropertyClassRef_0");
    return Ref<ClassRef>(propertyType_->classRef());
}

PropertySlot& PropertyInfo::slotOf(const Object* object) const {
    if (!object) Failures::nullReference("object", &vxStaticClass());
    PropertyArray fields = object->vxProperties();
    if (!fields.slots || index >= fields.count) Failures::arrayIndexOutOfBounds();
    return fields.slots[index];
}

Any PropertyInfo::getValue(const Ref<Object>& object) const { return slotOf(object.get()).get(); }

void PropertyInfo::setValue(const Ref<Object>& object, const Any& value) const {
    PropertySlot& slot = slotOf(object.get());
    uint16_t fieldTag = slot.tag();
    uint16_t valueTag = value.tag();
    bool fits;
    if (Any::isValidPrimitiveTag(valueTag)) {
        // Same primitive type; a nullable (or null) value only into a nullable field.
        fits = slot.isPrimitive() && (fieldTag & ~3u) == (valueTag & ~3u) &&
               ((valueTag & (anyTagNullable | anyTagNull)) == 0 || (fieldTag & anyTagNullable) != 0);
    } else {
        // An object of the held object's class or a class derived from it. A null value, or a
        // field holding null, has no class to compare, and is refused.
        const Object* held = slot.object();
        const Object* given = value.isObject() ? value.object().get() : nullptr;
        fits = !slot.isPrimitive() && held && given && given->isInstanceOf(held->classRecord());
    }
    if (!fits) raiseNative("Failed to set property", "in Vx_Lang_PropertyInfo_setValue_0");
    if (value.isObject()) {
        slot.store(value);
    } else {
        // The field stays nullable when it was declared so.
        slot.store(Any::raw(static_cast<uint16_t>(valueTag | (fieldTag & anyTagNullable)), value.payload()));
    }
}

}  // namespace Vx::Lang
