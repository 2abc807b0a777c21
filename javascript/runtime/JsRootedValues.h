// Vx::Js::JsRootedValues: values kept in a vector outside the heap that the collector must see,
// such as the arguments gathered for a call while later arguments are still being evaluated.
// The list is a root of its heap from construction to destruction; keep it on the stack.
#pragma once

#include <vector>

#include "javascript/runtime/JsHeap.h"
#include "javascript/runtime/JsSpareVectors.h"
#include "javascript/runtime/JsValue.h"

namespace Vx::Js {

class JsRootedValues final : public JsRootSource {
public:
    explicit JsRootedValues(JsHeap& heap) : heap_(heap) {
        // Every call gathers its arguments in one of these: reuse the storage of earlier lists.
        std::vector<std::vector<JsValue>>* spare = spareStorage();
        if (spare && !spare->empty()) {
            values.swap(spare->back());
            spare->pop_back();
        }
        heap_.addRootSource(this);
    }
    JsRootedValues(const JsRootedValues&) = delete;
    JsRootedValues& operator=(const JsRootedValues&) = delete;
    ~JsRootedValues() override {
        heap_.removeRootSource(this);
        std::vector<std::vector<JsValue>>* spare = spareStorage();
        if (spare && values.capacity() > 0 && values.capacity() <= 16 && spare->size() < 64) {
            values.clear();
            spare->push_back(std::move(values));
        }
    }

    void traceRoots(JsTracer& tracer) override {
        for (const JsValue& value : values) tracer.mark(value);
    }

    std::vector<JsValue> values;

private:
    static std::vector<std::vector<JsValue>>* spareStorage() { return JsSpareVectors<JsValue>::pool(); }

    JsHeap& heap_;
};

}  // namespace Vx::Js
