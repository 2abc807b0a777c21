/*
 * Keeps the waiting requests in one list and gives each an id, a deadline and a single chance to
 * be answered. registerRaw() adds an entry; later a posted result or sweep() removes it through
 * take() and passes it to fire(), which builds the result object and calls the script. Removal
 * comes before the call, so a callback that registers new requests does not meet its own entry in
 * the list.
 */
#include "ide/js/JsHttpRegistry.h"

#include <vector>

#include "foundation/lang/Date.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "ide/js/HostArgs.h"
#include "javascript/runtime/JsObject.h"

namespace RiDir::Js {

using Vx::Ref;
using Vx::Js::JsValue;
using Vx::Lang::String;

namespace {

using PendingList = Vx::Collections::List<Ref<JsHttpPending>>;

Ref<PendingList>& pending() {
    // Built at first use, so it does not depend on the order in which globals are initialised.
    static Ref<PendingList> list = Vx::make<PendingList>();
    return list;
}

// Ids are not reused and clear() does not reset them, so a result from before a clear cannot match
// a request registered after it.
int64_t nextId = 1;

uint64_t nowMillis() { return static_cast<uint64_t>(Vx::Lang::Date::getMillis()); }

Ref<String> orEmpty(const Ref<String>& text) { return text ? text : String::empty(); }

}  // namespace

int64_t JsHttpRegistry::registerRequest(const Ref<Vx::Js::JsRuntime>& runtime, const JsValue& callback,
                                        int32_t timeoutSeconds) {
    return registerRaw(runtime, callback, timeoutSeconds);
}

int64_t JsHttpRegistry::registerRaw(const Ref<Vx::Js::JsRuntime>& runtime, const JsValue& callback,
                                    int32_t timeoutSeconds) {
    Ref<PendingList>& list = pending();
    // The limit counts entries still waiting: with 32 in the list the next one raises, before an
    // id is used up.
    if (list->getSize() >= limit)
        VX_FAIL(String::fromUtf8("dovra.http: too many requests in flight (max " + std::to_string(limit) + ")"));
    uint64_t now = nowMillis();
    // At a clock of 1,000,000 a timeout of 5 gives 1,005,000, 0 gives 1,030,000 and -1 gives 0,
    // which the clock has long passed. The cast to 64 bits comes before the multiplication, so a
    // large timeout does not overflow.
    uint64_t deadline = timeoutSeconds < 0    ? 0
                        : timeoutSeconds == 0 ? now + 30000
                                              : now + static_cast<uint64_t>(timeoutSeconds) * 1000;
    int64_t id = nextId++;
    list->add(Vx::make<JsHttpPending>(id, runtime, callback, deadline));
    return id;
}

Ref<JsHttpPending> JsHttpRegistry::take(int64_t id) {
    Ref<PendingList>& list = pending();
    for (int32_t i = 0; i < list->getSize(); i++) {
        Ref<JsHttpPending> entry = list->get(i);
        if (entry->id != id) continue;
        // `entry` holds its own reference and outlives the removal; the loop is left right after,
        // so the shifted indexes do no harm.
        list->removeAt(i);
        if (entry->taken) return nullptr;
        entry->taken = true;
        return entry;
    }
    return nullptr;
}

void JsHttpRegistry::fire(const Ref<JsHttpPending>& entry, int32_t status, const Ref<String>& statusText,
                          const Ref<String>& body, const Ref<TextList>& headerNames, const Ref<TextList>& headerValues,
                          const Ref<String>& error, const Ref<String>& path, int64_t bytes) {
    VX_FRAME();
    if (!entry || !entry->hasCallback()) {
        VX_STR("[dovra.http] callback threw: the request has no runtime or callback")->println();
        return;
    }
    Vx::Js::JsHeap& heap = entry->runtime->heap();
    // Keeps both new objects rooted until the callback returns, since no script value refers to
    // them while they are being filled.
    Vx::Js::JsRootedValues held(heap);
    auto* result = heap.make<Vx::Js::JsObject>(heap.shapes());
    held.values.push_back(JsValue::fromObject(result));
    auto* headers = heap.make<Vx::Js::JsObject>(heap.shapes());
    held.values.push_back(JsValue::fromObject(headers));
    // Names and values are paired by index, so the shorter list sets the count. The sweep passes
    // null for both, which gives an empty headers object.
    int32_t count = headerNames && headerValues ? std::min(headerNames->getSize(), headerValues->getSize()) : 0;
    for (int32_t i = 0; i < count; i++)
        headers->set(headerNames->get(i), JsValue::fromString(orEmpty(headerValues->get(i))));
    result->set(VX_STR("status"), JsValue::fromInt(status));
    result->set(VX_STR("statusText"), JsValue::fromString(orEmpty(statusText)));
    result->set(VX_STR("body"), JsValue::fromString(orEmpty(body)));
    result->set(VX_STR("headers"), JsValue::fromObject(headers));
    result->set(VX_STR("path"), JsValue::fromString(orEmpty(path)));
    // Script numbers are doubles, which hold byte counts up to 2^53 exactly.
    result->set(VX_STR("bytes"), JsValue::fromNumber(static_cast<double>(bytes)));
    result->set(VX_STR("error"), JsValue::fromString(orEmpty(error)));
    try {
        entry->runtime->callFunction(entry->callback(), JsValue::fromUndefined(), {JsValue::fromObject(result)});
    } catch (Vx::RaisedBase& e) {
        // The runtime sees the error before it is reported. One that gets as far as the print ends
        // here, so sweep() goes on to the next expired entry.
        entry->runtime->passStop(e);
        Vx::Lang::LogLine::print(
            String::concat({VX_STR("[dovra.http] callback threw: ").get(), HostArgs::errorMessage(e).get()}));
    }
}

void JsHttpRegistry::sweep() {
    VX_FRAME();
    Ref<PendingList>& list = pending();
    if (list->isEmpty()) return;
    uint64_t now = nowMillis();
    // Ids first: a callback may register new requests, which wait for the next pass.
    std::vector<int64_t> expired;
    // Strictly later: an entry with deadline 5000 still waits at 5000 and expires at 5001, the
    // time nextDeadline() gives for it.
    for (int32_t i = 0; i < list->getSize(); i++)
        if (now > list->get(i)->deadline) expired.push_back(list->get(i)->id);
    for (int64_t id : expired) {
        // Null when the entry left the list during an earlier callback of this pass; that id is
        // skipped.
        Ref<JsHttpPending> entry = take(id);
        if (entry)
            fire(entry, 0, String::empty(), String::empty(), nullptr, nullptr, VX_STR("dovra.http: request timed out"),
                 String::empty(), 0);
    }
}

int64_t JsHttpRegistry::nextDeadline() {
    int64_t first = -1;
    const Ref<PendingList>& list = pending();
    for (int32_t i = 0; i < list->getSize(); i++) {
        // The sweep fires an entry once the clock has passed its deadline.
        auto due = static_cast<int64_t>(list->get(i)->deadline) + 1;
        // -1 can stand for "none yet" because a due time is at least 1, the value for a deadline
        // of 0.
        if (first < 0 || due < first) first = due;
    }
    return first;
}

// A result that arrives afterwards finds no entry in take() and is dropped.
void JsHttpRegistry::clear() { pending() = Vx::make<PendingList>(); }

int32_t JsHttpRegistry::inFlight() { return pending()->getSize(); }

int64_t JsHttpRegistry::registerForTest(int32_t timeoutSeconds) {
    // With no runtime there is no callback, so firing such an entry only prints the notice at the
    // top of fire().
    return registerRaw(nullptr, JsValue::fromUndefined(), timeoutSeconds);
}

int64_t JsHttpRegistry::registerExpiredForTest() { return registerForTest(-1); }

}  // namespace RiDir::Js
