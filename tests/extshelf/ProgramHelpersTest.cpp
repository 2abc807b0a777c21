// The text helpers the commands share, the download's path rule, and the console's tokens
// and row numbers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extshelf/Program.h"
#include "foundation/lang/Exception.h"

namespace {

using Extshelf::Program;
using Vx::Lang::String;

Vx::Ref<String> text(const std::string& value) { return String::fromUtf8(value); }

// Keeps the order and the empty items, since several cases below depend on an empty entry
// surviving.
Vx::Ref<Program::Words> words(const std::vector<std::string>& items) {
    auto list = Vx::make<Program::Words>();
    for (const std::string& item : items) list->add(text(item));
    return list;
}

TEST(ProgramHelpers, SizesDigitsPaddingAndLists) {
    // Units change at exactly 1024 and 1048576. Fractions are cut, not rounded: 1048575 stays at
    // 1023 KB, and 2097151, one byte short of 2 MB, shows 1.9 MB. A negative size falls through to
    // plain bytes.
    const std::pair<int32_t, const char*> sizes[] = {
        {0, "0 B"},          {1023, "1023 B"},     {1024, "1 KB"},         {1048575, "1023 KB"},
        {1048576, "1.0 MB"}, {1572864, "1.5 MB"},  {2097151, "1.9 MB"},    {-5, "-5 B"},
        {2147483647, "2047.9 MB"},
    };
    for (const auto& [bytes, shown] : sizes) EXPECT_EQ(Program::humanSize(bytes)->toStdString(), shown) << bytes;

    // The last value does not fit in 32 bits, so a true answer says nothing about whether the
    // number can be converted.
    for (const char* digits : {"0", "007", "123456789012"}) EXPECT_TRUE(Program::isAllDigits(text(digits))) << digits;
    // Empty text, signs, blanks and a character outside ASCII all count as not being digits.
    for (const char* other : {"", "12a", "-1", " 1", "\xd9\xa1"}) EXPECT_FALSE(Program::isAllDigits(text(other))) << other;

    // padRight fills up to the width and then adds one more space, so neighbouring columns never
    // touch. Here ab at width 4 becomes five characters, and text over the width is kept whole.
    EXPECT_EQ(Program::padRight(text(""), 0)->toStdString(), " ");
    EXPECT_EQ(Program::padRight(text("ab"), 4)->toStdString(), "ab   ");
    EXPECT_EQ(Program::padRight(text("abcdef"), 4)->toStdString(), "abcdef ");
    // padLeft adds no extra space and does not cut text that is too long.
    EXPECT_EQ(Program::padLeft(text("abc"), 2)->toStdString(), "abc");
    EXPECT_EQ(Program::padLeft(text("7"), 3)->toStdString(), "  7");
    // Widths count UTF-16 units, not bytes.
    EXPECT_EQ(Program::padRight(text("\xc3\xa9"), 3)->toStdString(), "\xc3\xa9   ");

    // An empty list reads (none), whereas an empty item inside a list keeps its place between two
    // separators.
    EXPECT_EQ(Program::joinList(words({}), text(", "))->toStdString(), "(none)");
    EXPECT_EQ(Program::joinList(words({"a", "", "b"}), text("|"))->toStdString(), "a||b");
    // In a list of paths, an empty path stands for the extension folder itself and is spelled out.
    EXPECT_EQ(Program::joinPathList(words({""}))->toStdString(), "<extension folder>");
    EXPECT_EQ(Program::joinPathList(words({"abc", ""}))->toStdString(), "abc, <extension folder>");
    // The quote inside the item must be escaped, giving ["a","\""] as the actual text.
    EXPECT_EQ(Program::stringsToJson(words({"a", "\""}))->toJsonString()->toStdString(), "[\"a\",\"\\\"\"]");
}

TEST(ProgramHelpers, AddressesAndDestinations) {
    // All trailing slashes go, even when nothing remains. Blanks are not trimmed, so the slash in
    // the third case is not at the end and stays.
    const std::pair<const char*, const char*> trims[] = {
        {"https://r.example//", "https://r.example"}, {"///", ""}, {" x/ ", " x/ "}, {"", ""}};
    for (const auto& [given, trimmed] : trims) EXPECT_EQ(Program::trimTrailingSlash(text(given))->toStdString(), trimmed);

    struct Case {
        const char *dest, *name, *path;
    };
    // An empty destination gives the bare name. One ending in a slash or a colon is taken as a
    // folder or volume and gets the name appended; other text is the file path itself.
    const Case cases[] = {
        {"", "a.zip", "a.zip"},
        {"downloads/", "a.zip", "downloads/a.zip"},
        {"RAM:", "a.zip", "RAM:a.zip"},
        {"out.zip", "a.zip", "out.zip"},
    };
    for (const Case& c : cases) EXPECT_EQ(Program::destPathFor(text(c.dest), text(c.name))->toStdString(), c.path);
}

TEST(ProgramHelpers, ConsoleTokensAndRowNumbers) {
    // Only spaces separate tokens, and runs of them give no empty ones. Quotes do not group and a
    // tab does not split, so the quoted name falls into two tokens.
    auto tokens = Program::tokenize(text("  i \"Demo  Tool\"\tx  "));
    ASSERT_EQ(tokens->getSize(), 3);
    EXPECT_EQ(tokens->get(1)->toStdString(), "\"Demo");
    EXPECT_EQ(tokens->get(2)->toStdString(), "Tool\"\tx");
    EXPECT_EQ(Program::tokenize(text(""))->getSize(), 0);

    // The prefix on success keeps a returned identifier apart from an error message.
    auto failure = [](const char* token) -> std::string {
        try {
            return "id " + Program::idFromToken(text(token))->toStdString();
        } catch (Vx::Raised<Vx::Lang::Exception>& e) {
            return e.message()->toStdString();
        }
    };
    // The listing is static and shared by the whole process, so the test sets its starting state
    // and clears it again at the end.
    Program::lastListing = nullptr;
    EXPECT_EQ(failure("5"), "no listing yet \u2014 run `l` first (or give an id)");
    // A token that is not all digits passes through unchanged and needs no listing.
    EXPECT_EQ(failure("demo"), "id demo");
    Program::lastListing = Vx::make<Program::Listing>();
    for (const char* name : {"one", "two", "three"}) {
        auto extension = Vx::make<RiDir::Modules::Extensions::Extension>();
        extension->localName = text(name);
        Program::lastListing->add(extension);
    }
    // Rows count from 1, so 2 is the item at index 1. Leading zeros are accepted.
    EXPECT_EQ(failure("2"), "id two");
    EXPECT_EQ(failure("03"), "id three");
    // The last value is 2 to the power of 32 plus 1. Cut to 32 bits it would become row 1, so it
    // must be refused instead of wrapping. The message repeats the token as typed, zeros included.
    for (const char* outside : {"0", "4", "007", "4294967297"})
        EXPECT_EQ(failure(outside), std::string("no #") + outside + " in the last listing");
    Program::lastListing = nullptr;
}

}  // namespace
