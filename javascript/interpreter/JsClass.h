// Vx::Js::JsClass: a script class: its name, parent, constructor, methods and static methods.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "foundation/lang/String.h"
#include "javascript/runtime/JsCell.h"

namespace Vx::Js {

class JsFunction;

class JsClass : public JsCell {
public:
    JsClass() noexcept;

    // The method (or static method) of this class or its nearest ancestor that has one.
    JsFunction* findMethod(const Ref<Lang::String>& name) const;
    JsFunction* findStatic(const Ref<Lang::String>& name) const;
    JsFunction* findConstructor() const;
    Ref<Lang::String> debugName() const override { return name; }
    void trace(JsTracer& tracer) const override;

    struct NameHash {
        size_t operator()(const Ref<Lang::String>& key) const noexcept { return static_cast<size_t>(key->hash()); }
    };
    struct NameEqual {
        bool operator()(const Ref<Lang::String>& a, const Ref<Lang::String>& b) const noexcept { return a->equals(b.get()); }
    };
    using MethodMap = std::unordered_map<Ref<Lang::String>, JsFunction*, NameHash, NameEqual>;

    Ref<Lang::String> name;
    JsClass* parent = nullptr;
    JsFunction* ctor = nullptr;
    MethodMap methods;
    MethodMap statics;
    // Unique in the process for the class's whole life; member-read caches key on it.
    const uint64_t serial;
};

}  // namespace Vx::Js
