#include <gtest/gtest.h>

#include "foundation/process/Environment.h"
#include "tests/foundation/process/ProcessTestSupport.h"

using namespace Vx;
using namespace Vx::Lang;
using ProcessTest::str;

TEST(Environment, SetGetUnset) {
    Ref<String> name = str("VX_ENV_TEST");
    Environment::unset(name);
    EXPECT_TRUE(Environment::get(name).isNull());
    EXPECT_FALSE(Environment::has(name));
    EXPECT_FALSE(Environment::unset(name));
    EXPECT_EQ(Environment::getOrDefault(name, str("fallback"))->toStdString(), "fallback");

    ASSERT_TRUE(Environment::set(name, str("one")));
    ASSERT_TRUE(Environment::set(name, str("two")));
    EXPECT_EQ(Environment::get(name)->toStdString(), "two");
    EXPECT_EQ(std::string(getenv("VX_ENV_TEST")), "two");

    ASSERT_TRUE(Environment::set(name, str("")));
    EXPECT_TRUE(Environment::has(name));
    EXPECT_EQ(Environment::get(name)->toStdString(), "");
    EXPECT_EQ(Environment::getOrDefault(name, str("fallback"))->toStdString(), "");

    EXPECT_TRUE(Environment::unset(name));
    EXPECT_FALSE(Environment::has(name));
    EXPECT_FALSE(Environment::set(str("BAD=NAME"), str("x")));
    EXPECT_FALSE(Environment::set(str(""), str("x")));
}

TEST(Environment, SnapshotHoldsTheCurrentEntries) {
    Environment::set(str("VX_ENV_SNAPSHOT"), str("a=b"));
    auto entries = Environment::snapshot();
    EXPECT_NE(std::find(entries.begin(), entries.end(), "VX_ENV_SNAPSHOT=a=b"), entries.end());
    Environment::unset(str("VX_ENV_SNAPSHOT"));
    entries = Environment::snapshot();
    for (const std::string& entry : entries) EXPECT_NE(entry.rfind("VX_ENV_SNAPSHOT=", 0), 0u);
}
