// Vx::Js::JsValue: a script value, a small tagged struct passed by value.
//
// Numbers, booleans, undefined and null live in the struct itself; strings are shared
// foundation strings; objects, arrays, functions and classes are cells of the runtime's heap
// (JsHeap) and host objects belong to the embedder: for those the value holds a plain
// pointer, valid while the runtime that made or registered it lives. Only the payload that
// belongs to `kind` is meaningful.
#pragma once

#include <cstdint>

#include "foundation/lang/String.h"
#include "javascript/runtime/JsValueType.h"

namespace Vx::Js {

class JsObject;
class JsArray;
class JsFunction;
class JsClass;
class JsHostCallable;
class JsHostObject;

struct JsValue {
    int32_t kind = JsValueType::UNDEFINED;
    bool boolValue = false;
    double numberValue = 0.0;
    Ref<Lang::String> stringValue;
    union {
        JsObject* objectValue;
        JsArray* arrayValue;
        JsFunction* functionValue;
        JsHostCallable* hostFunctionValue;
        JsHostObject* hostObjectValue;
        JsClass* classValue;
        void* cellValue = nullptr;
    };

    JsValue() = default;
    JsValue(const JsValue&) = default;
    JsValue(JsValue&&) noexcept = default;
    ~JsValue() = default;
    // Spelled out so that they inline: values are assigned at nearly every step of a script.
    [[gnu::always_inline]] JsValue& operator=(const JsValue& other) {
        kind = other.kind;
        boolValue = other.boolValue;
        numberValue = other.numberValue;
        stringValue = other.stringValue;
        cellValue = other.cellValue;
        return *this;
    }
    [[gnu::always_inline]] JsValue& operator=(JsValue&& other) noexcept {
        kind = other.kind;
        boolValue = other.boolValue;
        numberValue = other.numberValue;
        stringValue = std::move(other.stringValue);
        cellValue = other.cellValue;
        return *this;
    }

    static JsValue fromUndefined() noexcept { return JsValue(); }
    static JsValue fromNull() noexcept { return ofKind(JsValueType::NULL_); }
    static JsValue fromBool(bool b) noexcept {
        JsValue v = ofKind(JsValueType::BOOL);
        v.boolValue = b;
        return v;
    }
    static JsValue fromNumber(double d) noexcept {
        JsValue v = ofKind(JsValueType::NUMBER);
        v.numberValue = d;
        return v;
    }
    static JsValue fromInt(int32_t i) noexcept { return fromNumber(static_cast<double>(i)); }
    static JsValue fromString(Ref<Lang::String> s) noexcept {
        JsValue v = ofKind(JsValueType::STRING);
        v.stringValue = std::move(s);
        return v;
    }
    static JsValue fromObject(JsObject* o) noexcept { return ofCell(JsValueType::OBJECT, o); }
    static JsValue fromArray(JsArray* a) noexcept { return ofCell(JsValueType::ARRAY, a); }
    static JsValue fromFunction(JsFunction* f) noexcept { return ofCell(JsValueType::FUNCTION, f); }
    static JsValue fromHostFunction(JsHostCallable* f) noexcept {
        JsValue v = ofKind(JsValueType::HOST_FUNCTION);
        v.hostFunctionValue = f;
        return v;
    }
    static JsValue fromHostObject(JsHostObject* o) noexcept {
        JsValue v = ofKind(JsValueType::HOST_OBJECT);
        v.hostObjectValue = o;
        return v;
    }
    static JsValue fromClass(JsClass* c) noexcept { return ofCell(JsValueType::CLASS, c); }

    bool isUndefined() const noexcept { return kind == JsValueType::UNDEFINED; }
    bool isNull() const noexcept { return kind == JsValueType::NULL_; }
    bool isNullish() const noexcept { return kind <= JsValueType::NULL_; }
    bool isBool() const noexcept { return kind == JsValueType::BOOL; }
    bool isNumber() const noexcept { return kind == JsValueType::NUMBER; }
    bool isString() const noexcept { return kind == JsValueType::STRING; }
    bool isObject() const noexcept { return kind == JsValueType::OBJECT; }
    bool isArray() const noexcept { return kind == JsValueType::ARRAY; }
    bool isHostObject() const noexcept { return kind == JsValueType::HOST_OBJECT; }
    bool isClass() const noexcept { return kind == JsValueType::CLASS; }
    // Script functions, host functions and host objects that can be called.
    bool isFunction() const noexcept;

    bool toBoolean() const noexcept;
    double toNumber() const noexcept;
    Ref<Lang::String> toJsString() const;
    Ref<Lang::String> jsTypeof() const;

    static Ref<Lang::String> formatNumber(double x);
    // The comma-joined form; an array already being rendered (one that contains itself)
    // contributes nothing, and nesting beyond maxTextDepth raises a RangeError.
    static Ref<Lang::String> arrayToString(const JsArray& array);
    static constexpr int32_t maxTextDepth = 1000;

    Ref<Lang::String> debugString() const { return debugStringWithDepth(2); }
    Ref<Lang::String> debugStringWithDepth(int32_t budget) const;
    static Ref<Lang::String> arrayDebug(const JsArray& array, int32_t budget);
    static Ref<Lang::String> objectDebug(const JsObject& object, int32_t budget);

private:
    static JsValue ofKind(int32_t kind) noexcept {
        JsValue v;
        v.kind = kind;
        return v;
    }
    static JsValue ofCell(int32_t kind, void* cell) noexcept {
        JsValue v = ofKind(kind);
        v.cellValue = cell;
        return v;
    }
};

}  // namespace Vx::Js
