/*
 * Reads and writes a script object's properties in one of two layouts, with spilled_ telling which
 * one holds them. set fills the four inline slots by linear search; the next new key sends them
 * through spillToHashMap and appendEntry, and the object never goes back, even when remove shrinks
 * it. From then on find turns a key into an entry number through index_, and entry turns that
 * number into an address. Whatever renumbers the entries must rebuild the index before the next
 * find.
 */
#include "javascript/runtime/JsObject.h"

#include <bit>

#include "javascript/runtime/JsTracer.h"

namespace Vx::Js {

namespace {

constexpr int32_t firstChunk = 8;

}  // namespace

// Adding 1 to i / 8 lets bit_width count the doubling chunks: entry 20 has group 3, so chunk 1,
// which starts after 8 entries, and slot 12.
JsObject::Entry& JsObject::entry(int32_t i) const noexcept {
    auto group = static_cast<uint32_t>(i / firstChunk + 1);
    int32_t chunk = std::bit_width(group) - 1;
    int32_t before = firstChunk * ((int32_t{1} << chunk) - 1);
    return chunks_[static_cast<size_t>(chunk)][static_cast<size_t>(i - before)];
}

void JsObject::appendEntry(const Ref<Lang::String>& name, const JsValue& value) {
    int32_t i = entryCount_;
    int32_t capacity = firstChunk * ((int32_t{1} << chunks_.size()) - 1);
    // Two chunks hold 8 * 3 = 24 entries, so entry 24 brings a third of 8 << 2 = 32. remove keeps
    // the chunks, so i can also be below the capacity.
    if (i == capacity) chunks_.push_back(std::make_unique<Entry[]>(static_cast<size_t>(firstChunk) << chunks_.size()));
    Entry& added = entry(i);
    added.key = name;
    added.value = value;
    entryCount_++;
    // At most half the slots in use keeps the probes short.
    if (static_cast<size_t>(entryCount_) * 2 > index_.size()) rebuildIndex(index_.size() * 2);
    else indexEntry(i);
}

int32_t JsObject::find(const Ref<Lang::String>& name) const noexcept {
    size_t mask = index_.size() - 1;
    size_t slot = (static_cast<uint32_t>(name->hash()) * 0x9E3779B1u) >> indexShift_;
    // The probe ends because appendEntry leaves at least half the slots free, so a missing key
    // meets a -1.
    for (;;) {
        int32_t i = index_[slot];
        if (i < 0 || sameKey(entry(i).key, name)) return i;
        slot = (slot + 1) & mask;
    }
}

void JsObject::indexEntry(int32_t i) noexcept {
    size_t mask = index_.size() - 1;
    size_t slot = (static_cast<uint32_t>(entry(i).key->hash()) * 0x9E3779B1u) >> indexShift_;
    while (index_[slot] >= 0) slot = (slot + 1) & mask;
    index_[slot] = i;
}

void JsObject::rebuildIndex(size_t slots) {
    index_.assign(slots, -1);
    // The slot count must be a power of two, for the mask as for this shift: 32 slots give 27,
    // which leaves the top 5 bits of the product.
    indexShift_ = 32 - std::countr_zero(slots);
    for (int32_t i = 0; i < entryCount_; i++) indexEntry(i);
}

void JsObject::set(const Ref<Lang::String>& name, const JsValue& value) {
    if (spilled_) {
        int32_t i = find(name);
        if (i >= 0) {
            entry(i).value = value;
            return;
        }
        // Entries never move when one is added, so a value of this very object is still valid.
        appendEntry(name, value);
        if (order_) order_->add(name);
        return;
    }
    for (int32_t i = 0; i < inlineCount_; i++) {
        if (sameKey(keys_[i], name)) {
            values_[i] = value;
            return;
        }
    }
    if (inlineCount_ < 4) {
        keys_[inlineCount_] = name;
        values_[inlineCount_] = value;
        inlineCount_++;
        shapeId_ = shapes_->transition(shapeId_, name);
        return;
    }
    // The value may be one of the inline ones the spill moves: keep it first.
    JsValue kept = value;
    spillToHashMap();
    appendEntry(name, kept);
    if (order_) order_->add(name);
    shapeId_ = -1;
}

// The pointer is good only until the next remove, which shifts later values down and can put
// another property at that address.
const JsValue* JsObject::get(const Ref<Lang::String>& name) const {
    if (spilled_) {
        int32_t i = find(name);
        return i < 0 ? nullptr : &entry(i).value;
    }
    for (int32_t i = 0; i < inlineCount_; i++) {
        if (sameKey(keys_[i], name)) return &values_[i];
    }
    return nullptr;
}

bool JsObject::remove(const Ref<Lang::String>& name) {
    if (spilled_) {
        int32_t at = find(name);
        if (at < 0) return false;
        // The later entries move down one place, keeping their order.
        for (int32_t i = at; i + 1 < entryCount_; i++) {
            Entry& next = entry(i + 1);
            entry(i).key = std::move(next.key);
            entry(i).value = std::move(next.value);
        }
        entryCount_--;
        Entry& last = entry(entryCount_);
        last.key = nullptr;
        last.value = JsValue();
        // The entries after the removed one have new numbers, and emptying a single slot would cut
        // the probe runs that pass through it.
        rebuildIndex(index_.size());
        if (order_) {
            for (int32_t i = 0; i < order_->getSize(); i++) {
                if (sameKey(order_->get(i), name)) {
                    order_->removeAt(i);
                    break;
                }
            }
        }
        return true;
    }
    for (int32_t i = 0; i < inlineCount_; i++) {
        if (!sameKey(keys_[i], name)) continue;
        for (int32_t j = i; j + 1 < inlineCount_; j++) {
            keys_[j] = keys_[j + 1];
            values_[j] = values_[j + 1];
        }
        inlineCount_--;
        keys_[inlineCount_] = nullptr;
        values_[inlineCount_] = JsValue();
        shapeId_ = -1;
        return true;
    }
    return false;
}

Ref<JsObject::KeyList> JsObject::keys() const {
    if (spilled_) {
        if (!order_) {
            order_ = make<KeyList>();
            for (int32_t i = 0; i < entryCount_; i++) order_->add(entry(i).key);
        }
        return order_;
    }
    auto list = make<KeyList>();
    for (int32_t i = 0; i < inlineCount_; i++) list->add(keys_[i]);
    return list;
}

// Keys are not handed over, since their Ref keeps them alive; only the class and the values are.
void JsObject::trace(JsTracer& tracer) const {
    if (classRef) tracer.mark(JsValue::fromClass(classRef));
    if (spilled_) {
        for (int32_t i = 0; i < entryCount_; i++) tracer.mark(entry(i).value);
        return;
    }
    for (int32_t i = 0; i < inlineCount_; i++) tracer.mark(values_[i]);
}

int32_t JsObject::size() const { return spilled_ ? entryCount_ : inlineCount_; }

void JsObject::spillToHashMap() {
    // appendEntry probes the index, so it must exist first. Four entries fill a quarter of it, and
    // the ninth brings the first doubling.
    index_.assign(16, -1);
    indexShift_ = 32 - 4;
    for (int32_t i = 0; i < inlineCount_; i++) {
        appendEntry(keys_[i], values_[i]);
        keys_[i] = nullptr;
        values_[i] = JsValue();
    }
    spilled_ = true;
}

}  // namespace Vx::Js
