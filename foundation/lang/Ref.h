// Vx::Ref<T>: the one owning pointer of the system.
//
// Every object derived from Vx::Lang::Object carries an atomic reference count that starts
// at zero; a Ref adopts an object by raising the count and drops it by lowering it, and the
// last Ref to go deletes the object at once. Release is deterministic: a temporary file object
// disappears when its last holder lets go. Raw pointers are used only for non-owning back
// links (a view's parent), which the owner clears before it goes.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace Vx {

// Objects count their own references; a reference of interface type reaches the count
// through the implementing object (Vx::Lang::AnyInterface::vxObject).
template <class T>
inline void refRetain(const T* p) noexcept {
    if constexpr (requires { p->vxRetain(); })
        p->vxRetain();
    else
        p->vxObject()->vxRetain();
}
template <class T>
inline void refRelease(const T* p) noexcept {
    if constexpr (requires { p->vxRelease(); })
        p->vxRelease();
    else
        p->vxObject()->vxRelease();
}

template <class T>
class Ref {
public:
    Ref() noexcept = default;
    Ref(std::nullptr_t) noexcept {}
    // Adopts a raw object: new objects, or `this` inside a member that must hand itself out.
    explicit Ref(T* object) noexcept : ptr_(object) { retain(); }
    Ref(const Ref& other) noexcept : ptr_(other.ptr_) { retain(); }
    Ref(Ref&& other) noexcept : ptr_(other.ptr_) { other.ptr_ = nullptr; }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) noexcept : ptr_(other.get()) { retain(); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(Ref<U>&& other) noexcept : ptr_(other.detach()) {}
    ~Ref() { release(); }

    Ref& operator=(const Ref& other) noexcept {
        T* old = ptr_;
        ptr_ = other.ptr_;
        retain();
        if (old) refRelease(old);
        return *this;
    }
    Ref& operator=(Ref&& other) noexcept {
        if (this != &other) {
            T* old = ptr_;
            ptr_ = other.ptr_;
            other.ptr_ = nullptr;
            if (old) refRelease(old);
        }
        return *this;
    }
    Ref& operator=(std::nullptr_t) noexcept {
        reset();
        return *this;
    }

    T* get() const noexcept { return ptr_; }
    T* operator->() const noexcept { return ptr_; }
    T& operator*() const noexcept { return *ptr_; }
    explicit operator bool() const noexcept { return ptr_ != nullptr; }

    // Iterates the referenced container, so that `for (auto& k : map->keys())` keeps the
    // temporary reference (and the container) alive for the whole loop. Never write
    // `for (... : *map->keys())`: the container dies before the loop body runs.
    // Declared only for containers, so that a Ref to anything else is no range to templates
    // that ask (such as the test framework's printers).
    template <class U = T>
    auto begin() const -> decltype(std::declval<U&>().begin()) {
        return ptr_->begin();
    }
    template <class U = T>
    auto end() const -> decltype(std::declval<U&>().end()) {
        return ptr_->end();
    }
    bool isNull() const noexcept { return ptr_ == nullptr; }

    void reset() noexcept {
        T* old = ptr_;
        ptr_ = nullptr;
        if (old) refRelease(old);
    }
    // Gives up ownership without lowering the count; the caller takes it over.
    T* detach() noexcept {
        T* p = ptr_;
        ptr_ = nullptr;
        return p;
    }

    template <class U>
    friend bool operator==(const Ref& a, const Ref<U>& b) noexcept { return a.get() == b.get(); }
    friend bool operator==(const Ref& a, std::nullptr_t) noexcept { return a.ptr_ == nullptr; }

private:
    void retain() const noexcept {
        if (ptr_) refRetain(ptr_);
    }
    void release() noexcept {
        if (ptr_) refRelease(ptr_);
    }
    T* ptr_ = nullptr;
};

// A reference to `object` of a more derived class, or null when it is not one.
template <class T, class U>
Ref<T> refCast(const Ref<U>& object) noexcept {
    return Ref<T>(dynamic_cast<T*>(object.get()));
}

}  // namespace Vx
