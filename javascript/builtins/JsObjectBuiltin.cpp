/*
 * Implements the static methods of the global `Object` on top of two helpers. invokeMethod picks
 * the method by name, takes a snapshot of the keys with collectKeys, and then reads the values one
 * at a time with readByKey. Results are arrays and objects made on the heap given to the
 * constructor, and the run's deadline comes from that heap too. An unknown method name fails,
 * while an unknown property is just absent.
 */
#include "javascript/builtins/JsObjectBuiltin.h"

#include <string>
#include <string_view>

#include "foundation/lang/Exception.h"
#include "foundation/lang/Int.h"
#include "foundation/lang/StringBuilder.h"
#include "javascript/runtime/JsArray.h"
#include "javascript/runtime/JsObject.h"

namespace Vx::Js {

using Lang::String;

namespace {

// Position keys are decimal texts, so a length of 3 adds "0", "1" and "2". The deadline is checked
// for each one because the count comes from script data.
void addIndexKeys(JsObjectBuiltin::KeyList& keys, int32_t count, JsRunDeadline& deadline) {
    for (int32_t i = 0; i < count; i++) {
        deadline.check();
        keys.add(String::fromUtf8(std::to_string(i)));
    }
}

// The number of keys collectKeys gives for the value, without making them.
int64_t keyCount(const JsValue& value) {
    switch (value.kind) {
        case JsValueType::OBJECT: return value.objectValue->size();
        case JsValueType::ARRAY: return value.arrayValue->length();
        case JsValueType::STRING: return value.toJsString()->length();
        default: return 0;
    }
}

}  // namespace

std::optional<JsValue> JsObjectBuiltin::getProperty(const Ref<String>&) { return std::nullopt; }

void JsObjectBuiltin::setProperty(const Ref<String>&, const JsValue&) {}

Ref<JsObjectBuiltin::KeyList> JsObjectBuiltin::listPropertyNames() { return make<KeyList>(); }

Ref<JsObjectBuiltin::KeyList> JsObjectBuiltin::collectKeys(const JsValue* value, JsRunDeadline& deadline) {
    auto keys = make<KeyList>();
    if (!value) return keys;
    switch (value->kind) {
        case JsValueType::OBJECT: {
            // The object's own order list may change under a later write: copy it.
            auto own = value->objectValue->keys();
            for (int32_t i = 0; i < own->getSize(); i++) {
                deadline.check();
                keys->add(own->get(i));
            }
            break;
        }
        case JsValueType::ARRAY: addIndexKeys(*keys, value->arrayValue->length(), deadline); break;
        case JsValueType::HOST_OBJECT: {
            auto names = value->hostObjectValue->listPropertyNames();
            // A host object may answer with no list at all, which counts as having no keys.
            if (names) {
                for (int32_t i = 0; i < names->getSize(); i++) keys->add(names->get(i));
            }
            break;
        }
        case JsValueType::STRING: addIndexKeys(*keys, value->toJsString()->length(), deadline); break;
        default: break;
    }
    return keys;
}

JsValue JsObjectBuiltin::readByKey(const JsValue* value, const Ref<String>& key) {
    if (!value) return JsValue::fromUndefined();
    switch (value->kind) {
        case JsValueType::OBJECT: {
            const JsValue* found = value->objectValue->get(key);
            return found ? *found : JsValue::fromUndefined();
        }
        case JsValueType::HOST_OBJECT: {
            std::optional<JsValue> found = value->hostObjectValue->getProperty(key);
            return found ? *found : JsValue::fromUndefined();
        }
        case JsValueType::ARRAY: {
            // Turns the index text made by addIndexKeys back into a number: "2" reads element 2.
            const JsValue* found = value->arrayValue->get(Lang::Int::parse(key));
            return found ? *found : JsValue::fromUndefined();
        }
        case JsValueType::STRING: {
            Ref<String> text = value->toJsString();
            int32_t index = Lang::Int::parse(key);
            // Bounds are checked on the signed index first, since it is cast to unsigned for
            // characterAt below.
            if (index < 0 || index >= text->length()) return JsValue::fromUndefined();
            // One code unit: half of a pair alone cannot stand in a string and reads as U+FFFD.
            Lang::StringBuilder unit;
            unit.addChar(text->characterAt(static_cast<uint32_t>(index)));
            return JsValue::fromString(unit.toString());
        }
        default: return JsValue::fromUndefined();
    }
}

std::optional<JsValue> JsObjectBuiltin::invokeMethod(const Ref<String>& name, const std::vector<JsValue>& arguments) {
    std::string_view method = name->view();
    const JsValue* first = arguments.empty() ? nullptr : &arguments[0];
    JsRunDeadline& deadline = heap_.runDeadline();
    if (method == "keys" || method == "values" || method == "entries") {
        JsArray* result = heap_.make<JsArray>();
        if (!first) return JsValue::fromArray(result);
        // The length is checked from a count alone, before any key text is made, so an oversized
        // result fails without first building its whole key list.
        JsArray::checkLength(method == "keys" ? "Object.keys" : method == "values" ? "Object.values" : "Object.entries",
                             keyCount(*first));
        auto keys = collectKeys(first, deadline);
        for (int32_t i = 0; i < keys->getSize(); i++) {
            deadline.check();
            const Ref<String>& key = keys->get(i);
            if (method == "keys") {
                result->push(JsValue::fromString(key));
            } else if (method == "values") {
                result->push(readByKey(first, key));
            } else {
                // Each entry is an array of its own: {a: 1} gives [["a", 1]].
                JsArray* pair = heap_.make<JsArray>();
                pair->push(JsValue::fromString(key));
                pair->push(readByKey(first, key));
                result->push(JsValue::fromArray(pair));
            }
        }
        return JsValue::fromArray(result);
    }
    if (method == "fromEntries") {
        JsObject* result = heap_.make<JsObject>(heap_.shapes());
        if (!first || !first->isArray()) return JsValue::fromObject(result);
        const JsArray& entries = *first->arrayValue;
        for (int32_t i = 0; i < entries.length(); i++) {
            deadline.check();
            const JsValue& entry = entries.elements[static_cast<size_t>(i)];
            // Elements that are not arrays of at least two items are skipped: [["a", 1], ["b"]]
            // gives {a: 1}.
            if (!entry.isArray() || entry.arrayValue->length() < 2) continue;
            result->set(entry.arrayValue->elements[0].toJsString(), entry.arrayValue->elements[1]);
        }
        return JsValue::fromObject(result);
    }
    if (method == "assign") {
        if (!first) return JsValue::fromUndefined();
        // Only a plain object can receive properties here; any other target comes back unchanged
        // and the sources are not read.
        if (!first->isObject()) return *first;
        JsObject& target = *first->objectValue;
        for (size_t s = 1; s < arguments.size(); s++) {
            const JsValue& source = arguments[s];
            if (source.isNullish()) continue;
            // Keys are collected per source, and the sources run left to right, so a later one
            // wins: assign({a: 1}, {a: 2}, {a: 3}) leaves a at 3. Working from a separate list
            // also keeps the loop steady when a source is the target itself.
            auto keys = collectKeys(&source, deadline);
            for (int32_t i = 0; i < keys->getSize(); i++) {
                deadline.check();
                target.set(keys->get(i), readByKey(&source, keys->get(i)));
            }
        }
        return *first;
    }
    if (method == "hasOwn") {
        // Returning here for fewer than two arguments is also what guarantees that `first` is not
        // null in the tests below.
        if (arguments.size() < 2) return JsValue::fromBool(false);
        Ref<String> key = arguments[1].toJsString();
        if (first->isObject()) return JsValue::fromBool(first->objectValue->has(key));
        if (first->isHostObject()) {
            auto names = first->hostObjectValue->listPropertyNames();
            // Host objects are asked for their names, which are compared one by one; the loop
            // condition also covers a missing list.
            for (int32_t i = 0; names && i < names->getSize(); i++) {
                if (names->get(i)->equals(key.get())) return JsValue::fromBool(true);
            }
        }
        return JsValue::fromBool(false);
    }
    if (method == "freeze") return first ? *first : JsValue::fromUndefined();
    // Reached by names that matched no branch above. Failing gives the script a message with the
    // method's name instead of a silent undefined.
    VX_FAIL(String::concat({VX_STR("Object has no method '").get(), name.get(), VX_STR("'").get()}));
}

}  // namespace Vx::Js
