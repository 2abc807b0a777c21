// Vx::Json::JsonFields and Vx::Json::JsonItems: tolerant typed access to a JSON document that
// people edit (the configuration and state files of a program).
//
// The getters of JsonObject and JsonArray raise at a value of the wrong kind, so a reader that
// takes its keys one after another under one handler loses every key after the first wrong one,
// and a save of what it read then loses them for good. These views never raise: a value of the
// kind asked for is handed out; an absent key leaves the caller's field as it was; a value of
// another kind leaves it too and is noted in the reading's JsonReadFaults, by its place in the
// document ("services[2].provider") and what was wanted there, so that the reader can say which
// values it could not take. A list read through JsonItems keeps its good entries.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonObject.h"

namespace Vx::Json {

// What one reading of a document could not take, in the order it was met.
class JsonReadFaults {
public:
    // The value at `place` could not be taken; `wanted` says what would have been ("true or
    // false", "a number from 1 to 255").
    void note(std::string place, std::string wanted);
    bool empty() const noexcept { return faults_.empty(); }
    size_t size() const noexcept { return faults_.size(); }
    // The places alone, in order.
    std::vector<std::string> places() const;
    // "hideInfoFiles (wants true or false), services[1] (wants an object)".
    std::string describe() const;

private:
    std::vector<std::pair<std::string, std::string>> faults_;
};

class JsonItems;

class JsonFields {
public:
    // Nothing: every read leaves its field as it is.
    JsonFields() noexcept = default;
    JsonFields(Ref<JsonObject> object, JsonReadFaults& faults, std::string place = std::string());

    bool present() const noexcept { return static_cast<bool>(object_); }
    bool has(const Ref<Lang::String>& key) const;
    const Ref<JsonObject>& object() const noexcept { return object_; }
    // The member names, in the object's order; empty for nothing.
    Ref<Collections::List<Ref<Lang::String>>> keys() const;

    // Each answers whether the field was set: false for an absent key and for a value of
    // another kind, which is noted.
    bool readBool(const Ref<Lang::String>& key, bool& field) const;
    bool readString(const Ref<Lang::String>& key, Ref<Lang::String>& field) const;
    // The member when it is a JSON number (its text is the caller's to read); null otherwise.
    Ref<JsonValue> number(const Ref<Lang::String>& key) const;
    // The member of any kind; null when absent.
    Ref<JsonValue> value(const Ref<Lang::String>& key) const;
    // An object or array member; nothing when absent or of another kind (noted).
    JsonFields fields(const Ref<Lang::String>& key) const;
    JsonItems items(const Ref<Lang::String>& key) const;

    // A value of the right kind that the reader cannot use: noted as not taken.
    void refuse(const Ref<Lang::String>& key, const std::string& wanted) const;
    // The member's place in the document ("services[2].provider").
    std::string placeOf(const Ref<Lang::String>& key) const;

private:
    // The member if it is of the kind; noted (wanting `wanted`) if it is of another.
    Ref<JsonValue> member(const Ref<Lang::String>& key, int32_t type, const char* wanted) const;

    Ref<JsonObject> object_;
    JsonReadFaults* faults_ = nullptr;
    std::string place_;
};

class JsonItems {
public:
    JsonItems() noexcept = default;
    JsonItems(Ref<JsonArray> array, JsonReadFaults& faults, std::string place);

    bool present() const noexcept { return static_cast<bool>(array_); }
    int32_t size() const noexcept { return array_ ? array_->size() : 0; }
    const Ref<JsonArray>& array() const noexcept { return array_; }

    // As JsonFields does, by index.
    bool readString(int32_t index, Ref<Lang::String>& item) const;
    Ref<JsonValue> value(int32_t index) const;
    JsonFields fields(int32_t index) const;
    void refuse(int32_t index, const std::string& wanted) const;
    std::string placeOf(int32_t index) const;

private:
    Ref<JsonValue> element(int32_t index, int32_t type, const char* wanted) const;

    Ref<JsonArray> array_;
    JsonReadFaults* faults_ = nullptr;
    std::string place_;
};

}  // namespace Vx::Json
