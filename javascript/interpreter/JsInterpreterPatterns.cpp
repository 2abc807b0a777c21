// Destructuring: binding object and array patterns, and the names patterns declare.
#include "javascript/ast/JsAstKind.h"
#include "javascript/interpreter/JsEvalSupport.h"
#include "javascript/interpreter/JsInterpreter.h"
#include "javascript/interpreter/JsScope.h"
#include "javascript/runtime/JsArray.h"
#include "javascript/runtime/JsObject.h"
#include "javascript/runtime/JsRootedValues.h"

namespace Vx::Js {

using Lang::String;

// Lists the names a pattern would bind, in source order and without evaluating anything. Property
// keys are not names: [a, {b: c}, ...d] gives a, c, d.
void JsInterpreter::collectPatternNames(const Ref<JsAstNode>& pattern, std::vector<Ref<String>>& names) {
    if (!pattern || !pattern->children) return;
    // The parser bounds the depth of patterns, so this may recurse.
    for (const auto& element : *pattern->children) {
        if (!element || EvalSupport::is(element->op, "hole")) continue;
        if (element->left) collectPatternNames(element->left, names);
        else if (element->value) names.push_back(element->value);
    }
}

// A var climbs past block scopes to its function's scope; the remaining kinds are bound in the
// scope given.
void JsInterpreter::declareInScope(JsScope* scope, const Ref<String>& name, const JsValue& value, const Ref<String>& kind) {
    if (EvalSupport::is(kind, "const")) scope->declareConst(name, value);
    else if (EvalSupport::is(kind, "var")) scope->functionScope()->declare(name, value);
    else scope->declare(name, value);
}

// Unlike declareInScope, this leaves a var in the scope given. It declares anew on each pass
// instead of assigning, because JsScope::assign refuses a const binding.
void JsInterpreter::bindLoopVar(JsScope* scope, const Ref<String>& name, const Ref<String>& kind, const JsValue& value) {
    if (EvalSupport::is(kind, "const")) scope->declareConst(name, value);
    else scope->declare(name, value);
}

// Compares by text. A null on either side matches nothing.
bool JsInterpreter::listContains(const std::vector<Ref<String>>& list, const Ref<String>& text) {
    for (const auto& entry : list) {
        if (entry && text && entry->equals(text.get())) return true;
    }
    return false;
}

// Shared by for-of, array spread and array patterns. Appends to items and returns true, or returns
// false for a kind it cannot list, so that each caller words its own error. An array slot with no
// element is appended as undefined.
bool JsInterpreter::iterableToList(const JsValue& value, std::vector<JsValue>& items) {
    switch (value.kind) {
        case JsValueType::ARRAY: {
            const JsArray& array = *value.arrayValue;
            int32_t length = array.length();
            items.reserve(items.size() + static_cast<size_t>(length));
            for (int32_t i = 0; i < length; i++) {
                checkInterrupt();
                const JsValue* element = array.get(i);
                items.push_back(element ? *element : JsValue::fromUndefined());
            }
            return true;
        }
        case JsValueType::STRING: {
            // A value made for every unit: as long as a loop over the text.
            Ref<String> text = value.toJsString();
            for (int32_t i = 0; i < text->length(); i++) {
                checkInterrupt();
                items.push_back(JsValue::fromString(EvalSupport::singleUnit(*text, i)));
            }
            return true;
        }
        case JsValueType::OBJECT: return drainIterator(value, items);
        default: return false;
    }
}

// Binds elements from left to right, passing the same kind down into nested patterns. A default
// can therefore use names bound before it: {a, b = a} taken from {a: 1} gives b the value 1.
void JsInterpreter::bindPattern(const Ref<JsAstNode>& pattern, const JsValue& value, JsScope* scope, const Ref<String>& kind) {
    if (!pattern) return;
    // The element's default when its value is undefined, evaluated as the element is reached.
    auto withDefault = [&](const Ref<JsAstNode>& element, const JsValue& found) {
        // Only undefined brings in the default; a null that was found is kept.
        return found.isUndefined() && element->right ? evalExpression(element->right, scope) : found;
    };
    auto bindTarget = [&](const Ref<JsAstNode>& element, const JsValue& found) {
        // The default is already applied here, so a nested pattern takes apart the default when
        // the value was missing.
        if (element->left) bindPattern(element->left, found, scope, kind);
        else declareInScope(scope, element->value, found, kind);
    };

    if (pattern->kind == JsAstKind::OBJECT_PATTERN) {
        // A nested pattern gets here too: {a: {b}} taken from {} fails, because the inner pattern
        // receives undefined.
        if (value.isNullish()) {
            fail({VX_STR("TypeError: cannot destructure '").get(), value.toJsString().get(), VX_STR("' as object").get()});
        }
        if (!pattern->children) return;
        // The keys taken so far, which a rest element leaves out; kept only when there is one.
        bool hasRest = false;
        for (const auto& element : *pattern->children) hasRest = hasRest || EvalSupport::is(element->op, "rest");
        std::vector<Ref<String>> used;
        for (const auto& element : *pattern->children) {
            if (EvalSupport::is(element->op, "rest")) {
                JsObject* rest = heap_.make<JsObject>(heap_.shapes());
                // Only a plain object has keys to copy; for other values the rest is an empty
                // object. With {a, ...r} and {a: 1, b: 2}, r becomes {b: 2}.
                if (value.isObject()) {
                    const JsObject& source = *value.objectValue;
                    Ref<JsObject::KeyList> keys = source.keys();
                    for (int32_t i = 0; i < keys->getSize(); i++) {
                        const Ref<String>& key = keys->get(i);
                        if (listContains(used, key)) continue;
                        if (const JsValue* own = source.get(key)) rest->set(key, *own);
                    }
                }
                declareInScope(scope, element->value, JsValue::fromObject(rest), kind);
                continue;
            }
            // Records the source key, not the variable bound to it, so {a: x, ...r} leaves a out
            // of r.
            if (hasRest) used.push_back(element->name);
            bindTarget(element, withDefault(element, readProperty(value, element->name)));
        }
        return;
    }

    if (pattern->kind == JsAstKind::ARRAY_PATTERN) {
        // The whole value is listed even when the pattern is short. The list is tied to the heap
        // because defaults can run script while later items are still waiting.
        JsRootedValues items(heap_);
        if (!iterableToList(value, items.values)) {
            fail({VX_STR("TypeError: ").get(), value.jsTypeof().get(), VX_STR(" is not iterable").get()});
        }
        const std::vector<JsValue>& list = items.values;
        size_t position = 0;
        if (!pattern->children) return;
        for (const auto& element : *pattern->children) {
            if (EvalSupport::is(element->op, "hole")) {
                // A hole uses up a position and binds nothing: [, b] taken from [1, 2] gives b the
                // value 2.
                position++;
            } else if (EvalSupport::is(element->op, "rest")) {
                JsArray* rest = heap_.make<JsArray>();
                // Beyond the end nothing is copied, so [a, b, ...r] taken from [1] leaves b
                // undefined and r an empty array.
                for (size_t i = position; i < list.size(); i++) rest->push(list[i]);
                position = list.size();
                // The target may itself be a pattern. No default applies, since the value is
                // always an array.
                bindTarget(element, JsValue::fromArray(rest));
            } else {
                JsValue found = position < list.size() ? list[position] : JsValue::fromUndefined();
                position++;
                bindTarget(element, withDefault(element, found));
            }
        }
        return;
    }

    fail(VX_STR("Internal: bindPattern called with non-pattern node"));
}

}  // namespace Vx::Js
