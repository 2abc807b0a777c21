// The widths of long lines kept in steps: every prefix width and every column under a pixel is
// the one SDL2_ttf's whole measure of the prefixes gives, on lines of mixed characters, and a
// line edited after it was measured gives the same as one measured afresh.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/lang/String.h"
#include "toolkit/graphics/Font.h"
#include "tests/toolkit/text/MixedLines.h"
#include "toolkit/text/LineWidths.h"
#include "toolkit/text/TextUnits.h"

using namespace Vx::Uix;
using Vx::Ref;
using Vx::Lang::String;

namespace {

constexpr double tabWidth = 32.0;
using VxTest::Text::WholeMeasure;
using VxTest::Text::Alphabet;
using VxTest::Text::alphabets;
using VxTest::Text::lineOf;

}  // namespace

TEST(LineWidthsTest, PrefixWidthsAndColumnsAreThoseOfTheWholeMeasure) {
    for (const char* family : {"DejaVu Sans Mono", "DejaVu Sans"}) {
        Ref<Font> font = Font::loadFont(String::fromUtf8(family), 15);
        ASSERT_TRUE(font && font->getHandle()) << family;
        ASSERT_TRUE(font->measuresInPieces()) << family;
        for (const Alphabet& a : alphabets()) {
            SCOPED_TRACE(std::string(family) + ", " + a.name);
            // Long enough for several steps and for runs the measure takes in pieces.
            Ref<String> line = lineOf(a.characters, 2 * LineWidths::stepUnits + 77, 11);
            Ref<LineWidths> widths = LineWidths::measure(line, font, tabWidth);
            ASSERT_TRUE(widths);
            EXPECT_GT(widths->stepCount(), 2u);
            WholeMeasure whole(font, line, tabWidth);
            // The first columns, those around every step, and a sample of the rest.
            std::vector<int32_t> columns;
            for (int32_t c = 0; c <= line->length(); c++) {
                const int32_t inStep = c % LineWidths::stepUnits;
                if (c < 40 || c % 23 == 0 || inStep < 4 || inStep > LineWidths::stepUnits - 4 || c > line->length() - 4)
                    columns.push_back(c);
            }
            int wrong = 0;
            for (int32_t c : columns) {
                if (widths->widthAt(c) == whole.at(c)) continue;
                ADD_FAILURE() << "column " << c << ": " << widths->widthAt(c) << " for " << whole.at(c);
                if (++wrong == 5) break;
            }
            // The column at x is the first character whose middle lies right of x: tried on
            // either side of the middles of those columns' characters, and past the end.
            std::vector<double> xs = {-3, 0, whole.at(line->length()) + 0.5, whole.at(line->length()) + 20};
            for (int32_t c : columns)
                if (c < line->length())
                    for (double d : {-0.25, 0.0, 0.25}) xs.push_back(whole.middle(c) + d);
            for (double x : xs) {
                const int32_t c = widths->columnAt(x);
                if (whole.isColumnAt(c, x)) continue;
                ADD_FAILURE() << "x " << x << ": column " << c;
                if (++wrong == 10) break;
            }
            EXPECT_EQ(widths->hasTab(), line->indexOf(VX_STR("\t")) >= 0);
        }
    }
}

TEST(LineWidthsTest, AnEditedLineMeasuresAsOneMeasuredAfresh) {
    Ref<Font> font = Font::loadFont(VX_STR("DejaVu Sans Mono"), 13);
    ASSERT_TRUE(font->measuresInPieces());
    const std::vector<std::string> mixed = alphabets()[6].characters;
    const Ref<String> line = lineOf(mixed, 8 * LineWidths::stepUnits, 5);
    const std::string bytes = line->toStdString();
    Ref<LineWidths> before = LineWidths::measure(line, font, tabWidth);
    struct Edit {
        const char* what;
        std::string text;
        bool takesOver;  // steps of the line before remain
    };
    const size_t middle = static_cast<size_t>(TextUnits::prefix(*line, line->length() / 2)->byteLength());
    const Edit edits[] = {
        {"typed at the end", bytes + "x", true},
        {"a tab typed at the end", bytes + "\t", true},
        {"typed in the middle", bytes.substr(0, middle) + "\xE4\xB8\xAD" + bytes.substr(middle), true},
        {"a mark after the middle", bytes.substr(0, middle) + "\xCC\x81" + bytes.substr(middle), true},
        {"typed at the start", "\t" + bytes, false},
        {"cut short", bytes.substr(0, middle), true},
    };
    // A step stands where a piece ended because the character after it stood alone: a mark
    // typed right there joins the letter before it (an e and an acute make an e-acute), so
    // that step no longer holds.
    std::string letters = lineOf(alphabets()[0].characters, 4 * LineWidths::stepUnits, 9)->toStdString();
    const size_t step = 2 * LineWidths::stepUnits;
    letters[step - 1] = 'e';
    Ref<LineWidths> plain = LineWidths::measure(String::fromUtf8(letters), font, tabWidth);
    for (const std::string& typed : {std::string("\xCC\x81"), std::string("\xE2\x80\x8B")}) {
        Ref<String> edited = String::fromUtf8(letters.substr(0, step) + typed + letters.substr(step));
        Ref<LineWidths> again = LineWidths::measure(edited, font, tabWidth, plain.get());
        Ref<LineWidths> fresh = LineWidths::measure(edited, font, tabWidth);
        EXPECT_GT(again->stepsTakenOver(), 1u);
        for (int32_t column = static_cast<int32_t>(step) - 2; column <= edited->length(); column++)
            ASSERT_EQ(again->widthAt(column), fresh->widthAt(column)) << column;
    }
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.what);
        Ref<String> edited = String::fromUtf8(e.text);
        Ref<LineWidths> again = LineWidths::measure(edited, font, tabWidth, before.get());
        Ref<LineWidths> fresh = LineWidths::measure(edited, font, tabWidth);
        EXPECT_EQ(again->stepsTakenOver() > 1, e.takesOver);
        for (int32_t column = 0; column <= edited->length(); column += 7)
            ASSERT_EQ(again->widthAt(column), fresh->widthAt(column)) << column;
        ASSERT_EQ(again->widthAt(edited->length()), fresh->widthAt(edited->length()));
        for (double x = 0; x < fresh->widthAt(edited->length()); x += 97)
            ASSERT_EQ(again->columnAt(x), fresh->columnAt(x)) << x;
    }
}

TEST(LineWidthsTest, AFontThatKernsIsNotMeasuredInPieces) {
    // DejaVu Serif kerns "Ya" and "AV": its prefixes are measured whole, as before.
    Ref<Font> serif = Font::loadFont(VX_STR("DejaVu Serif"), 15);
    ASSERT_TRUE(serif && serif->getHandle());
    EXPECT_FALSE(serif->measuresInPieces());
    EXPECT_FALSE(LineWidths::measure(VX_STR("Ya AV"), serif, tabWidth));
}
