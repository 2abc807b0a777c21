// Family names through fontconfig: a real match, a match in another letter case, and a family
// that fontconfig only substitutes.
#include <gtest/gtest.h>

#include "toolkit/host/HostFontLookup.h"

using Vx::Uix::HostFontLookup;

TEST(HostFontLookupTest, FindsInstalledFamiliesAndRefusesSubstitutes) {
    std::string substitute;
    const std::string path = HostFontLookup::findFamily("DejaVu Sans Mono", substitute);
    EXPECT_NE(path.find("DejaVuSansMono"), std::string::npos) << path;
    EXPECT_EQ(substitute, "");
    EXPECT_EQ(HostFontLookup::findFamily("dejavu SANS mono", substitute), path);
    EXPECT_EQ(HostFontLookup::fallbackPath(), path);

    // Characters that fontconfig's pattern syntax would read specially are just a name here.
    for (const char* missing : {"No Such Family Qzx", "DejaVu Sans Mono:bold", "DejaVu-Sans"}) {
        EXPECT_EQ(HostFontLookup::findFamily(missing, substitute), "") << missing;
        EXPECT_NE(substitute, "") << missing;
    }
    EXPECT_EQ(HostFontLookup::findFamily("", substitute), "");
}
