// for-in and for-of loops, the iterator protocol (drained eagerly, to at most
// maxIteratorValues values) and spread into object and array literals.
#include <string>

#include "javascript/ast/JsAstKind.h"
#include "javascript/interpreter/JsClass.h"
#include "javascript/interpreter/JsEvalSupport.h"
#include "javascript/interpreter/JsFunction.h"
#include "javascript/interpreter/JsInterpreter.h"
#include "javascript/interpreter/JsScope.h"
#include "javascript/runtime/JsArray.h"
#include "javascript/runtime/JsHostObject.h"
#include "javascript/runtime/JsObject.h"
#include "javascript/runtime/JsRootedValues.h"

namespace Vx::Js {

using Lang::String;

namespace {

// Index keys are plain decimal text: 0 becomes "0" and 12 becomes "12".
Ref<String> indexText(int32_t index) { return String::fromUtf8(std::to_string(index)); }

}  // namespace

// Collects every key or value first and runs the body afterwards, so a break in the first pass
// does not spare an iterator its remaining next() calls. Returns NORMAL when the entries run out,
// otherwise the exit that ended the loop.
JsInterpreter::Flow JsInterpreter::evalForInOf(const Ref<JsAstNode>& node, JsScope* scope) {
    JsValue subject = evalExpression(node->left, scope);
    if (subject.isNullish()) fail({VX_STR("TypeError: cannot iterate over ").get(), subject.toJsString().get()});
    const Ref<JsAstNode>& declaration = node->initExpr;
    Ref<String> name = declaration ? declaration->name : nullptr;
    Ref<String> kind = declaration ? declaration->op : nullptr;

    // One scope serves the whole loop; closures made in different iterations share its binding.
    JsScope* loopScope = scope;
    // With var, or with no declaration, no scope is made and the name is bound directly in the
    // surrounding one.
    if (EvalSupport::is(kind, "let") || EvalSupport::is(kind, "const")) {
        loopScope = heap_.make<JsScope>(scope);
        loopScope->isBlock = true;
    }

    JsValue ignored;
    Flow exit = Flow::NORMAL;
    // Runs one pass and tells whether to go on. The interrupt check comes before the body, so even
    // a loop with an empty body can be stopped.
    auto runBody = [&](const JsValue& entry) {
        if (name) bindLoopVar(loopScope, name, kind, entry);
        checkInterrupt();
        return loopContinues(evalBlock(node->body, loopScope, ignored), node, exit);
    };
    if (EvalSupport::is(node->op, "in")) {
        std::vector<Ref<String>> keys;
        collectInKeys(subject, keys);
        for (const auto& key : keys) {
            if (!runBody(JsValue::fromString(key))) return exit;
        }
        return Flow::NORMAL;
    }
    // This list may be the only holder of values an iterator has just made, so it is tied to the
    // heap to keep them alive while the body allocates.
    JsRootedValues values(heap_);
    collectOfValues(subject, values.values);
    for (size_t i = 0; i < values.values.size(); i++) {
        if (!runBody(values.values[i])) return exit;
    }
    return Flow::NORMAL;
}

// Appends the keys as strings. Arrays and strings give only their indexes, so "abc" yields "0",
// "1", "2". Kinds without a case here, such as numbers, fail.
void JsInterpreter::collectInKeys(const JsValue& subject, std::vector<Ref<String>>& keys) {
    switch (subject.kind) {
        case JsValueType::OBJECT: {
            // A copy: keys added or removed by the loop's body do not change what it visits.
            Ref<JsObject::KeyList> own = subject.objectValue->keys();
            for (int32_t i = 0; i < own->getSize(); i++) {
                checkInterrupt();
                keys.push_back(own->get(i));
            }
            return;
        }
        case JsValueType::HOST_OBJECT: {
            Ref<Collections::List<Ref<String>>> names = subject.hostObjectValue->listPropertyNames();
            // A host object that offers no list counts as having no keys, so the loop runs zero
            // times.
            if (!names) return;
            for (int32_t i = 0; i < names->getSize(); i++) keys.push_back(names->get(i));
            return;
        }
        case JsValueType::ARRAY:
        case JsValueType::STRING: {
            // All made before the body's first pass and its check.
            int32_t length = subject.isArray() ? subject.arrayValue->length() : subject.toJsString()->length();
            for (int32_t i = 0; i < length; i++) {
                checkInterrupt();
                keys.push_back(indexText(i));
            }
            return;
        }
        default: fail({VX_STR("TypeError: ").get(), subject.jsTypeof().get(), VX_STR(" is not enumerable").get()});
    }
}

// Fills the list for for-of. A host object gives its property values in the order of its names,
// all read before the first pass. An object without an iterator function ends in the same error as
// a number.
void JsInterpreter::collectOfValues(const JsValue& subject, std::vector<JsValue>& values) {
    switch (subject.kind) {
        case JsValueType::ARRAY:
        case JsValueType::STRING: iterableToList(subject, values); return;
        case JsValueType::HOST_OBJECT: {
            JsHostObject& host = *subject.hostObjectValue;
            Ref<Collections::List<Ref<String>>> names = host.listPropertyNames();
            if (!names) return;
            for (int32_t i = 0; i < names->getSize(); i++) values.push_back(EvalSupport::valueOr(host.getProperty(names->get(i))));
            return;
        }
        case JsValueType::OBJECT:
            if (drainIterator(subject, values)) return;
            break;
        default: break;
    }
    fail({VX_STR("TypeError: ").get(), subject.jsTypeof().get(), VX_STR(" is not iterable").get()});
}

// The object's own property wins over a method of its class, even when it is not callable;
// drainIterator then treats the object as not iterable. The caller must pass an object, since
// objectValue is used unchecked.
JsValue JsInterpreter::iteratorFunctionOf(const JsValue& object) {
    const Ref<String>& key = VX_STR("@@iterator");
    if (const JsValue* own = object.objectValue->get(key)) return *own;
    if (JsClass* cls = object.objectValue->classRef) {
        if (JsFunction* method = cls->findMethod(key)) return JsValue::fromFunction(method);
    }
    return JsValue::fromUndefined();
}

// False means there is no iterator function and nothing was appended, which leaves the error to
// the caller. True means the values were appended, possibly none. An iterator that breaks the
// protocol fails here instead.
bool JsInterpreter::drainIterator(const JsValue& value, std::vector<JsValue>& values) {
    if (!value.isObject()) return false;
    JsValue function = iteratorFunctionOf(value);
    if (!function.isFunction()) return false;
    JsValue iterator = invokeCallable(function, value, {});
    if (!iterator.isObject()) fail(VX_STR("TypeError: iterator must be an object"));
    const Ref<String>& nextKey = VX_STR("next");
    const Ref<String>& doneKey = VX_STR("done");
    const Ref<String>& valueKey = VX_STR("value");
    for (int32_t count = 0; count < maxIteratorValues; count++) {
        // next is read again in each round, so a script that replaces it midway has the new one
        // called.
        JsValue next = readProperty(iterator, nextKey);
        if (!next.isFunction()) fail(VX_STR("TypeError: iterator has no next()"));
        JsValue step = invokeCallable(next, iterator, {});
        if (!step.isObject()) fail(VX_STR("TypeError: iterator.next() must return an object"));
        const JsValue* done = step.objectValue->get(doneKey);
        // done is tested before value is read, so a last step of {done: true, value: 5} adds
        // nothing. A missing done counts as not finished, and a missing value is appended as
        // undefined.
        if (done && done->toBoolean()) break;
        const JsValue* item = step.objectValue->get(valueKey);
        values.push_back(item ? *item : JsValue::fromUndefined());
    }
    return true;
}

// Copies entries into the target in source order, so a key the target already has takes the new
// value. Kinds without a case, such as null, undefined and numbers, add nothing and raise no
// error, unlike in spreadIntoArray.
void JsInterpreter::spreadIntoObject(const JsValue& source, JsObject& target) {
    switch (source.kind) {
        case JsValueType::OBJECT: {
            const JsObject& object = *source.objectValue;
            Ref<JsObject::KeyList> keys = object.keys();
            // By index and size afresh: spreading an object into itself leaves its keys as they are.
            for (int32_t i = 0; i < keys->getSize(); i++) {
                checkInterrupt();
                Ref<String> key = keys->get(i);
                if (const JsValue* value = object.get(key)) target.set(key, *value);
            }
            return;
        }
        case JsValueType::HOST_OBJECT: {
            JsHostObject& host = *source.hostObjectValue;
            Ref<Collections::List<Ref<String>>> names = host.listPropertyNames();
            if (!names) return;
            for (int32_t i = 0; i < names->getSize(); i++) {
                target.set(names->get(i), EvalSupport::valueOr(host.getProperty(names->get(i))));
            }
            return;
        }
        case JsValueType::ARRAY: {
            const JsArray& array = *source.arrayValue;
            for (int32_t i = 0; i < array.length(); i++) {
                checkInterrupt();
                target.set(indexText(i), *array.get(i));
            }
            return;
        }
        // Each unit goes under its index: "hi" sets "0" to "h" and "1" to "i".
        case JsValueType::STRING: {
            Ref<String> text = source.toJsString();
            for (int32_t i = 0; i < text->length(); i++) {
                checkInterrupt();
                target.set(indexText(i), JsValue::fromString(EvalSupport::singleUnit(*text, i)));
            }
            return;
        }
        default: return;
    }
}

// Reads the whole source into a separate list before touching the target, so a failing iterator or
// a refused length leaves the target as it was.
void JsInterpreter::spreadIntoArray(const JsValue& source, JsArray& target) {
    if (source.isNullish()) fail(VX_STR("TypeError: spread argument is not iterable"));
    // Only these kinds can be turned into a list by iterableToList. A host object goes straight to
    // the error below, although for-of accepts one.
    if (source.isArray() || source.isString() || source.isObject()) {
        JsRootedValues items(heap_);
        if (iterableToList(source, items.values)) {
            // Added in 64 bits because two int32 lengths can pass the int32 range: 2,000,000,000
            // twice is 4,000,000,000, above 2,147,483,647. The check precedes reserve, so no
            // memory is taken for a length that is refused.
            checkArrayLength("spread", static_cast<int64_t>(target.length()) + static_cast<int64_t>(items.values.size()));
            target.elements.reserve(target.elements.size() + items.values.size());
            for (size_t i = 0; i < items.values.size(); i++) {
                checkInterrupt();
                target.push(items.values[i]);
            }
            return;
        }
    }
    fail({VX_STR("TypeError: ").get(), source.jsTypeof().get(), VX_STR(" is not iterable").get()});
}

}  // namespace Vx::Js
