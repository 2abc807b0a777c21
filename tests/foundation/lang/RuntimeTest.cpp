/*
 * Checks the property bag of Runtime and the table of package versions. The static calls work on
 * one instance shared by the whole process, while an instance made by a test has a bag of its own.
 * The package map is shared too, and callers receive the map itself, so a test that adds an entry
 * to either has to remove it again, or the size checks in other tests could fail.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/lang/BuildInfo.h"
#include "foundation/lang/KeyNotFoundException.h"
#include "foundation/lang/Runtime.h"

using namespace Vx;
using namespace Vx::Lang;

TEST(RuntimeProperties, BagSetsReplacesAndRemoves) {
    auto key = VX_STR("runtime.test.key");
    EXPECT_FALSE(Runtime::has(key));
    try {
        Runtime::get(key);
        FAIL() << "a missing key must raise";
    } catch (Raised<KeyNotFoundException>& e) {
        EXPECT_EQ(e->message->toStdString(), "Key not found: runtime.test.key");
        EXPECT_GE(e->frameCount(), 1);
    }

    Runtime::set(key, VX_STR("first"));
    // An equal key in a different string object replaces the first value, since keys match by
    // content.
    Runtime::set(String::fromUtf8("runtime.test.key"), VX_STR("second"));
    EXPECT_TRUE(Runtime::has(key));
    EXPECT_EQ(Runtime::get(key)->toStdString(), "second");
    // A size of 1 shows that the second set replaced the entry. It also relies on nothing else in
    // the process having left a property in the shared bag.
    EXPECT_EQ(Runtime::instance()->getProperties()->getSize(), 1);
    EXPECT_EQ(Runtime::instance()->getProperties()->get(key)->toStdString(), "second");

    EXPECT_TRUE(Runtime::remove(key));
    // Removing an absent key returns false instead of raising, unlike get.
    EXPECT_FALSE(Runtime::remove(key));
    EXPECT_FALSE(Runtime::has(key));
    EXPECT_THROW(Runtime::set(nullptr, VX_STR("x")), Raised<Exception>);
}

TEST(RuntimeProperties, InstancesHaveBagsOfTheirOwn) {
    auto runtime = make<Runtime>();
    runtime->setProperty(VX_STR("ssl.initialised"), VX_STR("true"));
    EXPECT_TRUE(runtime->hasProperty(VX_STR("ssl.initialised")));
    EXPECT_FALSE(Runtime::has(VX_STR("ssl.initialised")));
    EXPECT_EQ(runtime->getProperties(), runtime->getProperties());
    EXPECT_NE(runtime->getProperties(), Runtime::instance()->getProperties());
    EXPECT_EQ(Runtime::instance(), Runtime::instance());
}

TEST(RuntimePackages, TableOfTheIdeInItsOrder) {
    auto packages = Runtime::getPackages();
    EXPECT_EQ(packages, Runtime::getPackages());

    // The keys come out in the hash map's order, so compare with a map filled the same way.
    auto expected = make<Runtime::StringMap>();
    const std::vector<std::pair<const char*, const char*>> table = {
        {"vx-ide", "0.1.0"},        {"vx-imaging", "1.0.0"},   {"vx-imaging-png", "1.0.0"},
        {"vx-js", "1.0.0"},         {"vx-json", "1.0.0"},      {"vx-lang-core", "0.11.0"},
        {"vx-net", "0.10.1"},       {"vx-script", "0.1.0"},    {"vx-ssl", "0.10.1"},
        {"vx-uix", "0.10.0"},       {"vx-web-client", "0.10.0"}, {"vx-xml", "0.1.0"},
        {"chatgpt", "0.1.0"},       {"extensions", "0.1.0"},   {"markdown", "0.1.0"},
    };
    for (auto& [id, version] : table) expected->set(String::fromUtf8(id), String::fromUtf8(version));
    auto keys = packages->keys();
    auto expectedKeys = expected->keys();
    // Stops the test on a mismatch, because the loop uses the same index in both key lists.
    ASSERT_EQ(keys->getSize(), static_cast<int32_t>(table.size()));
    for (int32_t i = 0; i < keys->getSize(); i++) {
        EXPECT_EQ(keys->get(i)->toStdString(), expectedKeys->get(i)->toStdString());
        EXPECT_EQ(packages->get(keys->get(i))->toStdString(), expected->get(keys->get(i))->toStdString());
    }

    auto filled = make<Runtime::StringMap>();
    // Fills a map supplied by the caller, apart from the shared one. The 15 matches the rows of
    // the table above.
    BuildInfo::populatePackages(filled);
    EXPECT_EQ(filled->getSize(), 15);
}

TEST(RuntimePackages, VersionLookupNeverRaises) {
    struct Case {
        const char* id;
        const char* version;  // null: no such package
    };
    const std::vector<Case> cases = {
        {"vx-ide", "0.1.0"}, {"vx-lang-core", "0.11.0"}, {"vx-ssl", "0.10.1"},
        {"markdown", "0.1.0"}, {"extshelf", nullptr},   {"", nullptr}, {"VX-IDE", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // An unknown id gives a null reference, not an exception. The upper-case id has no match
        // because the lookup is case-sensitive.
        auto version = Runtime::getPackageVersion(String::fromUtf8(c.id));
        if (!c.version) {
            EXPECT_FALSE(version);
            continue;
        }
        ASSERT_TRUE(version);
        EXPECT_EQ(version->toStdString(), c.version);
    }
}

TEST(RuntimePackages, ChangesToTheMapAreSeenByLaterCallers) {
    auto packages = Runtime::getPackages();
    // The write goes into the map that getPackageVersion reads. Removing the entry afterwards
    // matters because the table test expects exactly its own rows, whatever order the tests run
    // in.
    packages->set(VX_STR("runtime-test-package"), VX_STR("9.9.9"));
    EXPECT_EQ(Runtime::getPackageVersion(VX_STR("runtime-test-package"))->toStdString(), "9.9.9");
    EXPECT_TRUE(packages->remove(VX_STR("runtime-test-package")));
    EXPECT_FALSE(Runtime::getPackageVersion(VX_STR("runtime-test-package")));
}

TEST(RuntimePlatform, NamesThisBuild) {
    // The expected name is fixed, so this holds only for a 64-bit x86 Linux build.
    EXPECT_EQ(Runtime::getPlatform()->toStdString(), "linux-x64");
}
