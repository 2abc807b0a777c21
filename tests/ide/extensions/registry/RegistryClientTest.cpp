// The registry client against a fake registry: the paths it asks for, what it reads from the
// replies and the failures it reports.
#include <gtest/gtest.h>

#include "foundation/lang/Exception.h"
#include "ide/extensions/registry/RegistryClient.h"
#include "tests/ide/extensions/RegistryTestText.h"
#include "tests/support/registry/FakeRegistry.h"

namespace RegistryTest {
namespace {

using RiDir::Modules::Extensions::RegistryClient;
using VxTest::FakeRegistry;

// GoogleTest builds a new fixture for each test, so the registry's replies and recorded requests
// start afresh. Tests first register replies, then call the client, and last look at what was
// requested.
class RegistryClientTest : public testing::Test {
protected:
    Vx::Ref<RegistryClient> client() {
        auto c = Vx::make<RegistryClient>();
        c->baseUrl = s(registry.baseUrl());
        return c;
    }
    // Gives the message of the exception raised by the call. The fixed text at the end makes a
    // call that wrongly succeeds fail the comparison, with no separate check. Exceptions of other
    // types pass through to GoogleTest.
    std::string failure(const std::function<void()>& run) {
        try {
            run();
        } catch (Vx::Raised<Vx::Lang::Exception>& e) {
            return e.message()->toStdString();
        }
        return "(no failure)";
    }
    FakeRegistry registry;
};

TEST_F(RegistryClientTest, ListsAndReadsEntries) {
    // Four elements give two entries. A record without an id falls back to its localName, but an
    // id that is present and empty does not, so "skipped" is left out, as is the bare number.
    registry.listing(R"([{"id":"demo","name":"Demo","description":"D","latestVersion":"1.1"},
                         {"localName":"other"},{"id":"","localName":"skipped"},7])");
    auto c = client();
    auto list = c->listExtensions();
    ASSERT_EQ(list->getSize(), 2);
    EXPECT_EQ(list->get(0)->localName->toStdString(), "demo");
    EXPECT_EQ(list->get(0)->version->toStdString(), "1.1");
    EXPECT_EQ(list->get(0)->registryBaseUrl->toStdString(), registry.baseUrl());
    EXPECT_EQ(list->get(1)->localName->toStdString(), "other");
    EXPECT_EQ(list->get(1)->version->toStdString(), "");
    // No account token and no Accept header: the listing is public.
    std::string request = registry.requests().at(0);
    EXPECT_EQ(VxTest::requestHeader(request, "Authorization"), "");
    EXPECT_EQ(VxTest::requestHeader(request, "Accept"), "");
    EXPECT_EQ(VxTest::requestHeader(request, "User-Agent"), "Velin-WebClient/1.0");
}

TEST_F(RegistryClientTest, RepliesAreRefusedPastTheirKindsBoundAndEntriesMustNameTheIdAskedFor) {
    auto c = client();
    // An entry naming another extension would install into that one's folder.
    registry.entry("demo", R"({"id":"victim","latestVersion":"1.0"})");
    // This version would be served if asked for, so the zero count below shows that the id was
    // compared before the second request, not that the request failed.
    registry.version("victim", "1.0", R"({"version":"1.0"})");
    EXPECT_EQ(failure([&] { c->getVersion(s("demo"), nullptr); }),
              "the registry's entry for 'demo' names another extension: 'victim'");
    EXPECT_EQ(registry.count("/extensions/victim/v/1.0"), 0);
    std::string padded = R"({"id":"demo","latestVersion":"1.0"})";
    // Spaces after the object keep the JSON valid, so the size is the one reason for refusal.
    registry.entry("demo", padded + std::string(RegistryClient::maxEntryBytes, ' '));
    EXPECT_EQ(failure([&] { c->getExtension(s("demo")); }), "Response body larger than 1048576 bytes");
    // Filled up to exactly maxEntryBytes, the same entry is accepted: the bound itself is still
    // allowed.
    registry.entry("demo", padded + std::string(RegistryClient::maxEntryBytes - padded.size(), ' '));
    EXPECT_EQ(c->getExtension(s("demo"))->localName->toStdString(), "demo");
    // The two brackets push the body two bytes past maxListingBytes. The listing has its own
    // bound, larger than that of an entry.
    registry.listing("[" + std::string(RegistryClient::maxListingBytes, ' ') + "]");
    EXPECT_EQ(failure([&] { c->listExtensions(); }), "Response body larger than 16777216 bytes");
}

TEST_F(RegistryClientTest, VersionPagesStartAtOne) {
    registry.reply("/extensions/demo/v?page=1", 200,
                   R"({"page":1,"size":20,"total":41,"items":[{"version":"1.0","releaseDate":"2024-01-02",
                       "approved":true,"platforms":["amigaos",""]},{"releaseDate":"x"},{"version":"0.9","approved":"yes"}]})");
    registry.reply("/extensions/demo/v?page=3", 200, "{}");
    auto c = client();
    // Page numbers below one are raised to one before the address is built, which is why the
    // recorded targets show "page=1" twice.
    for (int page : {0, -3}) {
        auto result = c->listVersions(s("demo"), page);
        EXPECT_EQ(result->pageCount(), 3);
        // Of the three items, the one without a version is dropped. In those kept, an empty
        // platform name is left out, and "approved" counts only as a JSON true, so the string
        // "yes" reads as false.
        ASSERT_EQ(result->items->getSize(), 2);
        EXPECT_TRUE(result->items->get(0)->approved);
        EXPECT_EQ(texts(result->items->get(0)->platforms), (std::vector<std::string>{"amigaos"}));
        EXPECT_FALSE(result->items->get(1)->approved);
    }
    EXPECT_EQ(c->listVersions(s("demo"), 3)->items->getSize(), 0);
    EXPECT_EQ(registry.targets(), (std::vector<std::string>{"/extensions/demo/v?page=1", "/extensions/demo/v?page=1",
                                                            "/extensions/demo/v?page=3"}));
    // One web client for every request of the instance, with its receive time limit.
    EXPECT_EQ(c->client()->timeoutSeconds, 60);
}

TEST_F(RegistryClientTest, GetVersionFetchesTheLatestByTheEntrysId) {
    registry.entry("demo", R"({"id":"demo","name":"Demo","latestVersion":"2.0"})");
    registry.version("demo", "2.0", R"({"version":"2.0","permissions":["internet"],
        "resources":[{"source":"registry","name":"demo.zip","format":"zip","size":12}],"path":["bin"]})");
    auto c = client();
    // Empty and null both mean the latest version. The casts give the two elements one type, which
    // the braced list needs.
    for (const char* asked : {static_cast<const char*>(""), static_cast<const char*>(nullptr)}) {
        auto ext = c->getVersion(s("demo"), asked ? s(asked) : nullptr);
        EXPECT_EQ(ext->version->toStdString(), "2.0");
        EXPECT_EQ(texts(ext->permissions), (std::vector<std::string>{"internet"}));
        EXPECT_EQ(texts(ext->path), (std::vector<std::string>{"bin"}));
        ASSERT_EQ(ext->resources->getSize(), 1);
        EXPECT_EQ(ext->resources->get(0)->size, 12);
        // The version reply has no name, so this one comes from the entry fetched first; the
        // returned record joins both replies.
        EXPECT_EQ(ext->name->toStdString(), "Demo");
    }
    // Target 0 is the entry and target 1 the version, whose number was taken from the entry's
    // latestVersion.
    EXPECT_EQ(registry.targets().at(1), "/extensions/demo/v/2.0");
}

TEST_F(RegistryClientTest, FailuresNameWhatFailed) {
    registry.reply("/extensions/gone", 404, "{}");
    registry.entry("empty", "[]");
    registry.entry("unversioned", R"({"id":"unversioned"})");
    registry.entry("demo", R"({"id":"demo","latestVersion":"1"})");
    registry.version("demo", "1", "[1]");
    // The platform is empty in the download below, hence the double slash in the address.
    registry.reply("/extensions/demo/v/1//r/bin.lha", 500, "boom");
    auto c = client();
    EXPECT_EQ(failure([&] { c->getExtension(s("gone")); }), "extension gone failed: HTTP 404 Not Found");
    // This reply arrives with status 200 but is an array, so it is reported as a missing extension
    // and not as an HTTP failure.
    EXPECT_EQ(failure([&] { c->getExtension(s("empty")); }), "no extension 'empty' in the registry");
    EXPECT_EQ(failure([&] { c->getVersion(s("unversioned"), nullptr); }), "'unversioned' has no published version");
    EXPECT_EQ(failure([&] { c->getVersion(s("demo"), nullptr); }), "could not parse version 1 of demo");
    EXPECT_EQ(failure([&] { c->downloadResource(s("demo"), s("1"), s(""), s("bin.lha")); }),
              "download bin.lha failed: HTTP 500 Internal Server Error");
    EXPECT_EQ(failure([&] { c->listVersions(s("bad\nid"), 1); }),
              "registry address: a control character cannot be part of an address");
    // The unversioned entry costs one request: no version request follows it.
    EXPECT_EQ(registry.count("/extensions/unversioned"), 1);
    // The refused id never reached the registry.
    EXPECT_EQ(registry.targets().size(), 6u);
    // This client points away from the fake registry, to a port where no server is expected. The
    // wording of a connection failure can vary, so the test asks only that there is one.
    auto dead = Vx::make<RegistryClient>();
    dead->baseUrl = s("http://127.0.0.1:1");
    EXPECT_NE(failure([&] { dead->listExtensions(); }), "(no failure)");
}

TEST_F(RegistryClientTest, OutsideTextStaysInItsSegment) {
    // The slashes are sent as %2F, so "../admin" cannot climb out of the id's segment. The reply
    // has to carry the id in its plain form, because it is compared with the id asked for.
    registry.reply("/extensions/a%20b%2F..%2Fadmin", 200, R"({"id":"a b/../admin"})");
    registry.version("a%20b%2F..%2Fadmin", "1%3Fx", R"({"version":"1?x"})");
    registry.resource("t", "1", "linux-x64", "bin.zip", "PK-bytes");
    auto c = client();
    // The version is given, so the entry needs no latestVersion. Its "?" goes out as %3F and does
    // not start a query.
    auto ext = c->getVersion(s("a b/../admin"), s("1?x"));
    EXPECT_EQ(ext->version->toStdString(), "1?x");
    auto bytes = c->downloadResource(s("t"), s("1"), s("linux-x64"), s("bin.zip"));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->data()), bytes->length()), "PK-bytes");
    EXPECT_EQ(registry.targets().back(), "/extensions/t/v/1/linux-x64/r/bin.zip");
}

TEST_F(RegistryClientTest, DownloadsRefusePlainHttpToOtherHosts) {
    auto c = Vx::make<RegistryClient>();
    c->baseUrl = s("http://registry.example");
    // The message shows the complete resource address, so the check is made on the finished
    // address and not on the base alone.
    EXPECT_EQ(failure([&] { c->downloadResource(s("t"), s("1"), s(""), s("x")); }),
              "downloads must use https: http://registry.example/extensions/t/v/1//r/x");
    // An address the client cannot read is not shown (it may hold credentials); what is wrong is.
    c->baseUrl = s("https://u:pw@registry.example");
    EXPECT_EQ(failure([&] { c->downloadResource(s("t"), s("1"), s(""), s("x")); }),
              "download refused: the address holds credentials (a name or password before an \"@\"), which are never sent");
}

}  // namespace
}  // namespace RegistryTest
