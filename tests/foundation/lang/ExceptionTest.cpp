#include <gtest/gtest.h>

#include "foundation/lang/Exception.h"
#include "foundation/lang/IndexOutOfBoundsException.h"
#include "foundation/lang/KeyNotFoundException.h"

using namespace Vx;
using namespace Vx::Lang;

namespace {

class Thrower : public Object {
    VX_OBJECT(Thrower, "Demo.Thrower", Object)
public:
    static void raise() {
        VX_FRAME();
        VX_FAIL("boom");
    }
    static void passOn() {
        VX_FRAME();
        raise();
    }
};

}  // namespace

TEST(Exception, RaiseAndPassOnRecordOneFrameEach) {
    try {
        Thrower::passOn();
        FAIL();
    } catch (Raised<Exception>& e) {
        auto trace = e->getStackTrace();
        ASSERT_EQ(trace->length(), 2u);
        EXPECT_EQ(trace->get(0)->toStdString().rfind("Exception thrown in class Demo.Thrower on line ", 0), 0u);
        EXPECT_EQ(trace->get(1)->toStdString().rfind("... in class Demo.Thrower on line ", 0), 0u);
        EXPECT_EQ(e.message()->toStdString(), "boom");
    }
}

TEST(Exception, CatchByClass) {
    try {
        VX_RAISE(make<KeyNotFoundException>(VX_STR("abc")));
    } catch (Raised<KeyNotFoundException>& e) {
        EXPECT_EQ(e->message->toStdString(), "Key not found: abc");
        EXPECT_EQ(e->key->toStdString(), "abc");
    }
    try {
        Ref<Exception> ex = make<IndexOutOfBoundsException>(-1, 4000000000u);
        VX_RAISE(ex);
    } catch (Raised<Exception>& e) {
        EXPECT_EQ(e->message->toStdString(), "Index out of bounds -1 for length 4000000000");
        EXPECT_TRUE(e->isInstanceOf(IndexOutOfBoundsException::vxStaticClass()));
    }
}
