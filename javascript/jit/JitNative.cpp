/*
 * Sends each request for code memory, byte access or entry into generated code to the installed
 * host, or answers it with C allocator memory and zeros when there is none. The call thunks pack
 * their arguments into a list, pass it through enter or enterDouble, and unpack the 64-bit answer
 * into the type they return. The host pointer is the only shared state. A handle has meaning only
 * to the layer that made it, so memory must be freed under the same host, or lack of one, that
 * allocated it.
 */
#include "javascript/jit/JitNative.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace Vx::Js::Jit {

namespace {

// Borrowed, not owned: replacing a host does not delete it. The release store pairs with the
// acquire loads, so a thread that sees the pointer also sees the host fully set up.
std::atomic<JitNativeHost*> installedHost{nullptr};

// Every thunk family comes here: the plain layer calls nothing and answers 0.
int64_t enter(int64_t address, std::initializer_list<int32_t> args) {
    // Loaded once, so the null test and the call use the same host even if another thread swaps
    // it.
    JitNativeHost* h = installedHost.load(std::memory_order_acquire);
    if (!h) return 0;
    // The argument array lives only until the thunk's expression ends, so a host must not keep the
    // pointer.
    return h->call(address, args.begin(), static_cast<int32_t>(args.size()));
}

int64_t enterDouble(int64_t address, std::initializer_list<int32_t> args) {
    JitNativeHost* h = installedHost.load(std::memory_order_acquire);
    if (!h) return 0;
    return h->callDouble(address, args.begin(), static_cast<int32_t>(args.size()));
}

// A host answers d0 in the high word and d1 in the low word; a 32-bit result or a reference is d0.
int32_t d0Of(int64_t v) noexcept { return static_cast<int32_t>(static_cast<uint64_t>(v) >> 32); }

// Copies the bits unchanged, with no numeric conversion: 0x3FF0000000000000 becomes 1.0.
double fromBits(int64_t bits) noexcept {
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

}  // namespace

void JitNative::setHost(JitNativeHost* host) noexcept { installedHost.store(host, std::memory_order_release); }
JitNativeHost* JitNative::host() noexcept { return installedHost.load(std::memory_order_acquire); }

bool JitNative::isExecutable() noexcept { return host() != nullptr; }

int64_t JitNative::allocExec(int64_t size) {
    if (JitNativeHost* h = host()) return h->allocExec(size);
    // A negative size would turn into a huge unsigned one. A failed malloc also gives 0, the
    // handle that the byte access and free methods ignore.
    if (size < 0) return 0;
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(std::malloc(static_cast<size_t>(size))));
}

void JitNative::writeByte(int64_t handle, int64_t offset, int32_t value) {
    if (handle == 0) return;
    if (JitNativeHost* h = host()) return h->writeByte(handle, offset, value);
    // Keeps the low 8 bits, so 0x1FF stores 0xFF. The offset must lie inside the buffer, whose
    // size is not known here.
    reinterpret_cast<uint8_t*>(static_cast<intptr_t>(handle))[offset] = static_cast<uint8_t>(value);
}

int32_t JitNative::readByte(int64_t handle, int64_t offset) {
    if (handle == 0) return 0;
    if (JitNativeHost* h = host()) return h->readByte(handle, offset);
    // Bytes come back unsigned, 0 to 255.
    return reinterpret_cast<const uint8_t*>(static_cast<intptr_t>(handle))[offset];
}

void JitNative::flushCaches(int64_t handle, int64_t size) {
    // Plain memory is never executed, so without a host there is nothing to flush.
    if (JitNativeHost* h = host()) h->flushCaches(handle, size);
}

void JitNative::freeExec(int64_t handle, int64_t size) {
    if (handle == 0) return;
    if (JitNativeHost* h = host()) return h->freeExec(handle, size);
    // Only a host gets the size; free needs just the pointer.
    std::free(reinterpret_cast<void*>(static_cast<intptr_t>(handle)));
}

// The plain layer's data is ordinary memory too: nothing here is ever executed.
int64_t JitNative::allocData(int64_t size) {
    if (JitNativeHost* h = host()) return h->allocData(size);
    // Size 0 is refused here, whereas allocExec passes it on to malloc.
    if (size <= 0) return 0;
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(std::malloc(static_cast<size_t>(size))));
}

void JitNative::freeData(int64_t handle, int64_t size) {
    if (handle == 0) return;
    if (JitNativeHost* h = host()) return h->freeData(handle, size);
    std::free(reinterpret_cast<void*>(static_cast<intptr_t>(handle)));
}

// The int thunks keep only the high word: a host answer of 0x0000000500000007 gives 5. The long
// thunks below return all 64 bits.
int32_t JitNative::callNoArgs(int64_t p) { return d0Of(enter(p, {})); }
int32_t JitNative::callInt1(int64_t p, int32_t a) { return d0Of(enter(p, {a})); }
int32_t JitNative::callInt2(int64_t p, int32_t a, int32_t b) { return d0Of(enter(p, {a, b})); }
int32_t JitNative::callInt3(int64_t p, int32_t a, int32_t b, int32_t c) { return d0Of(enter(p, {a, b, c})); }
int32_t JitNative::callInt4(int64_t p, int32_t a, int32_t b, int32_t c, int32_t d) { return d0Of(enter(p, {a, b, c, d})); }
int32_t JitNative::callInt5(int64_t p, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) {
    return d0Of(enter(p, {a, b, c, d, e}));
}
int32_t JitNative::callInt6(int64_t p, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f) {
    return d0Of(enter(p, {a, b, c, d, e, f}));
}
int64_t JitNative::callLong0(int64_t p) { return enter(p, {}); }
int64_t JitNative::callLong1(int64_t p, int32_t a) { return enter(p, {a}); }
int64_t JitNative::callLong2(int64_t p, int32_t a, int32_t b) { return enter(p, {a, b}); }
int64_t JitNative::callLong3(int64_t p, int32_t a, int32_t b, int32_t c) { return enter(p, {a, b, c}); }
int64_t JitNative::callLong4(int64_t p, int32_t a, int32_t b, int32_t c, int32_t d) { return enter(p, {a, b, c, d}); }
int64_t JitNative::callLong5(int64_t p, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) {
    return enter(p, {a, b, c, d, e});
}
int64_t JitNative::callLong6(int64_t p, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f) {
    return enter(p, {a, b, c, d, e, f});
}
// enterDouble loads the host again; should it be gone by then, the answer is zero bits, which is
// also 0.0.
double JitNative::callDouble0(int64_t p) { return host() ? fromBits(enterDouble(p, {})) : 0.0; }
double JitNative::callDouble1(int64_t p, int32_t a) { return host() ? fromBits(enterDouble(p, {a})) : 0.0; }
double JitNative::callDouble2(int64_t p, int32_t a, int32_t b) { return host() ? fromBits(enterDouble(p, {a, b})) : 0.0; }
double JitNative::callDouble3(int64_t p, int32_t a, int32_t b, int32_t c) {
    return host() ? fromBits(enterDouble(p, {a, b, c})) : 0.0;
}
// The 32-bit reference is widened with its sign, so 0x80000000 comes back as 0xFFFFFFFF80000000.
int64_t JitNative::callPtr0(int64_t p) { return d0Of(enter(p, {})); }
int64_t JitNative::callPtr1(int64_t p, int32_t a) { return d0Of(enter(p, {a})); }
int64_t JitNative::callPtr2(int64_t p, int32_t a, int32_t b) { return d0Of(enter(p, {a, b})); }
int64_t JitNative::callPtr3(int64_t p, int32_t a, int32_t b, int32_t c) { return d0Of(enter(p, {a, b, c})); }
int64_t JitNative::callPtr4(int64_t p, int32_t a, int32_t b, int32_t c, int32_t d) { return d0Of(enter(p, {a, b, c, d})); }
int64_t JitNative::callPtr5(int64_t p, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) {
    return d0Of(enter(p, {a, b, c, d, e}));
}
int64_t JitNative::callPtr6(int64_t p, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f) {
    return d0Of(enter(p, {a, b, c, d, e, f}));
}

JsValue JitNative::wrapJitObject(int64_t raw) {
    JitNativeHost* h = host();
    return h ? h->wrapObject(raw) : JsValue::fromNull();
}

// The inverse of fromBits. For 1.0 the high half is 0x3FF00000 and the low half 0.
int64_t JitNative::doubleBits(double x) noexcept {
    int64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

}  // namespace Vx::Js::Jit
