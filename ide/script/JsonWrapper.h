// RiDir::Script::JsonWrapper: the host class "Json" of extension scripts, read-only views of
// parsed JSON. A "Json" value wraps one Vx::Json::JsonValue of the parsed document (shared,
// never copied); where there is no value to give, the answer is the script's null.
//
// | Index | Kind     | Name     | Parameters        | Returns |
// |-------|----------|----------|-------------------|---------|
// | 0     | static   | parse    | (text: String)    | Json    |
// | 1     | static   | escape   | (text: String)    | String  |
// | 2     | instance | has      | (key: String)     | Bool    |
// | 3     | instance | get      | (key: String)     | Json    |
// | 4     | instance | at       | (index: Int)      | Json    |
// | 5     | instance | size     | ()                | Int     |
// | 6     | instance | str      | ()                | String  |
// | 7     | instance | num      | ()                | Int     |
// | 8     | instance | bool     | ()                | Bool    |
// | 9     | instance | isNull   | ()                | Bool    |
// | 10    | instance | isArray  | ()                | Bool    |
// | 11    | instance | isObject | ()                | Bool    |
// | 12    | instance | keyAt    | (index: Int)      | String  |
// | 13    | instance | strOf    | (key: String)     | String  |
//
// Values are made only once the runner has given the wrapper the run's runtime, which happens
// after the main class's constructor: until then parse, get and at answer null. keyAt keeps
// the key list of the object it last answered for, so walking an object's keys is linear.
#pragma once

#include "foundation/collections/List.h"
#include "foundation/json/JsonObject.h"
#include "foundation/json/JsonValue.h"
#include "script/program/ScriptWrapperClass.h"
#include "script/vm/ScriptRuntime.h"

namespace RiDir::Script {

class JsonWrapper : public Vx::Script::ScriptWrapperClass {
    VX_OBJECT(JsonWrapper, "RiDir.Script.JsonWrapper", Vx::Script::ScriptWrapperClass)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using Args = std::vector<Vx::Script::ScriptValue>;
    using Value = Vx::Json::JsonValue;

    Vx::Ref<Vx::Script::ScriptClassDesc> describe() override;
    Vx::Script::ScriptValue invokeStatic(int32_t methodIndex, const Args& args) override;
    Vx::Script::ScriptValue invoke(Vx::Script::WrappedObject& target, int32_t methodIndex, const Args& args) override;

    Vx::Script::ScriptValue parse(const StringRef& text) const;
    static bool hasKey(const Value& value, const StringRef& key);
    Vx::Script::ScriptValue child(const Value& value, const StringRef& key) const;
    Vx::Script::ScriptValue element(const Value& value, int32_t index) const;
    static int32_t sizeOf(const Value& value);
    static StringRef textOf(const Value& value);
    static int32_t intOf(const Value& value);
    StringRef keyAt(const Value& value, int32_t index);
    static Vx::Ref<Value> childValue(const Value& value, const StringRef& key);

    // The run's runtime, set by the runner once the main object is made; the runtime owns
    // this wrapper, so the link does not.
    Vx::Script::ScriptRuntime* runtime = nullptr;

private:
    Vx::Script::ScriptValue wrap(Vx::Ref<Value> value) const;

    Vx::Ref<Vx::Json::JsonObject> keyedObject_;
    Vx::Ref<Vx::Collections::List<StringRef>> keys_;
};

}  // namespace RiDir::Script
