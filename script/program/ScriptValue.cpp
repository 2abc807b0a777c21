/*
 * Builds and reads the reference payloads of script values, turns values into text, and keeps the
 * slots of instances. The conversions need the complete payload classes, which the value's header
 * only declares. The clearing methods are what the heap calls to break cycles.
 */
#include "script/program/ScriptValue.h"

#include "foundation/lang/Double.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/Int.h"
#include "foundation/lang/Long.h"
#include "script/program/ScriptInstance.h"
#include "script/program/ScriptList.h"
#include "script/program/ScriptMap.h"
#include "script/program/WrappedObject.h"

namespace Vx::Script {

using Lang::String;

// A null reference still yields kind INSTANCE, so isNull answers false while instanceValue answers
// null.
ScriptValue ScriptValue::ofInstance(Ref<ScriptInstance> instance) noexcept {
    return ScriptValue(ScriptKind::INSTANCE, std::move(instance));
}
ScriptValue ScriptValue::ofList(Ref<ScriptList> list) noexcept { return ScriptValue(ScriptKind::LIST, std::move(list)); }
ScriptValue ScriptValue::ofMap(Ref<ScriptMap> map) noexcept { return ScriptValue(ScriptKind::MAP, std::move(map)); }
ScriptValue ScriptValue::ofWrapped(Ref<WrappedObject> wrapped) noexcept {
    return ScriptValue(ScriptKind::WRAPPED, std::move(wrapped));
}

ScriptInstance* ScriptValue::instanceValue() const noexcept { return payload<ScriptInstance>(ScriptKind::INSTANCE); }
ScriptList* ScriptValue::listValue() const noexcept { return payload<ScriptList>(ScriptKind::LIST); }
ScriptMap* ScriptValue::mapValue() const noexcept { return payload<ScriptMap>(ScriptKind::MAP); }
WrappedObject* ScriptValue::wrappedValue() const noexcept { return payload<WrappedObject>(ScriptKind::WRAPPED); }

Ref<String> ScriptValue::asString() const {
    // Null here means another kind or a STRING without text; describe then gives, say, "5" for an
    // INT of 5 and the empty string for the textless STRING.
    if (String* text = stringValue()) return Ref<String>(text);
    return describe();
}

Ref<String> ScriptValue::describe() const {
    VX_FRAME();
    switch (kind_) {
    case ScriptKind::VOID: return VX_STR("void");
    case ScriptKind::NULL_: return VX_STR("null");
    case ScriptKind::BOOL: return bits_ ? VX_STR("true") : VX_STR("false");
    case ScriptKind::INT: return Lang::Int::toString(intValue());
    case ScriptKind::LONG: return Lang::Long::toString(longValue());
    case ScriptKind::DOUBLE: return Lang::Double::toString(doubleValue());
    case ScriptKind::STRING: return ref_ ? Ref<String>(stringValue()) : String::empty();
    case ScriptKind::INSTANCE: {
        ScriptInstance* instance = instanceValue();
        if (!instance) return VX_STR("<instance>");
        return String::concat({VX_STR("<").get(), instance->className.get(), VX_STR(">").get()});
    }
    // Containers print as a fixed word and their elements are not visited, so a list that holds
    // itself cannot cause endless recursion.
    case ScriptKind::LIST: return VX_STR("<List>");
    case ScriptKind::MAP: return VX_STR("<HashMap>");
    default: return VX_STR("<wrapped>");
    }
}

// The base constructor links the new cell into the heap, if there is one, before the slots exist.
// A negative field count gives no slots.
ScriptInstance::ScriptInstance(ScriptHeap* heap, Ref<String> className, int32_t classIndex, int32_t fieldCount)
    : ScriptCell(heap), className(std::move(className)), classIndex(classIndex),
      slots(static_cast<size_t>(fieldCount > 0 ? fieldCount : 0), ScriptValue::nullValue()) {}

Ref<ScriptInstance> ScriptInstance::create(ScriptHeap* heap, Ref<String> className, int32_t classIndex,
                                           int32_t fieldCount) {
    return make<ScriptInstance>(heap, std::move(className), classIndex, fieldCount);
}

const ScriptValue& ScriptInstance::getSlot(int32_t index) const {
    VX_FRAME();
    if (index < 0 || static_cast<size_t>(index) >= slots.size())
        VX_FAIL(String::concat({VX_STR("Index out of bounds: ").get(), Lang::Int::toString(index).get()}));
    // The caller gets a reference to the slot itself, so a later setSlot or clearContents changes
    // what it sees.
    return slots[static_cast<size_t>(index)];
}

void ScriptInstance::setSlot(int32_t index, ScriptValue value) {
    VX_FRAME();
    if (index < 0 || static_cast<size_t>(index) >= slots.size())
        VX_FAIL(String::concat({VX_STR("Index out of bounds: ").get(), Lang::Int::toString(index).get()}));
    slots[static_cast<size_t>(index)] = std::move(value);
}

void ScriptInstance::clearContents() noexcept {
    // The slots are overwritten, not removed, so an instance a host still holds answers null for
    // each valid index.
    for (auto& slot : slots) slot = ScriptValue::nullValue();
}

// Empties the table in place, so another holder of entries sees it empty too.
void ScriptMap::clearContents() noexcept { entries->clear(); }

}  // namespace Vx::Script
