// The About box's texts: the platform's display name, the version line and the credits.
#include <gtest/gtest.h>

#include <string>

#include "foundation/lang/Runtime.h"
#include "ide/settings/AboutView.h"

namespace {

using Vx::Lang::String;
using RiDir::AboutView;

TEST(AboutView, PlatformsShowTheirDisplayNamesAndUnknownOnesStayAsTheyAre) {
    // The last row is the fallback: macos-x64 has no display name, so the raw id comes back
    // unchanged.
    struct Case {
        const char *platform, *shown;
    } cases[] = {{"linux-x64", "Linux x86-64"}, {"macos-arm", "macOS (Apple silicon)"},
                 {"amigaos-sim", "AmigaOS (simulated)"}, {"aros-x64", "AROS x86-64"}, {"macos-x64", "macos-x64"}};
    for (const Case& c : cases)
        EXPECT_EQ(AboutView::platformName(String::fromUtf8(c.platform))->toStdString(), c.shown) << c.platform;
}

TEST(AboutView, TheVersionLineNamesThisBuildAndTheDesktopCreditsIncludeSdl) {
    std::string line = AboutView::versionLine()->toStdString();
    // Searching backwards from position 0 can only match at the very start, so a result of 0 means
    // "has this prefix".
    EXPECT_EQ(line.rfind("Version ", 0), 0u);
    // The platform is spelled out here, so this expectation holds only in a Linux x86-64 build.
    EXPECT_NE(line.find("  --  Linux x86-64 build"), std::string::npos) << line;
    auto credits = AboutView::libraries();
    ASSERT_EQ(credits->getSize(), 9);
    EXPECT_EQ(credits->get(4)->toStdString().rfind("SDL2 and SDL2_ttf", 0), 0u);
    // aros-x64 has an AROS display name and still does not count as Amiga family; null counts as
    // no member either.
    EXPECT_FALSE(AboutView::isAmigaFamily(String::fromUtf8("aros-x64")));
    EXPECT_TRUE(AboutView::isAmigaFamily(String::fromUtf8("morphos-ppc")));
    EXPECT_FALSE(AboutView::isAmigaFamily(nullptr));
}

}  // namespace
