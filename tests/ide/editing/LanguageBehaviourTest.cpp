// The behaviour files of the languages: stems, defaults, reading a file, the one-read cache,
// and the files that ship with the IDE.
#include "tests/support/BuildPaths.h"
#include <gtest/gtest.h>

#include <string>

#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/lang/String.h"
#include "ide/editing/LanguageBehaviour.h"
#include "tests/support/ScratchFolder.h"

namespace {

using RiDir::LanguageBehaviour;
using RiDir::LanguageId;
using Vx::Ref;
using Vx::Lang::String;

Ref<String> s(const std::string& text) { return String::fromUtf8(text); }

// Writes to the relative path that the lookup by stem reads, so "c" becomes
// syntax/c.behaviour.json. A stem that has been looked up already does not notice the new text.
void writeBehaviour(const std::string& stem, const std::string& text) {
    Vx::IO::File::createDirectory(s("syntax"));
    Vx::IO::writeToFile(s(text), s("syntax/" + stem + ".behaviour.json"));
}

std::string prefixOf(const Ref<LanguageBehaviour>& b) {
    return b->commentLinePrefix ? b->commentLinePrefix->toStdString() : "<null>";
}

// The behaviours are cached by stem in a static map. Dropping it before and after each test keeps
// a stem such as "c" from carrying one test's settings into another.
class BehaviourFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ready());
        LanguageBehaviour::byStem = nullptr;
    }
    void TearDown() override { LanguageBehaviour::byStem = nullptr; }
    VxTest::ScratchFolder scratch;
};

TEST(LanguageBehaviourStems, EveryLanguageHasItsStem) {
    // The position in the table is the numeric value of the language, so value 3 must give "c",
    // and null marks a language without a stem. A change to the enumeration's values has to be
    // matched here, and the loop bound has to follow the table's length.
    const char* expected[] = {nullptr, "velin", "json", "c",    "makefile", "xml",  "js",     nullptr,
                              "java",  "cs",    nullptr, "php", "rexx",     "asm",  "pascal", "css"};
    for (int32_t value = 0; value <= 15; value++) {
        Ref<String> stem = LanguageBehaviour::stemForLang(static_cast<LanguageId>(value));
        if (!expected[value])
            EXPECT_FALSE(stem) << value;
        else
            EXPECT_EQ(stem ? stem->toStdString() : "", expected[value]) << value;
    }
}

// One bad value discards the whole file: with "autoIndent" true and "indentSize" given as the
// string "2", automatic indenting ends up false, not true. A number out of range is no such error
// but is brought to the nearest limit, so -8 gives 1 and 40 gives 16, and a fraction is cut, so
// 3.7 gives 3. Unknown keys do no harm.
TEST_F(BehaviourFolder, FilesAreReadWholeOrNotAtAll) {
    struct Case {
        const char* text;
        bool autoIndent;
        bool autoPair;
        const char* prefix;
        int32_t indent;
    } cases[] = {
        {R"({"commentLinePrefix":"//"})", false, false, "//", 4},
        {R"({"autoIndent":true,"autoPairBrackets":true,"commentLinePrefix":"# ","indentSize":2,"x":1})", true, true,
         "# ", 2},
        // A value of the wrong kind, a root that is no object and broken JSON: the defaults.
        {R"({"autoIndent":true,"indentSize":"2"})", false, false, "<null>", 4},
        {R"({"autoIndent":"yes"})", false, false, "<null>", 4},
        {R"([1,2])", false, false, "<null>", 4},
        {R"({"autoIndent":true,)", false, false, "<null>", 4},
        {"", false, false, "<null>", 4},
        // The level width stays within 1 to 16.
        {R"({"indentSize":0})", false, false, "<null>", 1},
        {R"({"indentSize":-8})", false, false, "<null>", 1},
        {R"({"indentSize":16})", false, false, "<null>", 16},
        {R"({"indentSize":40})", false, false, "<null>", 16},
        {R"({"indentSize":1e30})", false, false, "<null>", 16},
        {R"({"indentSize":3.7})", false, false, "<null>", 3},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new stem for each case, since a repeated one would be answered from the cache with the
        // first case's settings.
        std::string stem = "case" + std::to_string(n++);
        writeBehaviour(stem, c.text);
        Ref<LanguageBehaviour> b = LanguageBehaviour::behaviourForStem(s(stem));
        ASSERT_TRUE(b) << c.text;
        EXPECT_EQ(b->autoIndent, c.autoIndent) << c.text;
        EXPECT_EQ(b->autoPairBrackets, c.autoPair) << c.text;
        EXPECT_EQ(prefixOf(b), c.prefix) << c.text;
        EXPECT_EQ(b->indentSize, c.indent) << c.text;
    }
}

// Two outcomes are kept apart: a language with a stem but no file gets an object holding the
// defaults, while a language without a stem gets null. Callers therefore have to expect null from
// a lookup by language.
TEST_F(BehaviourFolder, MissingFilesGiveDefaultsAndNoStemGivesNone) {
    for (LanguageId language : {LanguageId::C, LanguageId::JSON, LanguageId::CSS}) {
        Ref<LanguageBehaviour> b = LanguageBehaviour::behaviourFor(language);
        ASSERT_TRUE(b);
        EXPECT_FALSE(b->autoIndent);
        EXPECT_FALSE(b->autoPairBrackets);
        EXPECT_FALSE(b->commentLinePrefix);
        EXPECT_EQ(b->indentSize, 4);
    }
    // YAML has no stem by language, although a behaviour file for it ships; that one is reached
    // through the stem "yaml".
    for (LanguageId language : {LanguageId::YAML, LanguageId::PLAIN, LanguageId::DSS})
        EXPECT_FALSE(LanguageBehaviour::behaviourFor(language));
    EXPECT_FALSE(LanguageBehaviour::behaviourForStem(nullptr));
    EXPECT_FALSE(LanguageBehaviour::behaviourForStem(s("")));
    // A folder where the file should be counts as no file.
    Vx::IO::File::createDirectory(s("syntax"));
    Vx::IO::File::createDirectory(s("syntax/odd.behaviour.json"));
    // Loading directly reports the failure as null; the variant below turns the same failure into
    // defaults.
    EXPECT_FALSE(LanguageBehaviour::loadFromFile(s("syntax/odd.behaviour.json")));
    EXPECT_TRUE(LanguageBehaviour::loadOrDefault(s("odd")));
}

// The first lookup goes by language and the second by stem, and both arrive at the same cache
// entry. The width therefore stays 2 although the file says 8 by then.
TEST_F(BehaviourFolder, EachStemIsReadOnceAndShared) {
    writeBehaviour("c", R"({"indentSize":2})");
    Ref<LanguageBehaviour> first = LanguageBehaviour::behaviourFor(LanguageId::C);
    writeBehaviour("c", R"({"indentSize":8})");
    Ref<LanguageBehaviour> second = LanguageBehaviour::behaviourForStem(s("c"));
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(second->indentSize, 2);
    // A stem first seen without a file keeps its defaults when the file appears later.
    EXPECT_EQ(LanguageBehaviour::behaviourForStem(s("late"))->indentSize, 4);
    writeBehaviour("late", R"({"indentSize":2})");
    // The defaults were cached as well, so a missing file is not looked for again until the map is
    // dropped.
    EXPECT_EQ(LanguageBehaviour::behaviourForStem(s("late"))->indentSize, 4);
}

// The files of ide/data/syntax parse, and the comment prefix is each language's own.
TEST(ShippedBehaviours, EveryShippedFileParses) {
    struct Case {
        const char* stem;
        const char* prefix;
    } cases[] = {{"c", "//"},      {"cs", "//"},   {"java", "//"},  {"js", "//"},       {"php", "//"},
                 {"velin", "//"},  {"pascal", "//"}, {"asm", ";"},  {"makefile", "#"},  {"yaml", "#"},
                 {"css", "<null>"}, {"json", "<null>"}, {"xml", "<null>"}, {"rexx", "<null>"}};
    for (const Case& c : cases) {
        Ref<LanguageBehaviour> b = LanguageBehaviour::loadFromFile(
            s(std::string(VX_SOURCE_DIR) + "/ide/data/syntax/" + c.stem + ".behaviour.json"));
        // A file that is missing or does not parse would give null here instead of defaults, which
        // is why the direct loader is used: defaults would hide a broken file.
        ASSERT_TRUE(b) << c.stem;
        EXPECT_TRUE(b->autoIndent) << c.stem;
        EXPECT_EQ(prefixOf(b), c.prefix) << c.stem;
    }
}

}  // namespace
