// Vx::Js::JsObject: the property store of a script object, a cell of the runtime's heap.
//
// Up to four properties live inline, compared in insertion order; the fifth distinct key
// moves the object for good into a map plus an insertion-order list. Key order is always
// insertion order. Inline objects carry a shape id from their runtime's shape table.
//
// The map of a spilled object is its entries in insertion order, in chunks that never move
// (so the address of a value stays valid while keys are added, as get promises), plus an
// open-addressing index of entry numbers by key hash. The order list that keys() answers is
// made on its first call and kept in step from then on.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/collections/List.h"
#include "foundation/lang/String.h"
#include "javascript/runtime/JsCell.h"
#include "javascript/runtime/JsShapeTable.h"
#include "javascript/runtime/JsValue.h"

namespace Vx::Js {

class JsObject : public JsCell {
public:
    using KeyList = Collections::List<Ref<Lang::String>>;

    explicit JsObject(JsShapeTable& shapes) noexcept : shapes_(&shapes) {}

    void set(const Ref<Lang::String>& name, const JsValue& value);
    // The value, or nullptr when the object has no such key.
    const JsValue* get(const Ref<Lang::String>& name) const;
    bool has(const Ref<Lang::String>& name) const { return get(name) != nullptr; }
    // The value of an inline key held by this very string, or nullptr (then get decides): code
    // mostly names a key with the string it was set with, and a pointer test finds it.
    JsValue* findSameInline(const Lang::String* name) noexcept {
        if (spilled_) return nullptr;
        for (int32_t i = 0; i < inlineCount_; i++) {
            if (keys_[i].get() == name) return &values_[i];
        }
        return nullptr;
    }
    bool remove(const Ref<Lang::String>& name);
    // Inline: a new list. Spilled: the object's own order list, which later changes show in.
    Ref<KeyList> keys() const;
    int32_t size() const;

    int32_t inlineCount() const noexcept { return inlineCount_; }
    bool spilled() const noexcept { return spilled_; }
    int32_t shapeId() const noexcept { return shapeId_; }
    void trace(JsTracer& tracer) const override;

    JsClass* classRef = nullptr;

private:
    struct Entry {
        Ref<Lang::String> key;
        JsValue value;
    };
    static bool sameKey(const Ref<Lang::String>& a, const Ref<Lang::String>& b) noexcept {
        return a.get() == b.get() || (a->hash() == b->hash() && a->equals(b.get()));
    }
    void spillToHashMap();
    // Entry i lives in chunk k = bit_width(i / 8 + 1) - 1, chunks holding 8, 16, 32, ... entries.
    Entry& entry(int32_t i) const noexcept;
    void appendEntry(const Ref<Lang::String>& name, const JsValue& value);
    // The entry number of the key, or -1.
    int32_t find(const Ref<Lang::String>& name) const noexcept;
    void indexEntry(int32_t i) noexcept;
    void rebuildIndex(size_t slots);

    Ref<Lang::String> keys_[4];
    JsValue values_[4];
    int32_t inlineCount_ = 0;
    bool spilled_ = false;
    int32_t shapeId_ = 0;
    int32_t entryCount_ = 0;
    int32_t indexShift_ = 0;
    std::vector<std::unique_ptr<Entry[]>> chunks_;
    std::vector<int32_t> index_;  // entry numbers, -1 for a free slot
    mutable Ref<KeyList> order_;
    JsShapeTable* shapes_;
};

}  // namespace Vx::Js
