// Vx::Js::JsTracer and JsRootSource: how the collector finds what is still reachable.
//
// Every cell type that holds values or cell pointers overrides JsCell::trace and hands each
// of them to the tracer. Anything outside the heap that keeps values beyond the native stack
// (a machine's register file in a vector, an embedder's table of callbacks) is a root source
// registered with the heap for as long as it holds them.
#pragma once

namespace Vx::Js {

class JsCell;
struct JsValue;

class JsTracer {
public:
    virtual ~JsTracer() = default;
    // Marks a cell reachable; a null cell is ignored.
    virtual void markCell(const JsCell* cell) = 0;
    // Marks the cell a value points at, if it points at one.
    void mark(const JsValue& value);
};

class JsRootSource {
public:
    virtual ~JsRootSource() = default;
    virtual void traceRoots(JsTracer& tracer) = 0;
};

}  // namespace Vx::Js
