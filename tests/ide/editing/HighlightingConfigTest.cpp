// The highlighting configuration: extensions of paths, reading "config/highlighting.json",
// the tokenizer and behaviour stem it gives a path, and the shared grammar tokenizers.
#include "tests/support/BuildPaths.h"
#include <gtest/gtest.h>

#include <string>

#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/json/JsonObject.h"
#include "foundation/json/JsonParser.h"
#include "foundation/lang/String.h"
#include "foundation/util/TextParser.h"
#include "ide/editing/HighlightingConfig.h"
#include "ide/syntax/GrammarTokenizer.h"
#include "tests/support/ScratchFolder.h"

namespace {

using RiDir::HighlightingConfig;
using RiDir::Syntax::GrammarTokenizer;
using RiDir::Syntax::ScriptedTokenizer;
using RiDir::Syntax::SyntaxTokenizer;
using Vx::Ref;
using Vx::Lang::String;

Ref<String> s(const std::string& text) { return String::fromUtf8(text); }

// A null reference becomes the word "<null>", so the tables below can state "no value" and a real
// value in one string column and compare both the same way.
std::string text(const Ref<String>& value) { return value ? value->toStdString() : "<null>"; }

// The keys of "fileTypes" in the order the reader visits them.
std::vector<std::string> visitOrder(const std::string& fileTypes) {
    // Takes the bare "fileTypes" object, not the whole configuration. The result of the parse is
    // used unchecked, so the argument must be a valid JSON object.
    Vx::Json::JsonParser parser(Vx::make<Vx::Util::Parsers::Text::TextParser>(s(fileTypes)));
    std::vector<std::string> keys;
    Ref<Vx::Collections::List<Ref<String>>> found = parser.parse()->asObject()->keys();
    for (const Ref<String>& key : *found) keys.push_back(key->toStdString());
    return keys;
}

// The configuration lives in static fields of HighlightingConfig, so it outlasts a single test.
// The fixture clears those fields on both sides of each test and writes its files by relative
// path.
class HighlightingFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ready());
        // Comes before any lookup, so that a configuration read by an earlier test in the same
        // process is not taken for this one's.
        reset();
        Vx::IO::File::createDirectory(s("config"));
        // The smallest grammar the tests need: one that loads. Entries refer to it by this
        // relative name.
        Vx::IO::writeToFile(s(R"({"lineComment":"#"})"), s("hash.json"));
    }
    void TearDown() override { reset(); }
    // Clearing the loaded flag makes the next lookup read the configuration file again; dropping
    // the two caches makes grammars and scripts load anew. The configured path is not touched
    // here, so a test that changes it must put it back itself.
    static void reset() {
        HighlightingConfig::loaded = false;
        HighlightingConfig::entries = nullptr;
        HighlightingConfig::grammarCache = nullptr;
        HighlightingConfig::scriptCache = nullptr;
    }
    // Wraps the given object in a whole configuration, with an unrelated key beside it that the
    // reader has to pass over. It only writes the file and resets nothing, so it takes effect only
    // when called before the first lookup.
    void configure(const std::string& fileTypes) {
        Vx::IO::writeToFile(s(R"({"other":1,"fileTypes":)" + fileTypes + "}"), s("config/highlighting.json"));
    }
    VxTest::ScratchFolder scratch;
};

// Folders and volume prefixes are cut off before the dot is looked for: "vol:a.b:c" has the name
// "c", which has no dot, and "dir.d/readme" has its dot in the folder. A leading dot counts, so
// ".gitignore" gives "gitignore", while a trailing one gives null. Results are in lower case.
TEST(HighlightingExtension, IsTheTextAfterTheLastDotOfTheName) {
    struct Case {
        const char* path;
        const char* extension;
    } cases[] = {{"src/Main.C", "c"},      {"a.tar.gz", "gz"},     {".gitignore", "gitignore"},
                 {"work:x.S", "s"},        {"Makefile", "<null>"}, {"dir.d/readme", "<null>"},
                 {"name.", "<null>"},      {"vol:a.b:c", "<null>"}, {"", "<null>"}};
    for (const Case& c : cases) EXPECT_EQ(text(HighlightingConfig::extensionOf(s(c.path))), c.extension) << c.path;
    EXPECT_FALSE(HighlightingConfig::extensionOf(nullptr));
}

// Each entry isolates one rule. The key ".c" does not match "main.c", whose extension is "c"
// without the dot; the mode is compared with its case, so "Custom-Rules" overrides nothing; custom
// rules without a path are passed over silently. In "both" the rules win over the script:
// other.vxs is never written, yet the override succeeds and no failure is printed. A stem and an
// override are independent, as "yml" and "dss" show.
TEST_F(HighlightingFolder, EntriesGiveTokenizersAndStems) {
    configure(R"({
        "dss": {"mode": "custom-rules", "rules": "hash.json"},
        "txt": {"mode": "custom-rules", "rules": "hash.json", "language": "c"},
        "yml": {"language": "yaml"},
        ".c": {"mode": "custom-rules", "rules": "hash.json"},
        "upper": {"mode": "Custom-Rules", "rules": "hash.json"},
        "norules": {"mode": "custom-rules"},
        "both": {"mode": "custom-rules", "rules": "hash.json", "script": "other.vxs"}
    })");
    testing::internal::CaptureStdout();
    struct Case {
        const char* path;
        bool overridden;
        const char* stem;
    } cases[] = {
        {"view.dss", true, "<null>"},   {"NOTES.TXT", true, "c"},    {"ci.yml", false, "yaml"},
        {"main.c", false, "<null>"},    {"a.upper", false, "<null>"}, {"a.norules", false, "<null>"},
        {"a.both", true, "<null>"},     {"Makefile", false, "<null>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HighlightingConfig::overrideTokenizer(s(c.path)) != nullptr, c.overridden) << c.path;
        EXPECT_EQ(text(HighlightingConfig::languageFor(s(c.path))), c.stem) << c.path;
    }
    // Nothing failed, so nothing was said.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Every file type naming the grammar shares one tokenizer.
    auto first = HighlightingConfig::overrideTokenizer(s("a.dss"));
    EXPECT_EQ(first.get(), HighlightingConfig::overrideTokenizer(s("b.txt")).get());
    // Asking for the grammar by its path reaches the same cached object as going through a file
    // type, so the cache belongs to the path and not to the extension.
    EXPECT_EQ(first.get(), HighlightingConfig::loadGrammar(s("hash.json")).get());
    EXPECT_TRUE(dynamic_cast<GrammarTokenizer*>(first.get()));
}

// A failed load is not remembered: two ".gr" paths naming the same missing grammar print two
// messages. In "rs" the path stands under "rules" but the mode asks for a script, so the JSON
// grammar is compiled as a script and yields a compile error followed by the load failure.
TEST_F(HighlightingFolder, FailedLoadsAreReportedEveryTime) {
    configure(R"({
        "gr": {"mode": "custom-rules", "rules": "missing.json"},
        "sc": {"mode": "custom-script", "script": "hl.vxs"},
        "rs": {"mode": "custom-script", "rules": "hash.json"}
    })");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(HighlightingConfig::overrideTokenizer(s("a.gr")));
    EXPECT_FALSE(HighlightingConfig::overrideTokenizer(s("b.gr")));
    EXPECT_FALSE(HighlightingConfig::overrideTokenizer(s("a.sc")));
    // The mode alone decides how the path is loaded.
    EXPECT_FALSE(HighlightingConfig::overrideTokenizer(s("a.rs")));
    std::string out = testing::internal::GetCapturedStdout();
    const std::string before = "[highlight] failed to load rules: missing.json -- using internal\n"
                               "[highlight] failed to load rules: missing.json -- using internal\n"
                               "[highlight] failed to load script: hl.vxs -- using internal\n"
                               "[highlight] script compile error: hash.json -- hash.json: line 1: ";
    EXPECT_EQ(out.substr(0, before.size()), before) << out;
    EXPECT_NE(out.find("\n[highlight] failed to load script: hash.json -- using internal\n"), std::string::npos) << out;
    // A grammar that appears later is found by the next page.
    Vx::IO::writeToFile(s(R"({"lineComment":"#"})"), s("missing.json"));
    // The configuration is not read again for this; only the grammar load is tried once more,
    // which works because the earlier failures left nothing in the cache.
    EXPECT_TRUE(HighlightingConfig::overrideTokenizer(s("a.gr")));
}

TEST_F(HighlightingFolder, AScriptLoadsOnceAndGivesEveryFileATokenizerOfItsOwn) {
    configure(R"({"hl": {"mode": "custom-script", "rules": "hl.vxs"}, "hm": {"mode": "custom-script", "rules": "hl.vxs"}})");
    Vx::IO::writeToFile(s("class Highlighter { fun tokenizeLine(line: String, state: Int): Int { Hl.emit(0, 1, \"k\") return 0 } }"),
                        s("hl.vxs"));
    testing::internal::CaptureStdout();
    Ref<SyntaxTokenizer> a = HighlightingConfig::overrideTokenizer(s("a.hl"));
    Ref<SyntaxTokenizer> b = HighlightingConfig::overrideTokenizer(s("b.hm"));
    // Two lookups through two file types give a single message, so the second one used the script
    // that was already loaded.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[highlight] custom-script (vx-script) loaded: hl.vxs\n");
    auto* first = dynamic_cast<ScriptedTokenizer*>(a.get());
    auto* second = dynamic_cast<ScriptedTokenizer*>(b.get());
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    // The tokenizers are separate objects but share one session, the loaded script behind them.
    EXPECT_EQ(first->session.get(), second->session.get());
    // The script emits one run with the scope "k", so finding that name in the result proves that
    // the script itself ran.
    EXPECT_EQ(first->tokenizeLine(s("xy"), first->defaultState())->runs->get(0)->scopeName->toStdString(), "k");
}

TEST_F(HighlightingFolder, KeysIgnoreCaseAndTheLaterOneWins) {
    const std::string fileTypes = R"({"C": {"language": "upper"}, "c": {"language": "lower"}})";
    configure(fileTypes);
    // Both keys fold to "c", and the one visited last replaces the other. The visiting order
    // belongs to the JSON object, so it is asked for instead of assumed: with "C" then "c" the
    // answer is "lower", otherwise "upper".
    std::vector<std::string> order = visitOrder(fileTypes);
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(text(HighlightingConfig::languageFor(s("x.c"))), order[1] == "c" ? "lower" : "upper");
    EXPECT_EQ(text(HighlightingConfig::languageFor(s("x.C"))), order[1] == "c" ? "lower" : "upper");
}

TEST_F(HighlightingFolder, AnEntryThatIsNoObjectIsLeftOutAndTheFileIsReadOnce) {
    configure(R"({"aa": {"language": "a"}, "bb": 7, "cc": {"language": "c"}})");
    EXPECT_EQ(text(HighlightingConfig::languageFor(s("x.aa"))), "a");
    // The number is skipped by itself; the entries on either side of it stay usable.
    EXPECT_FALSE(HighlightingConfig::languageFor(s("x.bb")));
    EXPECT_EQ(text(HighlightingConfig::languageFor(s("x.cc"))), "c");
    // Changes to the file wait for the next run.
    configure(R"({"zz": {"language": "z"}})");
    // No reset happens between the two writes, so the lookup still answers from the first content,
    // which has no "zz".
    EXPECT_FALSE(HighlightingConfig::languageFor(s("x.zz")));
}

TEST_F(HighlightingFolder, NoUsableFileMeansNoOverrides) {
    for (const char* content : {"", "not json", "[1]", R"({"fileTypes": []})", R"({"fileTypes": {"c": {"mode": 3}}})"}) {
        // Needed in each round: otherwise the outcome of the first content would be kept and the
        // later ones never read.
        reset();
        Vx::IO::writeToFile(s(content), s("config/highlighting.json"));
        EXPECT_FALSE(HighlightingConfig::overrideTokenizer(s("x.c"))) << content;
        EXPECT_FALSE(HighlightingConfig::languageFor(s("x.c"))) << content;
    }
    reset();
    Vx::IO::File(s("config/highlighting.json")).deleteFile();
    EXPECT_FALSE(HighlightingConfig::languageFor(s("x.c")));
}

// The file that ships with the IDE gives YAML files the "yaml" behaviour and keeps their
// built-in tokenizer.
TEST_F(HighlightingFolder, TheShippedFileNamesTheYamlBehaviour) {
    // The path is static and the fixture does not restore it, so it is saved here and put back at
    // the end. The checks in between use EXPECT, which goes on after a failure, so the restoring
    // line is still reached.
    Ref<String> saved = HighlightingConfig::configPath;
    HighlightingConfig::configPath = s(std::string(VX_SOURCE_DIR) + "/ide/data/config/highlighting.json");
    for (const char* path : {"ci.yml", "Compose.YAML"}) {
        EXPECT_EQ(text(HighlightingConfig::languageFor(s(path))), "yaml") << path;
        EXPECT_FALSE(HighlightingConfig::overrideTokenizer(s(path))) << path;
    }
    EXPECT_FALSE(HighlightingConfig::languageFor(s("main.c")));
    HighlightingConfig::configPath = saved;
}

}  // namespace
