/*
 * Checks what an object gets by default and how long counted references keep one alive. Tracked
 * and Job write to a flag owned by the test when they are destroyed, so a lifetime test declares
 * the flag before its references and reads it as they are dropped. failureOf turns a raised
 * exception into its message and frame names, which lets failures be compared as plain values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/lang/Any.h"
#include "foundation/lang/Arc.h"
#include "foundation/lang/ClassRef.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/Function.h"
#include "foundation/lang/Runnable.h"
#include "foundation/lang/String.h"

using namespace Vx;
using namespace Vx::Lang;

namespace {

class Plain : public Object {
    VX_OBJECT(Plain, "Demo.Plain", Object)
public:
    explicit Plain(int v = 0) : value(v) {}
    int value;
};

// Sets a flag when it goes, so that tests see exactly when the last reference went.
class Tracked : public Object {
    VX_OBJECT(Tracked, "Demo.Tracked", Object)
public:
    explicit Tracked(bool& gone) : gone_(gone) {}
    ~Tracked() override { gone_ = true; }

private:
    bool& gone_;
};

class Job : public Object, public Runnable {
    VX_OBJECT(Job, "Demo.Job", Object)
    VX_IMPLEMENTS()
public:
    explicit Job(bool& gone) : gone_(gone) {}
    ~Job() override { gone_ = true; }
    void run() override { runs++; }
    int runs = 0;

private:
    bool& gone_;
};

// The message and the frames of what `body` raises.
template <class Body>
std::pair<std::string, std::vector<std::string>> failureOf(Body&& body) {
    try {
        body();
    } catch (Raised<Exception>& e) {
        // The frames are copied into standard strings here, so the result doesn't depend on the
        // exception once the handler ends.
        std::vector<std::string> frames;
        auto trace = e->getStackTrace();
        for (uint32_t i = 0; i < trace->length(); i++) frames.push_back(trace->get(i)->toStdString());
        return {e.message()->toStdString(), frames};
    }
    return {"(nothing raised)", {}};
}

}  // namespace

TEST(Object, DefaultsAreIdentity) {
    auto a = make<Plain>(1);
    auto b = make<Plain>(1);
    EXPECT_EQ(a->toString()->toStdString(), "Object");
    EXPECT_FALSE(a->equals(b.get()));
    EXPECT_TRUE(a->equals(a.get()));
    EXPECT_FALSE(a->equals(nullptr));
    // Both objects are alive at once, so their addresses differ, and the default hash is the low
    // 32 bits of the address.
    EXPECT_NE(a->hash(), b->hash());
    EXPECT_EQ(a->hash(), a->hash());
    EXPECT_EQ(a->hash(), static_cast<int32_t>(reinterpret_cast<uintptr_t>(a.get())));
    EXPECT_TRUE(a->isInstanceOf(Object::vxStaticClass()));
    EXPECT_TRUE(a->isInstanceOf(Any::vxStaticClass()));
    EXPECT_STREQ(a->classRecord().shortName(), "Plain");
}

TEST(Object, GetClassRefFailsForEveryValue) {
    const std::string reflection = "getClassRef() requires the binary to be compiled with -reflection";
    auto text = VX_STR("abc");
    std::vector<std::pair<std::string, std::pair<std::string, std::vector<std::string>>>> cases = {
        {"object", failureOf([] { make<Plain>()->getClassRef(); })},
        {"string", failureOf([&] { text->getClassRef(); })},
        {"exception", failureOf([] { make<Exception>("x")->getClassRef(); })},
    };
    for (auto& [what, failure] : cases) {
        EXPECT_EQ(failure.first, reflection) << what;
        EXPECT_EQ(failure.second, std::vector<std::string>{"getClassRefFromAny"}) << what;
    }
}

TEST(Object, ClosureKeepsItsCaptureAlive) {
    bool gone = false;
    Function<int(int)> addTo;
    {
        Ref<Tracked> captured = make<Tracked>(gone);
        // The count is read when the closure is called. By then the block has ended and the
        // capture is the one reference left, so addTo(10) gives 10 + 1 = 11.
        addTo = [captured](int x) { return x + captured->vxRefCount(); };
    }
    EXPECT_FALSE(gone);
    EXPECT_EQ(addTo(10), 11);
    Function<int(int)> copy = addTo;
    addTo = nullptr;
    EXPECT_FALSE(gone);
    copy = nullptr;
    EXPECT_TRUE(gone);

    auto failure = failureOf([&] { copy(1); });
    EXPECT_EQ(failure.first, "Null reference: function");
}

TEST(Object, InterfaceReferenceKeepsTheObjectAlive) {
    bool gone = false;
    Ref<Runnable> work;
    {
        auto job = make<Job>(gone);
        work = job;
    }
    EXPECT_FALSE(gone);
    work->run();
    // vxObject() leads from the interface back to the implementing object. The static_cast down to
    // Job holds because work was assigned from a Job.
    EXPECT_EQ(static_cast<Job*>(const_cast<Object*>(work->vxObject()))->runs, 1);
    work = nullptr;
    EXPECT_TRUE(gone);
}

TEST(Object, AllocationCountFollowsLiveObjects) {
    // The count is compared with one taken beforehand, since objects made earlier in the process
    // may still be alive.
    int64_t before = Diagnostics::Arc::getAllocationCount();
    {
        auto object = make<Plain>();
        EXPECT_EQ(Diagnostics::Arc::getAllocationCount(), before + 1);
    }
    EXPECT_EQ(Diagnostics::Arc::getAllocationCount(), before);
    EXPECT_EQ(Diagnostics::Arc::getLiveWrapperCount(), 0);
    EXPECT_EQ(Diagnostics::Arc::getResidentMemoryKb(), 0);
}
