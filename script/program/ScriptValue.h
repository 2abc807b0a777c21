// Vx::Script::ScriptValue: the tagged value that crosses every boundary of the language.
//
// A small struct passed by value, like the JavaScript engine's JsValue: a kind, one number
// payload and one counted reference (the text, instance, list, map or wrapped object). A value
// never changes once made, so copies are indistinguishable from sharing, and no number or
// boolean costs an allocation. Each payload accessor answers its default (false, 0, 0.0, null)
// for a value of another kind, which is how the machine reads operands whose kind the compiler
// vouched for.
#pragma once

#include <bit>
#include <cstdint>
#include <utility>

#include "foundation/lang/String.h"
#include "script/program/ScriptKind.h"

namespace Vx::Script {

class ScriptInstance;
class ScriptList;
class ScriptMap;
class WrappedObject;

class ScriptValue {
public:
    ScriptValue() noexcept = default;

    static ScriptValue voidValue() noexcept { return ScriptValue(); }
    static ScriptValue nullValue() noexcept { return ScriptValue(ScriptKind::NULL_); }
    static ScriptValue ofBool(bool v) noexcept {
        ScriptValue value(ScriptKind::BOOL);
        value.bits_ = v ? 1 : 0;
        return value;
    }
    static ScriptValue ofInt(int32_t v) noexcept {
        ScriptValue value(ScriptKind::INT);
        value.bits_ = static_cast<uint32_t>(v);
        return value;
    }
    static ScriptValue ofLong(int64_t v) noexcept {
        ScriptValue value(ScriptKind::LONG);
        value.bits_ = static_cast<uint64_t>(v);
        return value;
    }
    static ScriptValue ofDouble(double v) noexcept {
        ScriptValue value(ScriptKind::DOUBLE);
        value.bits_ = std::bit_cast<uint64_t>(v);
        return value;
    }
    static ScriptValue ofString(Ref<Lang::String> text) noexcept { return ScriptValue(ScriptKind::STRING, std::move(text)); }
    static ScriptValue ofInstance(Ref<ScriptInstance> instance) noexcept;
    static ScriptValue ofList(Ref<ScriptList> list) noexcept;
    static ScriptValue ofMap(Ref<ScriptMap> map) noexcept;
    static ScriptValue ofWrapped(Ref<WrappedObject> wrapped) noexcept;

    int32_t kind() const noexcept { return kind_; }
    bool boolValue() const noexcept { return kind_ == ScriptKind::BOOL && bits_ != 0; }
    int32_t intValue() const noexcept {
        return kind_ == ScriptKind::INT ? static_cast<int32_t>(static_cast<uint32_t>(bits_)) : 0;
    }
    int64_t longValue() const noexcept { return kind_ == ScriptKind::LONG ? static_cast<int64_t>(bits_) : 0; }
    double doubleValue() const noexcept { return kind_ == ScriptKind::DOUBLE ? std::bit_cast<double>(bits_) : 0.0; }
    Lang::String* stringValue() const noexcept { return payload<Lang::String>(ScriptKind::STRING); }
    ScriptInstance* instanceValue() const noexcept;
    ScriptList* listValue() const noexcept;
    ScriptMap* mapValue() const noexcept;
    WrappedObject* wrappedValue() const noexcept;

    bool isNull() const noexcept { return kind_ == ScriptKind::NULL_; }
    bool asBool() const noexcept { return boolValue(); }
    int32_t asInt() const noexcept {
        return kind_ == ScriptKind::LONG ? static_cast<int32_t>(static_cast<uint32_t>(bits_)) : intValue();
    }
    int64_t asLong() const noexcept { return kind_ == ScriptKind::INT ? intValue() : longValue(); }
    double asDouble() const noexcept {
        if (kind_ == ScriptKind::INT) return intValue();
        if (kind_ == ScriptKind::LONG) return static_cast<double>(longValue());
        return doubleValue();
    }
    // The text: the string payload when there is one, else `describe`.
    Ref<Lang::String> asString() const;
    Ref<Lang::String> describe() const;

    // The same kind and payload (references by identity): what containers compare values by.
    friend bool operator==(const ScriptValue& a, const ScriptValue& b) noexcept {
        return a.kind_ == b.kind_ && a.bits_ == b.bits_ && a.ref_.get() == b.ref_.get();
    }

private:
    explicit ScriptValue(int32_t kind) noexcept : kind_(kind) {}
    ScriptValue(int32_t kind, Ref<Lang::Object> ref) noexcept : kind_(kind), ref_(std::move(ref)) {}
    template <class T>
    T* payload(int32_t kind) const noexcept {
        return kind_ == kind ? static_cast<T*>(ref_.get()) : nullptr;
    }

    int32_t kind_ = ScriptKind::VOID;
    // The number payload in one word, so a value is written and read whole.
    uint64_t bits_ = 0;
    Ref<Lang::Object> ref_;
};

}  // namespace Vx::Script
