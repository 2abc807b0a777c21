// Fonts: the shared table, fontconfig lookup with its fallback, metrics and measurement.
#include <gtest/gtest.h>

#include <string>

#include "toolkit/graphics/Font.h"
#include "toolkit/host/HostFontLookup.h"

using namespace Vx::Uix;
using Vx::Ref;
using Vx::Lang::String;

namespace {

// Only output written during the load is captured, and log is overwritten on each call. GoogleTest
// allows one stderr capture at a time, so the start and the fetch must stay paired.
Ref<Font> loadCapturing(const char* name, uint8_t size, std::string& log) {
    ::testing::internal::CaptureStderr();
    Ref<Font> font = Font::loadFont(String::fromUtf8(name), size);
    log = ::testing::internal::GetCapturedStderr();
    return font;
}

}  // namespace

TEST(FontTest, LoadFontSharesOneFontPerNameAndSize) {
    std::string log;
    // This has to be the first load of this name and size in the process, since a font found in
    // the table logs nothing, as the second call shows.
    Ref<Font> a = loadCapturing("DejaVu Sans Mono", 11, log);
    EXPECT_NE(log.find("font 'DejaVu Sans Mono' size 11 -> "), std::string::npos) << log;
    Ref<Font> again = loadCapturing("DejaVu Sans Mono", 11, log);
    EXPECT_EQ(a, again);
    EXPECT_EQ(log, "");
    // The size is part of the key, so 12 gives a different font from 11.
    EXPECT_NE(Font::loadFont(VX_STR("DejaVu Sans Mono"), 12), a);

    // Another letter case is another key, but the same family: no substitution warning.
    Ref<Font> lower = loadCapturing("dejavu sans mono", 11, log);
    EXPECT_NE(lower, a);
    EXPECT_EQ(log.find("not installed"), std::string::npos) << log;
    ASSERT_NE(lower->getHandle(), nullptr);
    // Two table entries, but equal widths: both names lead to the same face.
    EXPECT_EQ(lower->calculateStringWidth(VX_STR("abc")), a->calculateStringWidth(VX_STR("abc")));
    // Keys are the name as given, a colon and the size.
    EXPECT_TRUE(Font::fonts().containsKey(VX_STR("DejaVu Sans Mono:11")));
}

TEST(FontTest, AMissingFamilyWarnsAndOpensTheFallback) {
    std::string log;
    Ref<Font> font = loadCapturing("No Such Family Qzx", 14, log);
    // The expected text stops at the opening quote, because the family that fontconfig substitutes
    // depends on the fonts installed on the machine.
    EXPECT_NE(log.find("[vx-ui/linux-x64] font 'No Such Family Qzx' is not installed; "
                       "fontconfig substituted '"),
              std::string::npos)
        << log;
    ASSERT_NE(font->getHandle(), nullptr);
    // The fallback is loaded at the same size, 14; otherwise the line skip and widths could differ
    // even for the same face.
    Ref<Font> fallback = Font::loadFont(String::fromUtf8(HostFontLookup::fallbackFamily), 14);
    EXPECT_EQ(font->getLineSkip(), fallback->getLineSkip());
    EXPECT_EQ(font->calculateStringWidth(VX_STR("mmm")), fallback->calculateStringWidth(VX_STR("mmm")));
}

TEST(FontTest, EmptyNameAndSizeZeroOpenTheFallbackAt13) {
    // Built directly and not through loadFont, so the shared table plays no part. The size 0 has
    // to act as 13 for the three comparisons to hold.
    Ref<Font> font = Vx::make<Font>(VX_STR(""), 0);
    ASSERT_NE(font->getHandle(), nullptr);
    Ref<Font> byPath = Vx::make<Font>(String::fromUtf8(HostFontLookup::fallbackPath()), 13);
    EXPECT_EQ(font->getHeight(), byPath->getHeight());
    EXPECT_EQ(font->getLineSkip(), byPath->getLineSkip());
    EXPECT_EQ(font->getSize(), byPath->getSize());
}

TEST(FontTest, AFileThatDoesNotExistLogsAndMeasuresNothing) {
    std::string log;
    // A path is opened as a file as it stands: the message shows the same string as the file and
    // as the requested name.
    Ref<Font> font = loadCapturing("/nonexistent/font.ttf", 12, log);
    EXPECT_NE(log.find("TTF_OpenFont(/nonexistent/font.ttf, 12) for '/nonexistent/font.ttf' failed: "),
              std::string::npos)
        << log;
    EXPECT_EQ(font->getHandle(), nullptr);
    // Without a handle there is no line height to report, so getSize gives back the requested 12,
    // and measuring yields zero.
    EXPECT_EQ(font->getSize(), 12);
    EXPECT_EQ(font->calculateStringWidth(VX_STR("abc")), 0.0);
}

TEST(FontTest, SizeIsThePixelLineHeightNotThePointSize) {
    Ref<Font> font = Font::loadFont(VX_STR("DejaVu Sans Mono"), 40);
    // The size is never below the height or the line skip, so lines spaced by it do not overlap.
    EXPECT_GE(font->getSize(), font->getHeight());
    EXPECT_GE(font->getSize(), font->getLineSkip());
    // Guards against getSize simply returning the requested 40.
    EXPECT_NE(font->getSize(), 40);
    EXPECT_GT(font->getAscent(), 0);
}

TEST(FontTest, MeasurementGrowsWithEveryPrefixAndSurvivesEmojiAndBadBytes) {
    Ref<Font> font = Font::loadFont(VX_STR("DejaVu Sans Mono"), 12);
    EXPECT_EQ(font->calculateStringWidth(VX_STR("")), 0.0);
    EXPECT_EQ(font->calculateStringWidth(nullptr), 0.0);
    // a, an emoji (two UTF-16 units), b, c with a combining accent, an emoji flag pair.
    Ref<String> text = String::fromUtf8("a\xF0\x9F\x98\x80" "bc\xCC\x81\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");
    double previous = 0.0;
    // The bound is inclusive so that the whole string is measured as the last prefix.
    for (int32_t units = 0; units <= text->length(); units++) {
        uint32_t byte = 0;
        // Cuts inside a surrogate pair have no byte position and are skipped. The first emoji
        // takes units 1 and 2, so a cut at 2 would split it.
        if (!text->unitToByte(static_cast<uint32_t>(units), byte)) continue;
        const double w = font->calculateStringWidth(text->substring(0, static_cast<uint32_t>(units)));
        // Equal widths are allowed, since a combining accent can add nothing to the letter it sits
        // on.
        EXPECT_GE(w, previous) << units;
        previous = w;
    }
    EXPECT_GT(font->calculateStringWidth(String::fromUtf8("a\xF0\x9F\x98\x80")),
              font->calculateStringWidth(VX_STR("a")));
    // The literal is split because a hex escape swallows every hex digit after it, and the letter
    // a is one. The trailing 0xC3 opens a two-byte UTF-8 sequence that never ends.
    EXPECT_GT(font->calculateStringWidth(String::fromUtf8("\xFF\xFE" "a\xC3")), 0.0);
}
