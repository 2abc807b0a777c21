// Vx::Js::JsHeap: the cells of one runtime.
//
// Every cell a runtime's scripts make is linked into its heap and freed with it, all at once,
// whatever cycles the cells form among themselves. Nothing outside the runtime may keep a
// cell (or a value that points at one) beyond the runtime's life.
//
// The heap also keeps the runtime's shape table, so that runtimes on different threads share
// no mutable state.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "javascript/runtime/JsCell.h"
#include "javascript/runtime/JsShapeTable.h"
#include "javascript/runtime/JsTracer.h"

namespace Vx::Js {

class JsHeap {
public:
    JsHeap() = default;
    JsHeap(const JsHeap&) = delete;
    JsHeap& operator=(const JsHeap&) = delete;
    ~JsHeap();

    template <class T, class... Args>
    T* make(Args&&... args) {
        T* cell = new T(std::forward<Args>(args)...);
        cell->nextCell_ = first_;
        first_ = cell;
        cellCount_++;
        return cell;
    }

    int64_t cellCount() const noexcept { return cellCount_; }
    JsShapeTable& shapes() noexcept { return shapes_; }

    // Roots outside the heap and the native stack; a source stays registered until removed.
    void addRootSource(JsRootSource* source) { rootSources_.push_back(source); }
    void removeRootSource(JsRootSource* source);

private:
    JsCell* first_ = nullptr;
    int64_t cellCount_ = 0;
    JsShapeTable shapes_;
    std::vector<JsRootSource*> rootSources_;
};

}  // namespace Vx::Js
