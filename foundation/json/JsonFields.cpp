/*
 * Hands out the members of a JSON object and the entries of a JSON array by the kind the caller
 * asks for, and turns a mismatch into a noted fault. The typed reads of an object go through
 * member and those of an array through element, where the value's type is compared. A child view
 * gets its parent's JsonReadFaults and a longer place, so faults from every depth gather in one
 * list. The views hold that list by pointer, so it must outlive them.
 */
#include "foundation/json/JsonFields.h"

namespace Vx::Json {

using Lang::String;

namespace {

const char* wantedFor(int32_t type) {
    switch (type) {
        case JsonValueType::STRING: return "a text in quotes";
        case JsonValueType::NUMBER: return "a number";
        case JsonValueType::BOOL: return "true or false";
        case JsonValueType::OBJECT: return "an object";
        case JsonValueType::ARRAY: return "a list";
        default: return "another kind of value";
    }
}

}  // namespace

void JsonReadFaults::note(std::string place, std::string wanted) {
    faults_.emplace_back(std::move(place), std::move(wanted));
}

std::vector<std::string> JsonReadFaults::places() const {
    std::vector<std::string> out;
    out.reserve(faults_.size());
    for (const auto& fault : faults_) out.push_back(fault.first);
    return out;
}

std::string JsonReadFaults::describe() const {
    std::string text;
    for (const auto& [place, wanted] : faults_) {
        // Each entry adds at least its "(wants ...)" part, so text is empty only before the first
        // one and the comma falls between entries.
        if (!text.empty()) text += ", ";
        text += place.empty() ? "the whole file" : place;
        text += " (wants " + wanted + ")";
    }
    return text;
}

JsonFields::JsonFields(Ref<JsonObject> object, JsonReadFaults& faults, std::string place)
    : object_(std::move(object)), faults_(&faults), place_(std::move(place)) {}

// False for a null key and for a view of nothing, so value can go straight to the map once this
// has answered true.
bool JsonFields::has(const Ref<String>& key) const { return object_ && key && object_->map->containsKey(key); }

Ref<Collections::List<Ref<String>>> JsonFields::keys() const {
    return object_ ? object_->keys() : make<Collections::List<Ref<String>>>();
}

// A root view has an empty place and adds no dot: "services" stays "services", while place
// "services[2]" with key "provider" gives "services[2].provider".
std::string JsonFields::placeOf(const Ref<String>& key) const {
    std::string name = key ? key->toStdString() : std::string();
    return place_.empty() ? name : place_ + "." + name;
}

Ref<JsonValue> JsonFields::value(const Ref<String>& key) const {
    if (!has(key)) return nullptr;
    return object_->map->get(key);
}

Ref<JsonValue> JsonFields::member(const Ref<String>& key, int32_t type, const char* wanted) const {
    Ref<JsonValue> found = value(key);
    if (!found) return nullptr;
    if (found->getType() == type) return found;
    // faults_ needs no check here: a found value means object_ is set, and the constructor that
    // sets it takes the fault list too.
    faults_->note(placeOf(key), wanted);
    return nullptr;
}

void JsonFields::refuse(const Ref<String>& key, const std::string& wanted) const {
    // A default-made view has no fault list, so a refusal on it is dropped.
    if (faults_) faults_->note(placeOf(key), wanted);
}

bool JsonFields::readBool(const Ref<String>& key, bool& field) const {
    Ref<JsonValue> found = member(key, JsonValueType::BOOL, wantedFor(JsonValueType::BOOL));
    if (!found) return false;
    field = found->boolPayload();
    return true;
}

bool JsonFields::readString(const Ref<String>& key, Ref<String>& field) const {
    Ref<JsonValue> found = member(key, JsonValueType::STRING, wantedFor(JsonValueType::STRING));
    if (!found) return false;
    field = found->asString();
    return true;
}

Ref<JsonValue> JsonFields::number(const Ref<String>& key) const {
    return member(key, JsonValueType::NUMBER, wantedFor(JsonValueType::NUMBER));
}

JsonFields JsonFields::fields(const Ref<String>& key) const {
    Ref<JsonValue> found = member(key, JsonValueType::OBJECT, wantedFor(JsonValueType::OBJECT));
    // A view of nothing answers its own reads with nothing, so callers can chain fields and items
    // through absent members without checking each step.
    if (!found) return JsonFields();
    return JsonFields(found->asObject(), *faults_, placeOf(key));
}

JsonItems JsonFields::items(const Ref<String>& key) const {
    Ref<JsonValue> found = member(key, JsonValueType::ARRAY, wantedFor(JsonValueType::ARRAY));
    if (!found) return JsonItems();
    return JsonItems(found->asArray(), *faults_, placeOf(key));
}

JsonItems::JsonItems(Ref<JsonArray> array, JsonReadFaults& faults, std::string place)
    : array_(std::move(array)), faults_(&faults), place_(std::move(place)) {}

std::string JsonItems::placeOf(int32_t index) const { return place_ + "[" + std::to_string(index) + "]"; }

Ref<JsonValue> JsonItems::value(int32_t index) const {
    if (!array_ || index < 0 || index >= array_->size()) return nullptr;
    return array_->list->get(index);
}

Ref<JsonValue> JsonItems::element(int32_t index, int32_t type, const char* wanted) const {
    Ref<JsonValue> found = value(index);
    if (found && found->getType() == type) return found;
    // An index outside the array passes unnoted, as an absent key does. An empty slot within the
    // array is noted like a value of another kind.
    if (array_ && index >= 0 && index < array_->size()) faults_->note(placeOf(index), wanted);
    return nullptr;
}

void JsonItems::refuse(int32_t index, const std::string& wanted) const {
    if (faults_) faults_->note(placeOf(index), wanted);
}

bool JsonItems::readString(int32_t index, Ref<String>& item) const {
    Ref<JsonValue> found = element(index, JsonValueType::STRING, wantedFor(JsonValueType::STRING));
    if (!found) return false;
    item = found->asString();
    return true;
}

JsonFields JsonItems::fields(int32_t index) const {
    Ref<JsonValue> found = element(index, JsonValueType::OBJECT, wantedFor(JsonValueType::OBJECT));
    if (!found) return JsonFields();
    return JsonFields(found->asObject(), *faults_, placeOf(index));
}

}  // namespace Vx::Json
