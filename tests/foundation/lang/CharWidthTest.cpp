// Columns per code point on a character grid.
#include <gtest/gtest.h>

#include "foundation/lang/CharWidth.h"

namespace {

using Vx::Lang::CharWidth;

TEST(CharWidth, WideNarrowAndZeroWidthCharacters) {
    struct Case {
        char32_t c;
        int32_t width;
    };
    // Combining marks, joiners and variation selectors add 0 columns. Close neighbours can differ:
    // fullwidth U+FF21 takes 2 but halfwidth U+FF61 takes 1, and emoji U+1F600 takes 2 but U+1F441
    // takes 1.
    const Case cases[] = {
        {U'a', 1},         {U'\u00e9', 1},     {U'\u20ac', 1},      {U'\u2500', 1},      {U'\u0301', 0},
        {U'\u200b', 0},    {U'\u200d', 0},     {U'\ufe0f', 0},      {U'\u0e31', 0},      {U'\u1100', 2},
        {U'\u3000', 2},    {U'\u3099', 0},     {U'\u30a2', 2},      {U'\u4e2d', 2},      {U'\uac00', 2},
        {U'\uff21', 2},    {U'\uff61', 1},     {U'\u231a', 2},      {U'\u2b50', 2},      {U'\U0001F600', 2},
        {U'\U0001F44D', 2}, {U'\U0001F441', 1}, {U'\U00020000', 2}, {U'\U000E0100', 0}, {U'\U0010FFFF', 1},
    };
    // The cast makes a failure name the code point as a hex number.
    for (const Case& c : cases) EXPECT_EQ(CharWidth::of(c.c), c.width) << std::hex << static_cast<uint32_t>(c.c);
}

}  // namespace
