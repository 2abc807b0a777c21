/*
 * Lets scripts parse JSON text and walk the result one value at a time. parse makes the root
 * value, invoke unwraps the JsonValue behind a script value and passes it to a helper, and child
 * and element wrap what they find, so each step yields another value to call. Helpers test the
 * kind before converting, so a mismatch gives null, false, 0 or "" instead of an error.
 */
#include "ide/script/JsonWrapper.h"

#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonParser.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/Int.h"
#include "foundation/lang/LogLine.h"
#include "foundation/util/TextParser.h"
#include "script/program/WrappedObject.h"

namespace RiDir::Script {

using Vx::Ref;
using Vx::Json::JsonValue;
using Vx::Lang::String;
using Vx::Script::ScriptValue;

namespace {

Ref<String> textArg(const JsonWrapper::Args& args) { return args.empty() ? String::empty() : args[0].asString(); }

// A call without an index means index 0, so at() reads the first element.
int32_t intArg(const JsonWrapper::Args& args) { return args.empty() ? 0 : args[0].asInt(); }

}  // namespace

// Statics and methods share one numbering in the order added: the statics take 0 and 1, so the
// first instance method is 2. Both invoke functions rely on it.
Ref<Vx::Script::ScriptClassDesc> JsonWrapper::describe() {
    auto desc = Vx::make<Vx::Script::ScriptClassDesc>(VX_STR("Json"));
    desc->addStatic("parse", "(text: String)", "Json");
    desc->addStatic("escape", "(text: String)", "String");
    desc->addMethod("has", "(key: String)", "Bool");
    desc->addMethod("get", "(key: String)", "Json");
    desc->addMethod("at", "(index: Int)", "Json");
    desc->addMethod("size", "()", "Int");
    desc->addMethod("str", "()", "String");
    desc->addMethod("num", "()", "Int");
    desc->addMethod("bool", "()", "Bool");
    desc->addMethod("isNull", "()", "Bool");
    desc->addMethod("isArray", "()", "Bool");
    desc->addMethod("isObject", "()", "Bool");
    desc->addMethod("keyAt", "(index: Int)", "String");
    desc->addMethod("strOf", "(key: String)", "String");
    return desc;
}

ScriptValue JsonWrapper::invokeStatic(int32_t methodIndex, const Args& args) {
    VX_FRAME();
    if (methodIndex == 0) return parse(textArg(args));
    if (methodIndex == 1) return ScriptValue::ofString(JsonValue::escapeJsonString(textArg(args)));
    return ScriptValue::voidValue();
}

ScriptValue JsonWrapper::invoke(Vx::Script::WrappedObject& target, int32_t methodIndex, const Args& args) {
    VX_FRAME();
    // An index outside the instance methods answers void before the target is looked at; this also
    // leaves 13, strOf, as the only one to reach the default case.
    if (methodIndex < 2 || methodIndex > 13) return ScriptValue::voidValue();
    const Ref<Vx::Lang::Object>& payload = target.getPayload();
    if (!payload) VX_FAIL("NullCastError: cannot cast null Any to non-null JsonValue");
    auto* value = dynamic_cast<JsonValue*>(payload.get());
    if (!value) VX_FAIL("Can't cast Any to JsonValue");
    switch (methodIndex) {
        case 2: return ScriptValue::ofBool(hasKey(*value, textArg(args)));
        case 3: return child(*value, textArg(args));
        case 4: return element(*value, intArg(args));
        case 5: return ScriptValue::ofInt(sizeOf(*value));
        case 6: return ScriptValue::ofString(textOf(*value));
        case 7: return ScriptValue::ofInt(intOf(*value));
        // The kind test comes first, so a number or a string answers false and asBool is not
        // called on it.
        case 8: return ScriptValue::ofBool(value->isBool() && value->asBool());
        case 9: return ScriptValue::ofBool(value->isNull());
        case 10: return ScriptValue::ofBool(value->isArray());
        case 11: return ScriptValue::ofBool(value->isObject());
        case 12: return ScriptValue::ofString(keyAt(*value, intArg(args)));
        default: {
            // Reads the member without wrapping it, so strOf works without the runtime and gives
            // "" for a missing key where get gives null. For {"a":5}, strOf("a") is "5".
            Ref<JsonValue> member = childValue(*value, textArg(args));
            return ScriptValue::ofString(member ? textOf(*member) : String::empty());
        }
    }
}

ScriptValue JsonWrapper::wrap(Ref<JsonValue> value) const {
    // The runtime pointer is only a gate here, since the wrap below is a static call.
    if (!value || !runtime) return ScriptValue::nullValue();
    return Vx::Script::ScriptRuntime::wrap(VX_STR("Json"), std::move(value));
}

ScriptValue JsonWrapper::parse(const StringRef& text) const {
    VX_FRAME();
    // Empty text answers null without a log line, unlike malformed text, which prints the parser's
    // message.
    if (!runtime || String::isNullOrEmpty(text)) return ScriptValue::nullValue();
    Ref<JsonValue> value;
    try {
        auto parser = Vx::make<Vx::Json::JsonParser>(Vx::make<Vx::Util::Parsers::Text::TextParser>(text));
        value = parser->parse();
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        Vx::Lang::LogLine::print(VX_STR("[vxs] Json.parse failed: ") + e.message());
        return ScriptValue::nullValue();
    }
    return wrap(value);
}

bool JsonWrapper::hasKey(const Value& value, const StringRef& key) {
    // The kind test guards asObject, and childValue relies on this guard as well.
    return value.isObject() && value.asObject()->has(String::orEmpty(key));
}

Ref<JsonValue> JsonWrapper::childValue(const Value& value, const StringRef& key) {
    // Separates an absent key, which gives a null reference, from a key whose value is JSON null,
    // which gives a real JsonValue.
    if (!hasKey(value, key)) return nullptr;
    return value.asObject()->getValue(String::orEmpty(key));
}

ScriptValue JsonWrapper::child(const Value& value, const StringRef& key) const { return wrap(childValue(value, key)); }

ScriptValue JsonWrapper::element(const Value& value, int32_t index) const {
    if (!runtime || !value.isArray()) return ScriptValue::nullValue();
    Ref<Vx::Json::JsonArray> array = value.asArray();
    // With three elements, indexes 0 to 2 pass; -1 and 3 answer null.
    if (index < 0 || index >= array->size()) return ScriptValue::nullValue();
    return wrap(array->getValue(index));
}

int32_t JsonWrapper::sizeOf(const Value& value) {
    if (value.isArray()) return value.asArray()->size();
    if (value.isObject()) return value.asObject()->size();
    // Scalars and null count as empty, so a loop up to size does nothing on them.
    return 0;
}

Ref<String> JsonWrapper::textOf(const Value& value) {
    if (value.isNull()) return String::empty();
    // Strings come back as their bare characters; other kinds below become JSON text, so true
    // reads "true" and an array reads as its source form would.
    if (value.isString()) return String::orEmpty(value.asString());
    return value.toJsonString();
}

int32_t JsonWrapper::intOf(const Value& value) {
    if (value.isNumber()) return value.asInteger();
    // Numbers held as strings are parsed too; booleans, null and containers fall through to 0.
    if (value.isString()) return Vx::Lang::Int::parse(String::orEmpty(value.asString()));
    return 0;
}

Ref<String> JsonWrapper::keyAt(const Value& value, int32_t index) {
    if (!value.isObject()) return String::empty();
    Ref<Vx::Json::JsonObject> object = value.asObject();
    if (index < 0 || index >= object->size()) return String::empty();
    // The documents a script walks never change, so the list stays right for its object.
    if (keyedObject_ != object || !keys_ || keys_->getSize() != object->size()) {
        keys_ = object->keys();
        // The held reference keeps the object alive, so a later object cannot take its address and
        // be matched with the wrong keys. It must change together with keys_.
        keyedObject_ = object;
    }
    // The index was checked against the object's size, and the test above makes the list that same
    // size, so it is in range here too.
    return keys_->get(index);
}

}  // namespace RiDir::Script
