// Vx::Lang::SmallBlockCache<Size>: a per-thread free list of memory blocks of one size, for
// objects that one thread makes and drops by the million (a tokenizer makes a run object for
// every token of every line it paints). A class opts in by deriving from
// SmallBlockAllocated<Size>, which routes its operator new and delete here; taking a block from
// the list costs a few instructions where malloc and free cost many.
//
// Each thread keeps at most `Limit` blocks and hands the rest back to malloc; a block freed on
// another thread joins that thread's list. When a thread ends, its list goes back to malloc and
// the thread's later frees (from static destructors) go straight to free. Under AddressSanitizer
// a block is poisoned while it waits in a list, so a use after free is still reported.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define VX_BLOCK_POISON(block, size) ASAN_POISON_MEMORY_REGION(block, size)
#define VX_BLOCK_UNPOISON(block, size) ASAN_UNPOISON_MEMORY_REGION(block, size)
#else
#define VX_BLOCK_POISON(block, size) ((void)(block), (void)(size))
#define VX_BLOCK_UNPOISON(block, size) ((void)(block), (void)(size))
#endif

namespace Vx::Lang {

template <std::size_t Size, std::size_t Limit = 4096>
class SmallBlockCache {
    static_assert(Size >= sizeof(void*), "a block must hold the free list's link");

public:
    static void* allocate() {
        if (Node* node = head_) {
            VX_BLOCK_UNPOISON(node, Size);
            head_ = node->next;
            count_--;
            return node;
        }
        void* block = std::malloc(Size);
        if (!block) throw std::bad_alloc();
        return block;
    }

    static void release(void* block) noexcept {
        if (count_ < Limit && !closed_) {
            if (!registered_) [[unlikely]]
                registerCloser();
            Node* node = static_cast<Node*>(block);
            node->next = head_;
            head_ = node;
            count_++;
            VX_BLOCK_POISON(node, Size);
            return;
        }
        std::free(block);
    }

    // The blocks this thread's list holds now.
    static std::size_t cachedOnThisThread() noexcept { return count_; }

private:
    struct Node {
        Node* next;
    };
    // Gives the thread's blocks back when the thread ends and closes its list for good.
    struct Closer {
        ~Closer() {
            closed_ = true;
            while (Node* node = head_) {
                VX_BLOCK_UNPOISON(node, Size);
                head_ = node->next;
                std::free(node);
            }
            count_ = 0;
        }
    };
    static void registerCloser() noexcept {
        registered_ = true;
        static thread_local Closer closer;
        (void)closer;
    }

    // Plain thread-locals: zero before first use and never destroyed, so a free that comes
    // after the thread's Closer ran still finds them.
    static inline thread_local Node* head_ = nullptr;
    static inline thread_local std::size_t count_ = 0;
    static inline thread_local bool registered_ = false;
    static inline thread_local bool closed_ = false;
};

// The operator new and delete of a class whose objects fit in Size bytes; a larger derived
// class falls back to the global allocator.
template <std::size_t Size>
struct SmallBlockAllocated {
    static void* operator new(std::size_t size) {
        return size <= Size ? SmallBlockCache<Size>::allocate() : ::operator new(size);
    }
    static void operator delete(void* block, std::size_t size) noexcept {
        if (size <= Size)
            SmallBlockCache<Size>::release(block);
        else
            ::operator delete(block);
    }
};

}  // namespace Vx::Lang
