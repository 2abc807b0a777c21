#include "javascript/runtime/JsObject.h"

#include "javascript/runtime/JsTracer.h"

namespace Vx::Js {

void JsObject::set(const Ref<Lang::String>& name, const JsValue& value) {
    if (spilled_) {
        auto [entry, added] = properties_.try_emplace(name, value);
        if (added) order_->add(name);
        else entry->second = value;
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
    spillToHashMap();
    order_->add(name);
    properties_.emplace(name, value);
    shapeId_ = -1;
}

const JsValue* JsObject::get(const Ref<Lang::String>& name) const {
    if (spilled_) {
        auto entry = properties_.find(name);
        return entry == properties_.end() ? nullptr : &entry->second;
    }
    for (int32_t i = 0; i < inlineCount_; i++) {
        if (sameKey(keys_[i], name)) return &values_[i];
    }
    return nullptr;
}

bool JsObject::remove(const Ref<Lang::String>& name) {
    if (spilled_) {
        if (properties_.erase(name) == 0) return false;
        for (int32_t i = 0; i < order_->getSize(); i++) {
            if (sameKey(order_->get(i), name)) {
                order_->removeAt(i);
                break;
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
    if (spilled_) return order_;
    auto list = make<KeyList>();
    for (int32_t i = 0; i < inlineCount_; i++) list->add(keys_[i]);
    return list;
}

void JsObject::trace(JsTracer& tracer) const {
    if (classRef) tracer.mark(JsValue::fromClass(classRef));
    if (spilled_) {
        for (const auto& entry : properties_) tracer.mark(entry.second);
        return;
    }
    for (int32_t i = 0; i < inlineCount_; i++) tracer.mark(values_[i]);
}

int32_t JsObject::size() const { return spilled_ ? static_cast<int32_t>(properties_.size()) : inlineCount_; }

void JsObject::spillToHashMap() {
    order_ = make<KeyList>();
    for (int32_t i = 0; i < inlineCount_; i++) {
        order_->add(keys_[i]);
        properties_.emplace(keys_[i], values_[i]);
        keys_[i] = nullptr;
        values_[i] = JsValue();
    }
    spilled_ = true;
}

}  // namespace Vx::Js
