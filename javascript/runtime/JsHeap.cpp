#include "javascript/runtime/JsHeap.h"

#include <iterator>

#include "javascript/runtime/JsHostCell.h"
#include "javascript/runtime/JsValue.h"

namespace Vx::Js {

JsHeap::~JsHeap() {
    // Cells only point at each other with plain pointers, so the order of release is free.
    JsCell* cell = first_;
    while (cell) {
        JsCell* next = cell->nextCell_;
        delete cell;
        cell = next;
    }
}

void JsHeap::removeRootSource(JsRootSource* source) {
    // Sources come and go in nested order, so the one to remove is nearly always the last.
    for (auto it = rootSources_.rbegin(); it != rootSources_.rend(); ++it) {
        if (*it == source) {
            rootSources_.erase(std::next(it).base());
            return;
        }
    }
}

void JsTracer::mark(const JsValue& value) {
    // Every heap cell type derives from JsCell alone, so the cell pointer is the cell's base.
    switch (value.kind) {
        case JsValueType::OBJECT:
        case JsValueType::ARRAY:
        case JsValueType::FUNCTION:
        case JsValueType::CLASS: markCell(static_cast<const JsCell*>(value.cellValue)); break;
        // Regular expressions and dates are cells; registered host objects are not.
        case JsValueType::HOST_OBJECT: markCell(JsHostCell::cellOf(value.hostObjectValue)); break;
        default: break;
    }
}

}  // namespace Vx::Js
