// Vx::Js::JsCell: the base of everything a script makes that lives in a runtime's heap
// (objects, arrays, scopes, functions, classes).
//
// Cells are not reference counted: scopes, closures and objects form cycles, so values point at
// cells with plain pointers and the heap's tracing collector frees the cells nothing reaches.
// A cell made outside the heap (a scope on the C++ stack) is never marked or freed by it.
#pragma once

#include <cstdint>

#include "foundation/lang/String.h"

namespace Vx::Js {

class JsHeap;
class JsTracer;

class JsCell {
public:
    JsCell() = default;
    JsCell(const JsCell&) = delete;
    JsCell& operator=(const JsCell&) = delete;
    virtual ~JsCell() = default;

    // The name diagnostic texts show for the cell (a function's or class's name); null for none.
    virtual Ref<Lang::String> debugName() const { return nullptr; }

    // Hands every value and cell this cell holds to the tracer. A cell type that holds none
    // keeps the default.
    virtual void trace(JsTracer& tracer) const { (void)tracer; }

    bool inHeap() const noexcept { return inHeap_; }

private:
    friend class JsHeap;
    friend class JsCollector;
    bool inHeap_ = false;
    bool marked_ = false;
};

}  // namespace Vx::Js
