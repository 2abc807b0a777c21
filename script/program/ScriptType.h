// Vx::Script::ScriptType: a compile-time type, with its generic arguments.
//
// Types are equal when their keys are: the name, then the arguments' keys in angle brackets
// ("HashMap<String,List<Int>>"). The nullable mark never enters the key. A builder fills
// `args` after construction; after that nobody changes a type, so types are shared freely.
// A type nested however deep is keyed and destroyed by loops, never by recursion.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/lang/String.h"

namespace Vx::Script {

class ScriptType : public Lang::Object {
    VX_OBJECT(ScriptType, "Vx.Script.ScriptType", Lang::Object)
public:
    explicit ScriptType(Ref<Lang::String> name) noexcept : name(std::move(name)) {}
    ~ScriptType() override;

    static Ref<ScriptType> simple(std::string_view name);
    static Ref<ScriptType> listOf(Ref<ScriptType> element);
    static Ref<ScriptType> mapOf(Ref<ScriptType> key, Ref<ScriptType> value);

    std::string key() const;
    Ref<Lang::String> keyText() const { return Lang::String::fromUtf8(key()); }
    bool sameAs(const ScriptType* other) const { return other && other->key() == key(); }

    bool is(std::string_view n) const noexcept { return name->view() == n; }
    bool isVoid() const noexcept { return is("Void"); }
    bool isBool() const noexcept { return is("Bool"); }
    bool isString() const noexcept { return is("String"); }
    bool isDouble() const noexcept { return is("Double") || is("Float"); }
    bool isList() const noexcept { return is("List"); }
    bool isMap() const noexcept { return is("HashMap"); }
    bool isIntFamily() const noexcept {
        return is("Int") || is("UInt") || is("Short") || is("UShort") || is("Byte") || is("UByte");
    }
    bool isLongFamily() const noexcept { return is("Long") || is("ULong"); }
    bool isNumeric() const noexcept { return isIntFamily() || isLongFamily() || isDouble(); }

    Ref<Lang::String> name;
    std::vector<Ref<ScriptType>> args;
    bool nullable = false;
};

}  // namespace Vx::Script
