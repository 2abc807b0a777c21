// RiDir::Js::JsHttpRegistry: the asynchronous `dovra.http` requests of script extensions that are
// still waiting for a reply, each with its deadline and the failure it reports on time-out.
#pragma once

#include <cstdint>

#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"

namespace RiDir::Js {

class JsHttpRegistry : public Vx::Lang::Object {
    VX_OBJECT(JsHttpRegistry, "RiDir.Js.JsHttpRegistry", Vx::Lang::Object)
public:
    using Failure = Vx::Lang::Function<void(const Vx::Ref<Vx::Lang::String>&)>;

    // Registers a pending request; the id to complete it with.
    static int64_t add(int64_t deadlineMillis, Failure onFailure);
    // Takes the request out; false when it was not pending (already timed out or cleared).
    static bool complete(int64_t id);
    // Fails every request past its deadline with "dovra.http: request timed out"; once per pass.
    static void sweep();
    // The earliest deadline of a pending request (Date::getMillis), -1 with none pending.
    static int64_t nextDeadline();
    // Forgets every pending request, calling nothing.
    static void clear();
    static int32_t pendingCount();
};

}  // namespace RiDir::Js
