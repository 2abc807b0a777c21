#include "ide/js/JsHttpRegistry.h"

#include "foundation/collections/List.h"
#include "foundation/lang/Date.h"
#include "foundation/lang/Exception.h"

namespace RiDir::Js {

using Vx::Ref;
using Vx::Lang::String;

namespace {

// Requests are added, completed and swept on the main thread only, so the table needs no lock.
class Pending : public Vx::Lang::Object {
    VX_OBJECT(Pending, "RiDir.Js.JsHttpRegistry.Pending", Vx::Lang::Object)
public:
    Pending(int64_t id, int64_t deadline, JsHttpRegistry::Failure onFailure)
        : id(id), deadline(deadline), onFailure(std::move(onFailure)) {}
    int64_t id;
    int64_t deadline;
    JsHttpRegistry::Failure onFailure;
};

using PendingList = Vx::Collections::List<Ref<Pending>>;

Ref<PendingList>& pending() {
    static Ref<PendingList> list = Vx::make<PendingList>();
    return list;
}

int64_t nextId = 1;

}  // namespace

int64_t JsHttpRegistry::add(int64_t deadlineMillis, Failure onFailure) {
    int64_t id = nextId++;
    pending()->add(Vx::make<Pending>(id, deadlineMillis, std::move(onFailure)));
    return id;
}

bool JsHttpRegistry::complete(int64_t id) {
    Ref<PendingList>& list = pending();
    for (int32_t i = 0; i < list->getSize(); i++) {
        if (list->get(i)->id != id) continue;
        list->removeAt(i);
        return true;
    }
    return false;
}

void JsHttpRegistry::sweep() {
    VX_FRAME();
    Ref<PendingList>& list = pending();
    if (list->isEmpty()) return;
    int64_t now = static_cast<int64_t>(Vx::Lang::Date::getMillis());
    // Expired requests leave the table before their failures run, so a failure handler that
    // adds or completes requests sees a consistent table.
    auto expired = Vx::make<PendingList>();
    for (int32_t i = 0; i < list->getSize();) {
        if (list->get(i)->deadline <= now) {
            expired->add(list->get(i));
            list->removeAt(i);
        } else {
            i++;
        }
    }
    for (int32_t i = 0; i < expired->getSize(); i++)
        if (expired->get(i)->onFailure) expired->get(i)->onFailure(VX_STR("dovra.http: request timed out"));
}

int64_t JsHttpRegistry::nextDeadline() {
    int64_t first = -1;
    const Ref<PendingList>& list = pending();
    for (int32_t i = 0; i < list->getSize(); i++)
        if (first < 0 || list->get(i)->deadline < first) first = list->get(i)->deadline;
    return first;
}

void JsHttpRegistry::clear() { pending() = Vx::make<PendingList>(); }

int32_t JsHttpRegistry::pendingCount() { return pending()->getSize(); }

}  // namespace RiDir::Js
