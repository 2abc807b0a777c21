// Vx::Script::WrappedObject: a host object carried through scripts under its host class's name.
#pragma once

#include <utility>

#include "foundation/lang/String.h"

namespace Vx::Script {

class WrappedObject : public Lang::Object {
    VX_OBJECT(WrappedObject, "Vx.Script.WrappedObject", Lang::Object)
public:
    WrappedObject(Ref<Lang::String> className, Ref<Lang::Object> payload) noexcept
        : className(std::move(className)), payload(std::move(payload)) {}

    const Ref<Lang::Object>& getPayload() const noexcept { return payload; }

    Ref<Lang::String> className;
    Ref<Lang::Object> payload;
};

}  // namespace Vx::Script
