#include "javascript/runtime/JsHeap.h"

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

}  // namespace Vx::Js
