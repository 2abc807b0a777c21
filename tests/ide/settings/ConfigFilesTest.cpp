// The read-only configuration files: window sizes with their screen templates, fonts by role,
// and the extensions flags.
#include <gtest/gtest.h>

#include <string>

#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/json/JsonFileReading.h"
#include "ide/settings/ExtensionsConfig.h"
#include "ide/settings/FontConfig.h"
#include "ide/settings/WindowSizesConfig.h"
#include "tests/support/ScratchFolder.h"
#include "toolkit/graphics/Font.h"

namespace {

using Vx::Ref;
using Vx::Lang::String;
using RiDir::ExtensionsConfig;
using RiDir::FontConfig;
using RiDir::WindowSizesConfig;

Ref<String> s(const std::string& text) { return String::fromUtf8(text); }

// The path is relative, so the file lands below the current working folder. Tests call this more
// than once, so the folder may already exist when it is created.
void writeConfig(const std::string& name, const std::string& text) {
    Vx::IO::File::createDirectory(s("config"));
    Vx::IO::writeToFile(s(text), s("config/" + name));
}

// The three configuration classes keep what they have read in static members that outlive a test.
// Each test therefore starts by clearing them, or it would see values read from an earlier test's
// folder.
class ConfigFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ready());
        // A width of 0 matches no template, so a test that does not set a width starts from the
        // built-in sizes.
        WindowSizesConfig::screenWidth = 0;
        WindowSizesConfig::invalidate();
        FontConfig::loaded = false;
        FontConfig::root = nullptr;
        ExtensionsConfig::loaded = false;
        ExtensionsConfig::root = nullptr;
        // A damaged file is told of only once, so a notice remembered from an earlier test would
        // keep this test's notice from appearing.
        Vx::Json::JsonFileReading::forgetNotices();
    }
    // Sizes cached from this test's folder must not reach later tests in the same process.
    void TearDown() override {
        WindowSizesConfig::screenWidth = 0;
        WindowSizesConfig::invalidate();
    }
    VxTest::ScratchFolder scratch;
};

// The order of the cases matters. At widths 1000 and 0 neither template fits, so nothing is
// written and the default of 460 applies. At 1440 the 1024 template fits and the 1600 one does
// not, so window-sizes.json is seeded with 500. At 1600 the larger template would fit, but the
// seeded file is there by then and wins.
TEST_F(ConfigFolder, TheLargestTemplateNotWiderThanTheScreenSeedsTheSizes) {
    writeConfig("window-sizes-1024w.json", R"({"aboutWidth":500})");
    writeConfig("window-sizes-1600w.json", R"({"aboutWidth":700})");
    struct Case {
        int32_t screen;
        int32_t about;
        const char* description;
    } cases[] = {
        {1000, 460, "built-in defaults (no template matched this screen)"},
        {0, 460, "built-in defaults (no template matched this screen)"},
        {1440, 500, "window-sizes.json, seeded from window-sizes-1024w.json"},
        // The file seeded above stays, whatever the screen.
        {1600, 500, "window-sizes.json"},
    };
    for (const Case& c : cases) {
        // There is no invalidate() between the cases: setting a width has to be enough for the
        // next read to look at the files again.
        WindowSizesConfig::setScreenWidth(c.screen);
        EXPECT_EQ(WindowSizesConfig::bucketDescription()->toStdString(), c.description) << c.screen;
        EXPECT_EQ(WindowSizesConfig::current()->aboutWidth, c.about) << c.screen;
    }
}

TEST_F(ConfigFolder, AnEmptyTemplateSeedsNothing) {
    writeConfig("window-sizes-800w.json", "");
    WindowSizesConfig::setScreenWidth(800);
    // 300 is the built-in width, and the missing file below shows that the empty template was not
    // copied.
    EXPECT_EQ(WindowSizesConfig::current()->fileTreeSidebarWidth, 300);
    EXPECT_FALSE(Vx::IO::File(s("config/window-sizes.json")).exists());
}

// A width of 0 stands for "not a template". Leading zeros are read as decimal, so 0800 gives 800,
// while a letter among the digits, no digits at all or anything after the suffix gives 0.
TEST(WindowSizesNames, OnlyDigitsBetweenPrefixAndSuffixNameATemplate) {
    struct Case {
        const char* name;
        int32_t width;
    } cases[] = {
        {"window-sizes-1024w.json", 1024}, {"window-sizes-0800w.json", 800}, {"window-sizes-w.json", 0},
        {"window-sizes-10a4w.json", 0},    {"window-sizes-1024w.json.bak", 0}, {"window-sizes.json", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(WindowSizesConfig::bucketWidthOf(s(c.name)), c.width) << c.name;
    EXPECT_EQ(WindowSizesConfig::fileNameOf(s("Work:config/a.json"))->toStdString(), "a.json");
    // With no slash in the path, the name starts after the volume's colon.
    EXPECT_EQ(WindowSizesConfig::fileNameOf(s("Work:a.json"))->toStdString(), "a.json");
}

// Sizes are held between 80 and 4000, so 50 becomes 80 and 5000 becomes 4000. The clamp has to
// come before the value is narrowed to 32 bits. A text value leaves the default of 600 in place,
// 600.7 loses its fraction, and settingsHeight, which the file does not give, stays at its default
// of 440.
TEST_F(ConfigFolder, SizesAreClampedAndOnlyNumbersCount) {
    writeConfig("window-sizes.json",
                R"({"aboutWidth":50,"aboutHeight":5000,"settingsWidth":"wide","extensionsWidth":600.7,)"
                R"("extensionsHeight":4294967396,"chatSidebarWidth":-4294966896})");
    auto sizes = WindowSizesConfig::current();
    EXPECT_EQ(sizes->aboutWidth, 80);
    EXPECT_EQ(sizes->aboutHeight, 4000);
    EXPECT_EQ(sizes->extensionsHeight, 4000);  // 2^32 + 100 does not wrap to 100
    EXPECT_EQ(sizes->chatSidebarWidth, 80);    // nor -2^32 + 400 to 400
    EXPECT_EQ(sizes->settingsWidth, 600);
    EXPECT_EQ(sizes->extensionsWidth, 600);
    EXPECT_EQ(sizes->settingsHeight, 440);
}

// load() returns an object apart from the cached one, so setting 444 on it does not show in
// current(). Saving does not refresh the cache either: 300 is still returned until invalidate()
// forces a new read.
TEST_F(ConfigFolder, TheCacheHoldsUntilInvalidated) {
    auto fresh = WindowSizesConfig::load();
    fresh->chatSidebarWidth = 444;
    EXPECT_EQ(WindowSizesConfig::current()->chatSidebarWidth, 300);
    WindowSizesConfig::save(fresh);
    EXPECT_EQ(WindowSizesConfig::current()->chatSidebarWidth, 300);
    WindowSizesConfig::invalidate();
    EXPECT_EQ(WindowSizesConfig::current()->chatSidebarWidth, 444);
}

// Name and size are judged separately, so a bad one falls back alone. Sizes 0 and 300 are refused;
// 300 does not fit in eight bits and would otherwise wrap to 44. 12.9 is cut to 12, an empty name
// is ignored, and role "g" is a number rather than an object, so both of its fallbacks apply.
TEST_F(ConfigFolder, ARoleEntryOverridesOnlyWhatItGivesValidly) {
    using Vx::Uix::Font;
    writeConfig("fonts.json", R"({
        "a": {"size": 11}, "b": {"name": "DejaVu Serif"}, "c": {"size": 0}, "d": {"size": 300},
        "e": {"size": 12.9}, "f": {"name": ""}, "g": 7, "markdown": {"h1": {"size": 20}}})");
    struct Case {
        const char* role;
        const char* name;
        uint8_t size;
    } cases[] = {
        {"a", "DejaVu Sans Mono", 11}, {"b", "DejaVu Serif", 9}, {"c", "DejaVu Sans Mono", 9},
        {"d", "DejaVu Sans Mono", 9},  {"e", "DejaVu Sans Mono", 12}, {"f", "DejaVu Sans Mono", 9},
        {"g", "DejaVu Sans Mono", 9},  {"missing", "DejaVu Sans Mono", 9},
    };
    for (const Case& c : cases) {
        auto font = FontConfig::get(s(c.role), s("DejaVu Sans Mono"), 9);
        // Compares pointers, which works because loadFont is expected to return the same object
        // for the same name and size.
        EXPECT_EQ(font.get(), Font::loadFont(s(c.name), c.size).get()) << c.role;
    }
    // The nested entry gives only a size, so 20 replaces the fallback 26 and the name stays; h2
    // has no entry and keeps its 22.
    EXPECT_EQ(FontConfig::getNested(s("markdown"), s("h1"), s("DejaVu Sans"), 26).get(),
              Font::loadFont(s("DejaVu Sans"), 20).get());
    EXPECT_EQ(FontConfig::getNested(s("markdown"), s("h2"), s("DejaVu Sans"), 22).get(),
              Font::loadFont(s("DejaVu Sans"), 22).get());
}

TEST_F(ConfigFolder, TheFontFileIsReadOnceAndAParseFailureIsReportedOnce) {
    writeConfig("fonts.json", "[1]");
    testing::internal::CaptureStdout();
    FontConfig::get(s("default"), s("DejaVu Sans Mono"), 8);
    FontConfig::get(s("sidebar"), s("DejaVu Sans Mono"), 6);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[config] config/fonts.json holds a list where an object belongs, so the defaults are used for all of it.\n");

    // The file is valid by now, but the failed read also counts as loaded, so the fallback size 8
    // is still used and not 14.
    writeConfig("fonts.json", R"({"default": {"size": 14}})");
    EXPECT_EQ(FontConfig::get(s("default"), s("DejaVu Sans Mono"), 8).get(),
              Vx::Uix::Font::loadFont(s("DejaVu Sans Mono"), 8).get());
    EXPECT_EQ(FontConfig::systemMonoName()->toStdString(), "DejaVu Sans Mono");
    EXPECT_EQ(FontConfig::systemMonoSize(), 12);
}

// Only a real JSON false switches the catalog off; the text "false" and the number 0 leave it on.
// The base address loses its outer spaces and then its trailing slashes, and if nothing is left,
// as with " / ", it is null.
TEST_F(ConfigFolder, TheLocalCatalogIsOffOnlyForTheJsonValueFalse) {
    struct Case {
        const char* json;  // null: no file
        bool useLocal;
        const char* base;  // null: no base
    } cases[] = {
        {nullptr, true, nullptr},
        {R"({"useLocalCatalog":false})", false, nullptr},
        {R"({"useLocalCatalog":"false"})", true, nullptr},
        {R"({"useLocalCatalog":0,"repoBaseUrl":"  https://r.example/api//  "})", true, "https://r.example/api"},
        {R"({"repoBaseUrl":" / "})", true, nullptr},
        {"{broken", true, nullptr},
    };
    for (const Case& c : cases) {
        // Clears away the previous case's file, which the case without a file depends on;
        // resetting the flag below then forces a new read.
        Vx::IO::File(s("config")).deleteRecursive();
        if (c.json) writeConfig("extensions.json", c.json);
        ExtensionsConfig::loaded = false;
        // The capture spans both getters, because the notice is printed by whichever of them reads
        // the file first.
        testing::internal::CaptureStdout();
        EXPECT_EQ(ExtensionsConfig::useLocalCatalog(), c.useLocal) << (c.json ? c.json : "none");
        auto base = ExtensionsConfig::getRepoBaseUrl();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(base ? base->toStdString() : std::string("null"), c.base ? c.base : "null");
        // Only the "{broken" case has a b as its second character, so it alone must print the
        // notice.
        EXPECT_EQ(out.find("config/extensions.json is not valid JSON") != std::string::npos,
                  c.json && c.json[0] == '{' && c.json[1] == 'b');
    }
}

}  // namespace
