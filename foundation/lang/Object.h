// Vx::Lang::Object: the base of every class of the system.
//
// The four operations of the object model are virtual in this order: toString, hash,
// getClassRef, equals. The defaults print "Object", hash by address and compare by identity;
// only strings and dates override equality. getClassRef fails for every class, since none
// carries a class reference (ClassRef.h). Objects are shared through Vx::Ref and freed the
// moment their last reference goes; the counts are atomic, so objects may be handed between
// threads freely.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

#include "foundation/lang/ClassRecord.h"
#include "foundation/lang/Ref.h"

namespace Vx::Lang {

class String;
class ClassRef;
class PropertySlot;

// An object's reflective field storage: `count` slots in the form of an Any (PropertyInfo.h).
struct PropertyArray {
    PropertySlot* slots = nullptr;
    int32_t count = 0;
};

namespace Detail {
// The process-wide count of live objects (Diagnostics::Arc reads it).
extern std::atomic<int32_t> liveObjects;
[[noreturn]] void raiseAllocationFailure(int line);
}  // namespace Detail

class Object {
public:
    using Self = Object;
    static const ClassRecord& vxStaticClass() noexcept;
    virtual const ClassRecord& classRecord() const noexcept { return vxStaticClass(); }

    Object() noexcept { Detail::liveObjects.fetch_add(1, std::memory_order_relaxed); }
    Object(const Object&) noexcept : Object() {}
    Object& operator=(const Object&) noexcept { return *this; }
    virtual ~Object() { Detail::liveObjects.fetch_sub(1, std::memory_order_relaxed); }

    virtual Ref<String> toString() const;
    virtual int32_t hash() const;
    virtual Ref<ClassRef> getClassRef() const;
    // `other` may be null; null is never equal to an object.
    virtual bool equals(const Object* other) const;

    // The fields that this object offers to reflection (PropertyInfo, ObjectHelper's dump and
    // watch); none by default. A class that offers some keeps them in PropertySlot members.
    virtual PropertyArray vxProperties() const noexcept { return {}; }

    // Whether this object's class is `record` or derives from it.
    bool isInstanceOf(const ClassRecord& record) const noexcept {
        return classRecord().isSubclassOf(record);
    }

    // Reference counting, used through Vx::Ref only.
    void vxRetain() const noexcept { refCount_.fetch_add(1, std::memory_order_relaxed); }
    void vxRelease() const noexcept {
        if (refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    int32_t vxRefCount() const noexcept { return refCount_.load(std::memory_order_relaxed); }

    // The identity hash: the low 32 bits of the address, read as a signed number.
    static int32_t identityHash(const void* object) noexcept {
        return static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object)));
    }

private:
    mutable std::atomic<int32_t> refCount_{0};
};

}  // namespace Vx::Lang

namespace Vx {

// Makes a new shared object. An allocation that fails raises the one out-of-memory exception.
template <class T, class... Args>
Ref<T> make(Args&&... args) {
    T* object;
    try {
        object = new T(std::forward<Args>(args)...);
    } catch (const std::bad_alloc&) {
        Lang::Detail::raiseAllocationFailure(0);
    }
    return Ref<T>(object);
}

}  // namespace Vx
