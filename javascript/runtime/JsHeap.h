// Vx::Js::JsHeap: the cells of one runtime and their tracing collector.
//
// Cells live in 64 KiB pages of equal-sized slots (one size class per 16 bytes up to 1 KiB);
// larger cells get a block of their own. A collection marks from three kinds of roots: the
// native stack of the thread running the script, scanned conservatively from the outermost
// entry (a StackEntry) down to the collector's own frame, registers included; the registered
// root sources (JsRootedValues, the runtime's globals, scopes on the C++ stack); and, through
// them, every host object a value points at. It then traces through JsCell::trace and sweeps
// the slots nothing reached. A word on the stack keeps a cell alive when it points anywhere
// inside the cell's slot, so an interior pointer is as good as the cell's own address.
//
// Collections only happen while a script runs (inside a StackEntry), when the bytes allocated
// since the last one pass a threshold that grows with the bytes that survived it. Outside a
// run an embedder may build cells freely; what it keeps in its own containers across a run it
// must keep in a JsRootedValues or a root source.
//
// Release of the heap frees every cell it made, whatever cycles they form. The heap also keeps
// the runtime's shape table, so that runtimes on different threads share no mutable state, and
// the deadline of its outermost run, which every part of the engine that can run long checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "javascript/runtime/JsCell.h"
#include "javascript/runtime/JsRunDeadline.h"
#include "javascript/runtime/JsShapeTable.h"
#include "javascript/runtime/JsTracer.h"

namespace Vx::Js {

class JsHeap {
public:
    // The outermost run or callback of a runtime marks the top of the native stack the
    // collector scans; nested entries change nothing. Pass __builtin_frame_address(0) of the
    // function that makes the entry, so that its own locals are scanned too.
    class StackEntry {
    public:
        StackEntry(JsHeap& heap, void* frame) noexcept;
        ~StackEntry();
        StackEntry(const StackEntry&) = delete;
        StackEntry& operator=(const StackEntry&) = delete;

    private:
        JsHeap& heap_;
        bool outermost_;
    };

    JsHeap();
    JsHeap(const JsHeap&) = delete;
    JsHeap& operator=(const JsHeap&) = delete;
    ~JsHeap();

    template <class T, class... Args>
    T* make(Args&&... args) {
        static_assert(std::is_base_of_v<JsCell, T>, "the heap holds cells only");
        if (collectionDue()) collectGarbage();
        void* memory = allocate(sizeof(T));
        T* cell;
        try {
            cell = new (memory) T(std::forward<Args>(args)...);
        } catch (...) {
            release(memory);
            throw;
        }
        commit(cell);
        return cell;
    }

    // Collects now; inside a run the native stack is scanned, outside one only the root sources
    // count.
    void collectGarbage();
    // Collects at every allocation inside a run (for tests that hunt for unrooted values).
    void setStressCollection(bool on) noexcept { stress_ = on; }

    int64_t cellCount() const noexcept { return cellCount_; }
    // The bytes of the slots of live cells, and the most they have been.
    int64_t byteCount() const noexcept { return byteCount_; }
    int64_t peakByteCount() const noexcept { return peakByteCount_; }
    int64_t collectionCount() const noexcept { return collectionCount_; }
    // The pages of small cells the heap holds, empty ones included.
    int64_t pageCount() const noexcept { return static_cast<int64_t>(pages_.size()); }
    // The empty pages a collection keeps (for the cells made before the next one, which comes
    // after at least minimumThreshold bytes); it gives back the others.
    static constexpr int64_t keptEmptyPages = (int64_t{1} << 20) / (int64_t{1} << 16);
    JsShapeTable& shapes() noexcept { return shapes_; }
    JsRunDeadline& runDeadline() noexcept { return runDeadline_; }

    // Memory that cells keep outside their slots (the elements of a large array, the strings
    // it holds): counted toward the next collection, so that garbage that is mostly such memory
    // is collected as soon as garbage in cells would be.
    void noteExternalBytes(int64_t bytes) noexcept { sinceCollection_ += bytes; }

    // Roots outside the heap and the native stack; a source stays registered until removed.
    void addRootSource(JsRootSource* source) { rootSources_.push_back(source); }
    void removeRootSource(JsRootSource* source);

private:
    friend class JsCollector;
    struct Page;
    struct LargeCell {
        char* begin;
        size_t size;
        bool live;
    };
    static constexpr size_t pageSize = size_t{1} << 16;
    static constexpr size_t granule = 16;
    static constexpr size_t largestSlot = 1024;
    static constexpr size_t classCount = largestSlot / granule + 1;
    static constexpr int64_t minimumThreshold = int64_t{1} << 20;
    static_assert(keptEmptyPages == minimumThreshold / static_cast<int64_t>(pageSize));

    bool collectionDue() const noexcept { return stackTop_ && (stress_ || sinceCollection_ >= threshold_); }
    void* allocate(size_t size);
    void release(void* memory) noexcept;
    void commit(JsCell* cell) noexcept;
    Page* newPage(size_t sizeClass);
    // The live cell whose slot holds the address, or null.
    JsCell* findCell(uintptr_t address) const noexcept;
    void sweep();

    std::vector<Page*> pages_;              // sorted by address
    Page* lastPage_ = nullptr;              // where allocate took its last slot; cleared by sweep
    std::vector<Page*> available_[classCount];  // pages of each class with free slots
    std::vector<LargeCell> large_;          // sorted by address after each sweep
    bool largeSorted_ = true;
    uintptr_t lowest_ = UINTPTR_MAX;
    uintptr_t highest_ = 0;
    int64_t cellCount_ = 0;
    int64_t byteCount_ = 0;
    int64_t peakByteCount_ = 0;
    int64_t sinceCollection_ = 0;
    int64_t threshold_ = minimumThreshold;
    int64_t collectionCount_ = 0;
    bool stress_ = false;
    bool collecting_ = false;
    void* stackTop_ = nullptr;
    JsShapeTable shapes_;
    JsRunDeadline runDeadline_;
    std::vector<JsRootSource*> rootSources_;
};

}  // namespace Vx::Js
