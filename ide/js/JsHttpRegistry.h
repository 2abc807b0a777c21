// RiDir::Js::JsHttpRegistry: the `dovra.http` requests with a callback that still wait for
// their result, process-wide and on the main thread only (script calls, posted results, the
// main loop's sweep and the shut-down clear), so it needs no lock. Each entry is taken once,
// by its result or by the sweep past its deadline, so a callback runs at most once.
#pragma once

#include <cstdint>

#include "foundation/collections/List.h"
#include "foundation/lang/String.h"
#include "ide/js/JsHttpPending.h"

namespace RiDir::Js {

class JsHttpRegistry : public Vx::Lang::Object {
    VX_OBJECT(JsHttpRegistry, "RiDir.Js.JsHttpRegistry", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using TextList = Vx::Collections::List<StringRef>;

    // The new entry's id; raises "dovra.http: too many requests in flight (max 32)" when full.
    // A timeout of 0 means 30 seconds, a negative one expires at the next sweep.
    static int64_t registerRequest(const Vx::Ref<Vx::Js::JsRuntime>& runtime, const Vx::Js::JsValue& callback,
                                   int32_t timeoutSeconds);
    static int64_t registerRaw(const Vx::Ref<Vx::Js::JsRuntime>& runtime, const Vx::Js::JsValue& callback,
                               int32_t timeoutSeconds);
    // Removes the entry and hands it out once; null when it is not (or no longer) waiting.
    static Vx::Ref<JsHttpPending> take(int64_t id);
    // Calls the entry's callback with the result object; a callback that throws is printed.
    static void fire(const Vx::Ref<JsHttpPending>& entry, int32_t status, const StringRef& statusText,
                     const StringRef& body, const Vx::Ref<TextList>& headerNames, const Vx::Ref<TextList>& headerValues,
                     const StringRef& error, const StringRef& path, int64_t bytes);
    // Fires every entry past its deadline with the time-out result; once per main-loop pass.
    static void sweep();
    // The earliest deadline of a waiting entry (milliseconds since 1970), -1 with none: the
    // main loop sleeps no longer than that.
    static int64_t nextDeadline();
    // Forgets every entry, calling nothing (shut-down).
    static void clear();
    static int32_t inFlight();
    static int32_t maxInFlight() { return limit; }
    static int64_t registerForTest(int32_t timeoutSeconds);
    static int64_t registerExpiredForTest();

    static constexpr int32_t limit = 32;
};

}  // namespace RiDir::Js
