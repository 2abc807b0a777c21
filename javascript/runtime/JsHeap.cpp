/*
 * Hands out memory for script cells, either a slot in a page of equal slots or a block of its own,
 * and frees the cells that a mark-and-sweep pass does not reach. A cell passes through allocate,
 * its constructor and commit in that order; until commit it can be neither found by address nor
 * swept. A collection marks from the root sources and the native stack, drains a work list, then
 * sweeps and sets the next threshold. The page list stays sorted by address because release,
 * commit and findCell search it by halves. Emptied pages go to a pool that heaps on different
 * threads share under a mutex.
 */
#include "javascript/runtime/JsHeap.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <unordered_set>

#include <new>
#include "javascript/runtime/JsHostCallable.h"
#include "javascript/runtime/JsHostCell.h"
#include "javascript/runtime/JsHostObject.h"
#include "javascript/runtime/JsValue.h"

#if defined(__SANITIZE_ADDRESS__)
#define VX_JS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_JS_ASAN 1
#endif
#endif

#ifdef VX_JS_ASAN
#include <sanitizer/asan_interface.h>
#define VX_JS_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define VX_JS_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define VX_JS_POISON(address, size) ((void)(address), (void)(size))
#define VX_JS_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace Vx::Js {

namespace {

// A slot goes from free to reserved to live and back to free; a constructor that throws takes it
// from reserved straight back to free.
constexpr uint8_t slotFree = 0;
constexpr uint8_t slotReserved = 1;  // handed out, the cell not yet built
constexpr uint8_t slotLive = 2;

// Pages freed by one heap serve the next: a runtime per script run would otherwise map and
// unmap its pages every time.
class PagePool {
public:
    // The result is aligned to its own size, or null when the system has no memory. A pooled page
    // is returned whatever size is asked for, so callers must all use one size, as the heap does
    // with pageSize.
    static void* take(size_t size) {
        {
            std::lock_guard<std::mutex> lock(mutex());
            auto& pages = free();
            if (!pages.empty()) {
                void* page = pages.back();
                pages.pop_back();
                return page;
            }
        }
        return std::aligned_alloc(size, size);
    }
    static void give(void* page, size_t size) {
        // The page arrives with its free slots poisoned; newPage poisons it again for the next
        // heap.
        VX_JS_UNPOISON(page, size);
        {
            std::lock_guard<std::mutex> lock(mutex());
            auto& pages = free();
            // At 64 KiB a page, the pool holds at most 4 MiB; further pages go back to the system.
            if (pages.size() < kept) {
                pages.push_back(page);
                return;
            }
        }
        std::free(page);
    }

private:
    static constexpr size_t kept = 64;
    static std::mutex& mutex() {
        static std::mutex lock;
        return lock;
    }
    static std::vector<void*>& free() {
        // The vector is never destroyed, so a heap released during static destruction can still
        // give its pages back.
        static auto* pages = new std::vector<void*>();
        return *pages;
    }
};

}  // namespace

// live counts slotLive slots but not reserved ones, so zero does not prove a page unused.
// freeSlots is a stack of indexes; the smallest slot, 16 bytes, gives 4096 of them, which fits 16
// bits.
struct JsHeap::Page {
    char* base;
    uint32_t slotSize;
    uint32_t slotCount;
    uint32_t live = 0;
    size_t sizeClass;
    bool listed = true;  // in available_ of its class
    std::vector<uint8_t> state;
    std::vector<uint16_t> freeSlots;
};

// The marking pass of one collection.
class JsCollector final : public JsTracer {
public:
    explicit JsCollector(JsHeap& heap) : heap_(heap) {}

    // Setting the mark before the cell is traced ends cycles, and queueing it instead of tracing
    // it here keeps a long chain of cells from deepening the native stack. Cells that commit never
    // saw are skipped.
    void markCell(const JsCell* cell) override {
        if (!cell || !cell->inHeap_ || cell->marked_) return;
        const_cast<JsCell*>(cell)->marked_ = true;
        work_.push_back(cell);
    }
    // Host objects are traced at once, not queued. The set of addresses already visited does for
    // them what the mark bit does for cells.
    void markHostObject(JsHostObject* object) override {
        if (object && hosts_.insert(object).second) object->traceValues(*this);
    }
    void markHostCallable(JsHostCallable* callable) override {
        if (callable && hosts_.insert(callable).second) callable->traceValues(*this);
    }

    // Tracing a cell may push more cells, so the loop ends when everything reachable from the
    // roots has been traced.
    void drain() {
        while (!work_.empty()) {
            const JsCell* cell = work_.back();
            work_.pop_back();
            cell->trace(*this);
        }
    }

    void markStack(void* top);

private:
    void scanRange(const char* low, const char* high);
    void markWord(uintptr_t word);

    JsHeap& heap_;
    std::vector<const JsCell*> work_;
    std::unordered_set<const void*> hosts_;
#ifdef VX_JS_ASAN
    void* fakeStack_ = nullptr;
#endif
};

// The stack holds anything: it is read word by word, with no regard for the sanitizer's
// red zones between locals.
__attribute__((no_sanitize("address"))) void JsCollector::markWord(uintptr_t word) {
    // Most words are not pointers and give null. A number that happens to fall inside a live slot
    // merely keeps that cell until a later collection.
    if (JsCell* cell = heap_.findCell(word)) markCell(cell);
#ifdef VX_JS_ASAN
    // Locals moved to the sanitizer's fake stack are found through the frames that point there.
    void* begin = nullptr;
    void* end = nullptr;
    // The call sets begin and end to the bounds of the fake frame. Its words are tested for cells
    // only; a pointer from there to another fake frame is not followed.
    if (fakeStack_ && __asan_addr_is_in_fake_stack(fakeStack_, reinterpret_cast<void*>(word), &begin, &end)) {
        for (auto p = reinterpret_cast<const uintptr_t*>(begin); p < reinterpret_cast<const uintptr_t*>(end); p++) {
            if (JsCell* cell = heap_.findCell(*p)) markCell(cell);
        }
    }
#endif
}

// The low end is rounded down to a multiple of 8, so a start ending in 0xd is read from 0x8. The
// high end is exclusive.
__attribute__((no_sanitize("address"))) void JsCollector::scanRange(const char* low, const char* high) {
    auto word = reinterpret_cast<const uintptr_t*>(reinterpret_cast<uintptr_t>(low) & ~uintptr_t{7});
    auto end = reinterpret_cast<const uintptr_t*>(high);
    for (; word < end; word++) markWord(*word);
}

// Being a real call, this has a frame below those of its callers, so a scan from its stack pointer
// up to top covers them all.
__attribute__((no_sanitize("address"), noinline)) void JsCollector::markStack(void* top) {
#ifdef VX_JS_ASAN
    fakeStack_ = __asan_get_current_fake_stack();
#endif
    // Callee-saved registers may hold the only pointer to a cell: put them where the scan sees
    // them. Caller-saved ones were spilled by the calls that led here.
    uintptr_t registers[8] = {};
#if defined(__x86_64__)
    // These six are the general registers a callee must preserve on this platform. The last two
    // array entries stay zero and match no cell. The memory clobber tells the compiler that the
    // array was written.
    asm volatile(
        "movq %%rbx, 0(%0)\n\t"
        "movq %%rbp, 8(%0)\n\t"
        "movq %%r12, 16(%0)\n\t"
        "movq %%r13, 24(%0)\n\t"
        "movq %%r14, 32(%0)\n\t"
        "movq %%r15, 40(%0)\n\t"
        :
        : "r"(registers)
        : "memory");
#else
    // Elsewhere the builtin makes the compiler save the callee-saved registers in this frame, and
    // the array stays zero.
    __builtin_unwind_init();
#endif
    for (uintptr_t value : registers) markWord(value);
    char* sp;
#if defined(__x86_64__)
    asm volatile("movq %%rsp, %0" : "=r"(sp));
#else
    sp = static_cast<char*>(__builtin_frame_address(0));
#endif
    // A little above the entry's frame: its saved frame pointer and return address, harmless.
    scanRange(sp, static_cast<const char*>(top) + 2 * sizeof(void*));
}

// A null stackTop_ means that no run is in progress. Only the entry that finds it so records its
// frame, which must not be null.
JsHeap::StackEntry::StackEntry(JsHeap& heap, void* frame) noexcept : heap_(heap), outermost_(heap.stackTop_ == nullptr) {
    if (outermost_) heap_.stackTop_ = frame;
}

JsHeap::StackEntry::~StackEntry() {
    // A nested entry leaves the top in place, so the outer run can still collect after it ends.
    // Once it is null, make no longer starts collections.
    if (outermost_) heap_.stackTop_ = nullptr;
}

// VX_JS_STRESS_COLLECTION in the environment makes every heap collect at each allocation inside
// a run: the test suites run once that way, so a value the collector cannot see shows up as a
// freed cell (poisoned under the address sanitizer) instead of a rare corruption.
JsHeap::JsHeap() : stress_(std::getenv("VX_JS_STRESS_COLLECTION") != nullptr) {}

JsHeap::~JsHeap() {
    // Cells only point at each other with plain pointers, so the order of release is free.
    for (Page* page : pages_) {
        for (uint32_t i = 0; i < page->slotCount; i++) {
            // Free and reserved slots hold no finished cell, so no destructor may run on them.
            if (page->state[i] == slotLive) reinterpret_cast<JsCell*>(page->base + size_t{i} * page->slotSize)->~JsCell();
        }
        PagePool::give(page->base, pageSize);
        delete page;
    }
    for (const LargeCell& large : large_) {
        if (large.live) reinterpret_cast<JsCell*>(large.begin)->~JsCell();
        std::free(large.begin);
    }
}

void JsHeap::removeRootSource(JsRootSource* source) {
    // Sources come and go in nested order, so the one to remove is nearly always the last.
    for (auto it = rootSources_.rbegin(); it != rootSources_.rend(); ++it) {
        if (*it == source) {
            // A reverse iterator's base is one element further on: with A, B, C and it at B,
            // it.base() is C and std::next(it).base() is B. A source added twice loses its latest
            // entry; an unknown one changes nothing.
            rootSources_.erase(std::next(it).base());
            return;
        }
    }
}

JsHeap::Page* JsHeap::newPage(size_t sizeClass) {
    void* memory = PagePool::take(pageSize);
    if (!memory) throw std::bad_alloc();
    auto* page = new Page;
    page->base = static_cast<char*>(memory);
    page->slotSize = static_cast<uint32_t>(sizeClass * granule);
    // Class 3 has 48-byte slots: 65536 / 48 gives 1365 of them and leaves a 16-byte tail that
    // belongs to no slot.
    page->slotCount = static_cast<uint32_t>(pageSize / page->slotSize);
    page->sizeClass = sizeClass;
    page->state.assign(page->slotCount, slotFree);
    page->freeSlots.reserve(page->slotCount);
    // Pushed from the highest index down, so that slot 0 is popped first and a new page fills
    // upward.
    for (uint32_t i = page->slotCount; i-- > 0;) page->freeSlots.push_back(static_cast<uint16_t>(i));
    VX_JS_POISON(page->base, pageSize);
    pages_.insert(std::upper_bound(pages_.begin(), pages_.end(), page,
                                   [](const Page* a, const Page* b) { return a->base < b->base; }),
                  page);
    // These bounds let an address outside all pages be turned away without a search.
    lowest_ = std::min(lowest_, reinterpret_cast<uintptr_t>(page->base));
    highest_ = std::max(highest_, reinterpret_cast<uintptr_t>(page->base) + pageSize);
    available_[sizeClass].push_back(page);
    return page;
}

void* JsHeap::allocate(size_t size) {
    if (size > largestSlot) {
        // aligned_alloc wants a multiple of the alignment: 1030 bytes become 1040, while the
        // recorded size stays 1030.
        void* memory = std::aligned_alloc(granule, (size + granule - 1) / granule * granule);
        if (!memory) throw std::bad_alloc();
        large_.push_back({static_cast<char*>(memory), size, false});
        // The block is appended out of address order, so the next collection must sort before
        // findCell can search.
        largeSorted_ = false;
        return memory;
    }
    // Rounds up to 16-byte steps: 40 bytes give class 3, a 48-byte slot, and 1024 bytes give class
    // 64, the last one.
    size_t sizeClass = (size + granule - 1) / granule;
    std::vector<Page*>& available = available_[sizeClass];
    // Full pages leave the list only here, when they come up at its end; sweep lists them again
    // once they have free slots.
    while (!available.empty() && available.back()->freeSlots.empty()) {
        available.back()->listed = false;
        available.pop_back();
    }
    Page* page = available.empty() ? newPage(sizeClass) : available.back();
    uint16_t slot = page->freeSlots.back();
    page->freeSlots.pop_back();
    page->state[slot] = slotReserved;
    lastPage_ = page;
    char* memory = page->base + size_t{slot} * page->slotSize;
    VX_JS_UNPOISON(memory, page->slotSize);
    return memory;
}

// Undoes allocate when the constructor throws. The cell was never committed, so the counters need
// no change.
void JsHeap::release(void* memory) noexcept {
    auto address = reinterpret_cast<uintptr_t>(memory);
    if (address >= lowest_ && address < highest_) {
        auto found = std::upper_bound(pages_.begin(), pages_.end(), address,
                                      [](uintptr_t a, const Page* p) { return a < reinterpret_cast<uintptr_t>(p->base); });
        if (found != pages_.begin()) {
            Page* page = *std::prev(found);
            if (address < reinterpret_cast<uintptr_t>(page->base) + pageSize) {
                auto slot = static_cast<uint16_t>((address - reinterpret_cast<uintptr_t>(page->base)) / page->slotSize);
                page->state[slot] = slotFree;
                page->freeSlots.push_back(slot);
                VX_JS_POISON(memory, page->slotSize);
                return;
            }
        }
    }
    // This list may be unsorted between collections, hence the plain walk.
    for (auto it = large_.begin(); it != large_.end(); ++it) {
        if (it->begin == memory) {
            large_.erase(it);
            break;
        }
    }
    std::free(memory);
}

void JsHeap::commit(JsCell* cell) noexcept {
    cell->inHeap_ = true;
    cell->marked_ = false;
    auto address = reinterpret_cast<uintptr_t>(cell);
    size_t size = 0;
    // Mostly the cell was just handed out from the page allocate used last.
    Page* page = lastPage_;
    // The constructor may have made cells of its own and moved lastPage_, so the page is checked.
    // The subtraction is unsigned: an address below the base wraps to a huge number, and one
    // comparison covers both ends.
    if (!page || address - reinterpret_cast<uintptr_t>(page->base) >= pageSize) {
        auto found = std::upper_bound(pages_.begin(), pages_.end(), address,
                                      [](uintptr_t a, const Page* p) { return a < reinterpret_cast<uintptr_t>(p->base); });
        page = found == pages_.begin() ? nullptr : *std::prev(found);
    }
    if (page && address < reinterpret_cast<uintptr_t>(page->base) + pageSize) {
        page->state[(address - reinterpret_cast<uintptr_t>(page->base)) / page->slotSize] = slotLive;
        page->live++;
        size = page->slotSize;
    } else {
        // The newest block is at the back, so the walk starts there.
        for (auto it = large_.rbegin(); it != large_.rend(); ++it) {
            if (it->begin == reinterpret_cast<char*>(cell)) {
                it->live = true;
                size = it->size;
                break;
            }
        }
    }
    cellCount_++;
    byteCount_ += static_cast<int64_t>(size);
    // For small cells this is the slot size, not the object's: a 40-byte cell counts 48.
    sinceCollection_ += static_cast<int64_t>(size);
    peakByteCount_ = std::max(peakByteCount_, byteCount_);
}

JsCell* JsHeap::findCell(uintptr_t address) const noexcept {
    if (address >= lowest_ && address < highest_) {
        // The search finds the first page that starts above the address, so the one before it is
        // the only page that can contain it.
        auto found = std::upper_bound(pages_.begin(), pages_.end(), address,
                                      [](uintptr_t a, const Page* p) { return a < reinterpret_cast<uintptr_t>(p->base); });
        if (found != pages_.begin()) {
            const Page* page = *std::prev(found);
            uintptr_t offset = address - reinterpret_cast<uintptr_t>(page->base);
            if (offset < pageSize) {
                size_t slot = offset / page->slotSize;
                // The first test rejects the tail: with 48-byte slots, offset 65530 gives slot
                // 1365, equal to slotCount. The second rejects cells under construction, whose
                // fields are therefore not traced: cells that a constructor makes must be
                // reachable from the stack or a root source.
                if (slot < page->slotCount && page->state[slot] == slotLive) {
                    return reinterpret_cast<JsCell*>(page->base + slot * page->slotSize);
                }
                return nullptr;
            }
        }
    }
    if (large_.empty()) return nullptr;
    auto found = std::upper_bound(large_.begin(), large_.end(), address,
                                  [](uintptr_t a, const LargeCell& c) { return a < reinterpret_cast<uintptr_t>(c.begin); });
    if (found == large_.begin()) return nullptr;
    const LargeCell& large = *std::prev(found);
    if (!large.live || address >= reinterpret_cast<uintptr_t>(large.begin) + large.size) return nullptr;
    return reinterpret_cast<JsCell*>(large.begin);
}

void JsHeap::collectGarbage() {
    // A call from within a collection, such as from a cell's destructor, returns at once, because
    // marks and lists are half updated.
    if (collecting_) return;
    collecting_ = true;
    if (!largeSorted_) {
        std::sort(large_.begin(), large_.end(), [](const LargeCell& a, const LargeCell& b) { return a.begin < b.begin; });
        largeSorted_ = true;
    }
    {
        JsCollector collector(*this);
        // A source may remove itself or others while tracing: walk a copy.
        std::vector<JsRootSource*> sources = rootSources_;
        for (JsRootSource* source : sources) source->traceRoots(collector);
        if (stackTop_) collector.markStack(stackTop_);
        // All marking must be finished before sweep, which destroys every live cell without a
        // mark.
        collector.drain();
    }
    sweep();
    collectionCount_++;
    sinceCollection_ = 0;
    // The next collection waits for as many new bytes as survived this one, but at least 1 MiB:
    // after 3 MiB survive it waits for 3 MiB more, after 200 KiB for 1 MiB.
    threshold_ = std::max(minimumThreshold, byteCount_);
    collecting_ = false;
}

void JsHeap::sweep() {
    // The page it points at may be deleted below.
    lastPage_ = nullptr;
    std::vector<Page*> kept;
    kept.reserve(pages_.size());
    // A few empty pages stay, so that a script that makes short-lived cells does not set up the
    // same pages anew after every collection.
    int64_t emptyKept = 0;
    for (Page* page : pages_) {
        for (uint32_t i = 0; i < page->slotCount; i++) {
            if (page->state[i] != slotLive) continue;
            auto* cell = reinterpret_cast<JsCell*>(page->base + size_t{i} * page->slotSize);
            if (cell->marked_) {
                // Cleared here so that the next collection starts with no marks.
                cell->marked_ = false;
                continue;
            }
            // Cells go in address order, not by who refers to whom, so a destructor must not touch
            // other cells: they may already be gone.
            cell->~JsCell();
            page->state[i] = slotFree;
            page->freeSlots.push_back(static_cast<uint16_t>(i));
            page->live--;
            cellCount_--;
            byteCount_ -= page->slotSize;
            VX_JS_POISON(page->base + size_t{i} * page->slotSize, page->slotSize);
        }
        // A constructor can start a collection through a nested make. Its own slot is not in live,
        // so without this test its page could be given away under it.
        bool reserved = std::find(page->state.begin(), page->state.end(), slotReserved) != page->state.end();
        // The count rises only for empty pages: the 16 with the lowest addresses stay and the 17th
        // goes.
        if (page->live == 0 && !reserved && emptyKept++ >= keptEmptyPages) {
            auto& available = available_[page->sizeClass];
            // Otherwise allocate would later take a slot from a deleted page.
            available.erase(std::remove(available.begin(), available.end(), page), available.end());
            PagePool::give(page->base, pageSize);
            delete page;
            continue;
        }
        if (!page->listed && !page->freeSlots.empty()) {
            page->listed = true;
            available_[page->sizeClass].push_back(page);
        }
        kept.push_back(page);
    }
    pages_ = std::move(kept);
    // With no pages left, these values make the range test fail for every address.
    lowest_ = pages_.empty() ? UINTPTR_MAX : reinterpret_cast<uintptr_t>(pages_.front()->base);
    highest_ = pages_.empty() ? 0 : reinterpret_cast<uintptr_t>(pages_.back()->base) + pageSize;
    std::vector<LargeCell> keptLarge;
    for (const LargeCell& large : large_) {
        auto* cell = reinterpret_cast<JsCell*>(large.begin);
        // findCell does not return a block whose cell is still being built, so the live flag, not
        // the mark, is what keeps it.
        if (!large.live || cell->marked_) {
            cell->marked_ = false;
            keptLarge.push_back(large);
            continue;
        }
        cell->~JsCell();
        std::free(large.begin);
        cellCount_--;
        byteCount_ -= static_cast<int64_t>(large.size);
    }
    large_ = std::move(keptLarge);
}

// This base form remembers nothing; the collector overrides it with one that visits each object
// once.
void JsTracer::markHostObject(JsHostObject* object) {
    if (object) object->traceValues(*this);
}

void JsTracer::markHostCallable(JsHostCallable* callable) {
    if (callable) callable->traceValues(*this);
}

void JsTracer::mark(const JsValue& value) {
    // Every heap cell type derives from JsCell first, so the cell pointer is the cell's base.
    switch (value.kind) {
        case JsValueType::OBJECT:
        case JsValueType::ARRAY:
        case JsValueType::FUNCTION:
        case JsValueType::CLASS: markCell(static_cast<const JsCell*>(value.cellValue)); break;
        // Regular expressions and dates are cells as well as host objects; registered host
        // objects are not, and hand over what they keep through traceValues.
        case JsValueType::HOST_OBJECT:
            // markCell accepts null. Both calls are made for every host object: the first keeps
            // its cell, if it has one, and the second reaches the values it holds.
            markCell(JsHostCell::cellOf(value.hostObjectValue));
            markHostObject(value.hostObjectValue);
            break;
        case JsValueType::HOST_FUNCTION: markHostCallable(value.hostFunctionValue); break;
        default: break;
    }
}

}  // namespace Vx::Js
