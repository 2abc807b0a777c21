// The extension records' own rules: platform matching, the registry address of a resource and
// the page count of a version list.
#include <gtest/gtest.h>

#include "tests/support/net/HostileUrls.h"
#include "foundation/lang/Exception.h"
#include "ide/extensions/Extension.h"
#include "ide/extensions/ExtensionVersionPage.h"
#include "ide/extensions/registry/RegistryAddress.h"
#include "tests/ide/extensions/RegistryTestText.h"

namespace RegistryTest {
namespace {

using RiDir::Modules::Extensions::Extension;
using RiDir::Modules::Extensions::ExtensionResource;
using RiDir::Modules::Extensions::ExtensionVersionPage;
using RiDir::Modules::Extensions::RegistryAddress;

// An empty platform list means the extension runs everywhere. A null platform is treated
// differently by the two records: an Extension that lists platforms still accepts null, while an
// ExtensionResource bound to one refuses it. Names are compared whole and with case, so
// "MACOS-ARM" does not match "macos-arm".
TEST(ExtensionRecords, PlatformsMatchExactly) {
    auto any = Vx::make<Extension>();
    EXPECT_TRUE(any->availableOnPlatform(s("linux-x64")));
    EXPECT_TRUE(any->availableOnPlatform(nullptr));
    auto mac = Vx::make<Extension>();
    mac->platforms->add(s("macos-arm"));
    EXPECT_TRUE(mac->availableOnPlatform(s("macos-arm")));
    EXPECT_TRUE(mac->availableOnPlatform(nullptr));
    EXPECT_FALSE(mac->availableOnPlatform(s("macos-x64")));
    EXPECT_FALSE(mac->availableOnPlatform(s("MACOS-ARM")));

    auto everywhere = Vx::make<ExtensionResource>();
    EXPECT_TRUE(everywhere->appliesToPlatform(nullptr));
    EXPECT_TRUE(everywhere->appliesToPlatform(s("amigaos")));
    auto amiga = Vx::make<ExtensionResource>();
    amiga->platform = s("amigaos");
    EXPECT_FALSE(amiga->appliesToPlatform(nullptr));
    // A longer name that merely begins with the resource's platform is no match, so a prefix
    // comparison would fail here.
    EXPECT_FALSE(amiga->appliesToPlatform(s("amigaos4")));
    EXPECT_TRUE(amiga->appliesToPlatform(s("amigaos")));
}

TEST(ExtensionRecords, RegistryAddressEncodesEachSegment) {
    struct Case {
        const char* id;
        const char* version;
        const char* platform;
        const char* name;
        const char* path;
    } cases[] = {
        {"tool", "1.2", "amigaos", "bin.lha", "/extensions/tool/v/1.2/amigaos/r/bin.lha"},
        {"tool", "1.2", "", "bin.lha", "/extensions/tool/v/1.2//r/bin.lha"},
        // A separator, query or fragment in outside text stays inside its own segment.
        {"a/b", "1 0", "x?y", "n#m", "/extensions/a%2Fb/v/1%200/x%3Fy/r/n%23m"},
        {"t\xC3\xA4", "..x", "p", "%41", "/extensions/t%C3%A4/v/..x/p/r/%2541"},
    };
    // An empty platform keeps its place as an empty segment, "/1.2//r/", so the segments after it
    // do not shift. The text "%41" becomes "%2541": the percent sign is itself encoded, so the
    // name is not read back as "A".
    for (const Case& c : cases) {
        auto res = Vx::make<ExtensionResource>();
        res->platform = s(c.platform);
        res->name = s(c.name);
        EXPECT_EQ(res->registryUrl(s("https://r.example"), s(c.id), s(c.version))->toStdString(),
                  std::string("https://r.example") + c.path);
    }
    // Percent-encoding leaves dots as they are, so a whole segment of "." or ".." could still be
    // resolved as a path step; it must throw instead. "..x" in the table above is an ordinary name
    // and passes. Only the id is bad here.
    for (const char* bad : {"..", ".", "a\nb", "a\rb", "a\x7f"}) {
        auto res = Vx::make<ExtensionResource>();
        res->name = s("bin");
        EXPECT_THROW(res->registryUrl(s("https://r.example"), s(bad), s("1")), Vx::Raised<Vx::Lang::Exception>)
            << bad;
    }
}

TEST(ExtensionRecords, DownloadsNeedHttpsOrThisMachine) {
    for (const char* ok : {"https://r.example/x", "http://127.0.0.1:8080/x", "http://localhost/x",
                           "http://[::1]:90/x", "http://127.1.2.3/x", "http://[::ffff:127.0.0.1]:90/x", "http://[::1]/x"})
        EXPECT_NO_THROW(RegistryAddress::requireDownloadable(s(ok))) << ok;
    for (const char* bad : {"http://r.example/x", "http://127.0.0.1.evil.example/x", "http://localhost.evil/x",
                            "http://127.0.0.1@evil.example/x", "ftp://127.0.0.1/x", "/extensions/x", "",
                            "http://[::2]:90/x", "http://[::1]x/x", "http://[::ffff:10.0.0.1]/x", "http://[::1%25lo]/x",
                            "http://[::1]@evil.example/x"})
        EXPECT_THROW(RegistryAddress::requireDownloadable(s(bad)), Vx::Raised<Vx::Lang::Exception>) << bad;
    // Downloads must follow the same rule as sending a secret, so both are held to one shared
    // table.
    for (const VxTest::RuleCase& c : VxTest::secretRuleCases()) {
        bool allowed = true;
        try {
            RegistryAddress::requireDownloadable(s(c.url));
        } catch (Vx::Raised<Vx::Lang::Exception>&) {
            allowed = false;
        }
        EXPECT_EQ(allowed, c.mayCarrySecret) << c.url;
        // An allowed http address has to be on this machine, since https is the other way to be
        // allowed. The expectation is therefore false for an https address, whatever its host.
        EXPECT_EQ(RegistryAddress::isLoopback(s(c.url)), c.mayCarrySecret && c.url.rfind("http://", 0) == 0) << c.url;
    }
}

// The count rounds up: 41 items at 20 a page give 3 pages, 40 give 2. A size of zero or less gives
// 0 pages instead of a division by it. The last case guards the rounding: adding size to a total
// of 2147483647 in 32 bits would overflow.
TEST(ExtensionRecords, PageCountAndDefaults) {
    struct Case {
        int32_t size, total, pages;
    } cases[] = {{0, 50, 0}, {-1, 50, 0}, {20, 0, 0}, {20, 41, 3}, {20, 40, 2}, {1, 2147483647, 2147483647}};
    for (const Case& c : cases) {
        auto page = Vx::make<ExtensionVersionPage>();
        page->size = c.size;
        page->total = c.total;
        EXPECT_EQ(page->pageCount(), c.pages) << c.size << "/" << c.total;
    }
    auto page = Vx::make<ExtensionVersionPage>();
    EXPECT_EQ(page->page, 1);
    EXPECT_EQ(page->items->getSize(), 0);
    RiDir::Modules::Extensions::ExtensionMenuItem item(s("n"), s("c"));
    EXPECT_FALSE(item.interactive);
    EXPECT_FALSE(item.viewTemplate || item.menuFrom || item.script || item.newFile);
}

}  // namespace
}  // namespace RegistryTest
