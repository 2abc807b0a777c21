// Vx::Js::JsTracer and JsRootSource: how the collector finds what is still reachable.
//
// Every cell type that holds values or cell pointers overrides JsCell::trace and hands each
// of them to the tracer. Anything outside the heap that keeps values beyond the native stack
// (a machine's register file in a vector, an embedder's table of callbacks) is a root source
// registered with the heap for as long as it holds them. Host objects and host functions that
// keep script values hand them over in their own traceValues, which the tracer calls for every
// host value it meets.
#pragma once

namespace Vx::Js {

class JsCell;
class JsHostCallable;
class JsHostObject;
struct JsValue;

class JsTracer {
public:
    virtual ~JsTracer() = default;
    // Marks a cell reachable; a null cell and a cell outside the heap are ignored.
    virtual void markCell(const JsCell* cell) = 0;
    // Traces the values a host object or host function keeps; null is ignored.
    virtual void markHostObject(JsHostObject* object);
    virtual void markHostCallable(JsHostCallable* callable);
    // Marks the cell a value points at, if it points at one, and traces a host value.
    void mark(const JsValue& value);
};

class JsRootSource {
public:
    virtual ~JsRootSource() = default;
    virtual void traceRoots(JsTracer& tracer) = 0;
};

}  // namespace Vx::Js
