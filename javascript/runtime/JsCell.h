// Vx::Js::JsCell: the base of everything a script makes that lives in a runtime's heap
// (objects, arrays, scopes, functions, classes).
//
// Cells are not reference counted: scopes, closures and objects form cycles, so a cell lives
// exactly as long as the JsHeap that made it, and values point at cells with plain pointers.
#pragma once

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

private:
    friend class JsHeap;
class JsTracer;
    JsCell* nextCell_ = nullptr;
};

}  // namespace Vx::Js
