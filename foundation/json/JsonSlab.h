// Vx::Json::JsonSlab: a block of memory that the parser carves a document's objects from.
//
// A parsed document is millions of small objects made together and mostly freed together.
// Taken one by one from malloc, they leave the allocator to coalesce millions of small chunks
// when the document goes, which costs more than the parse itself. The parser places them one
// after the other in slabs instead, and a slab goes back to malloc once the last object in it
// has been destroyed. Every object keeps its own count and destructor, so a value kept after
// its document has gone keeps only its own slab alive, never the whole document.
//
// Objects record their distance from the slab's start (0 for an object that malloc made) and
// release themselves through release, from any thread. While the parser fills a slab it holds
// the slab with a large count and settles the number of objects placed when it moves on, so
// placing an object costs no atomic step.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "foundation/lang/String.h"

namespace Vx::Json {

class JsonSlab {
public:
    // The largest slab, and so the most memory that one object kept alive can hold on to.
    static constexpr size_t maxSize = 64 * 1024;

    // A new slab of `size` bytes (header included), held by the caller until close. A slab of
    // a huge page or more is made of whole huge pages, which the system is asked to back as
    // such: one arena for a whole large document or tree, rather than many maxSize slabs.
    static JsonSlab* open(size_t size);
    static constexpr size_t hugePage = 2 * 1024 * 1024;
    // The caller lets the slab go: it is freed once its objects have gone too.
    void close() noexcept;

    // `bytes` (a multiple of 8) from the slab for `objects` objects that will each release
    // themselves, or null when they do not fit.
    void* take(size_t bytes, int64_t objects = 1) noexcept {
        if (static_cast<size_t>(end_ - next_) < bytes) return nullptr;
        void* memory = next_;
        next_ += bytes;
        placed_ += objects;
        return memory;
    }
    uint32_t offsetOf(const void* memory) const noexcept {
        return static_cast<uint32_t>(static_cast<const char*>(memory) - reinterpret_cast<const char*>(this));
    }
    Lang::String::Block* block() noexcept { return &block_; }

    // Gives back the storage of an object destroyed at `object`, `offset` bytes into its slab;
    // an offset of 0 is an object of the ordinary operator new.
    static void release(void* object, uint32_t offset) noexcept {
        if (offset == 0) {
            ::operator delete(object);
            return;
        }
        releaseBlock(reinterpret_cast<Lang::String::Block*>(static_cast<char*>(object) - offset));
    }

    // The destroying delete of a class whose objects may be placed: destroys the object and
    // gives back its storage.
    template <class T>
    static void destroy(T* object, uint32_t offset) noexcept {
        object->~T();
        release(object, offset);
    }

    static constexpr size_t round(size_t bytes) noexcept { return (bytes + 7) & ~static_cast<size_t>(7); }

private:
    JsonSlab() = default;
    static void releaseBlock(Lang::String::Block* block) noexcept;

    // The parser's hold while it fills the slab: more than any count of objects it can place.
    static constexpr int64_t fillingHold = int64_t(1) << 40;

    Lang::String::Block block_;  // first, so that the block's address is the slab's
    std::atomic<int64_t> live_{fillingHold};
    int64_t placed_ = 0;
    char* next_ = nullptr;
    char* end_ = nullptr;
};

}  // namespace Vx::Json
