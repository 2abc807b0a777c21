// RiDir::SnapshotSlot<T>: the one published instance of a configuration model.
//
// The main thread publishes a whole new instance (`=`); any thread takes the instance that is
// current at that moment (`get`, `->`, conversion) and keeps it alive for as long as it holds
// the reference. A published instance is never changed afterwards: whoever edits copies it,
// changes the copy and publishes the copy. So a worker that reads the git program or the
// command folders while the Settings window saves sees either the old or the new instance,
// never a half-written one. The slot's lock guards only the one reference.
#pragma once

#include <cstddef>
#include <mutex>
#include <utility>

#include "foundation/lang/Ref.h"

namespace RiDir {

template <class T>
class SnapshotSlot {
public:
    SnapshotSlot() = default;
    SnapshotSlot(const SnapshotSlot&) = delete;
    SnapshotSlot& operator=(const SnapshotSlot&) = delete;

    // Publishes `next`; the instance it replaces goes when its last reader lets go of it.
    SnapshotSlot& operator=(Vx::Ref<T> next) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            std::swap(value_, next);
        }
        return *this;  // `next` (the old instance) is released outside the lock
    }
    SnapshotSlot& operator=(std::nullptr_t) { return *this = Vx::Ref<T>(); }

    Vx::Ref<T> get() const {
        std::lock_guard<std::mutex> hold(lock_);
        return value_;
    }
    // The reference lives until the end of the full expression that uses it.
    Vx::Ref<T> operator->() const { return get(); }
    operator Vx::Ref<T>() const { return get(); }
    explicit operator bool() const { return static_cast<bool>(get()); }

private:
    mutable std::mutex lock_;
    Vx::Ref<T> value_;
};

}  // namespace RiDir
