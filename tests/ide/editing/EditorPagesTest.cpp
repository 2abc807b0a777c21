// The editor a path gets (language, tokenizer, theme, behaviour), the styling every editor
// shares, the page around it, the suffix test of paths, and C and JSON files painted in the
// theme's colours in a real offscreen window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/lang/Array.h"
#include "foundation/lang/String.h"
#include "ide/editing/HighlightedTextEditor.h"
#include "ide/editing/HighlightingConfig.h"
#include "ide/editing/LanguageBehaviour.h"
#include "ide/program/Program.h"
#include "ide/settings/AppPen.h"
#include "ide/settings/Pens.h"
#include "ide/settings/PlatformFamily.h"
#include "ide/settings/ShortcutsConfig.h"
#include "ide/syntax/AsmTokenizer.h"
#include "ide/syntax/CTokenizer.h"
#include "ide/syntax/CsharpTokenizer.h"
#include "ide/syntax/CssTokenizer.h"
#include "ide/syntax/GrammarTokenizer.h"
#include "ide/syntax/JavaTokenizer.h"
#include "ide/syntax/JsTokenizer.h"
#include "ide/syntax/JsonTokenizer.h"
#include "ide/syntax/MakefileTokenizer.h"
#include "ide/syntax/PascalTokenizer.h"
#include "ide/syntax/PhpTokenizer.h"
#include "ide/syntax/RexxTokenizer.h"
#include "ide/syntax/VelinTokenizer.h"
#include "ide/syntax/XmlTokenizer.h"
#include "ide/syntax/YamlTokenizer.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/toolkit/Headless.h"
#include "tests/support/toolkit/RecordingGraphics.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/graphics/Screen.h"
#include "toolkit/window/Window.h"

namespace {

using RiDir::AppPen;
using RiDir::HighlightedTextEditor;
using RiDir::HighlightingConfig;
using RiDir::LanguageBehaviour;
using RiDir::LanguageId;
using RiDir::Pens;
using RiDir::Program;
using RiDir::ShortcutsConfig;
using namespace RiDir::Syntax;
using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
using Vx::Uix::TextEditor;

Ref<String> s(const std::string& text) { return String::fromUtf8(text); }

// Gives the resolved palette index that editors, panels and themes hold in their pen fields, so
// expected and actual values compare in the same form.
uint8_t pen(AppPen logical) { return Pens::resolvePen(logical); }

// Gives each test a scratch folder and a clean set of the configuration statics. The tests write
// relative paths such as config/highlighting.json, so they rely on the scratch folder being the
// working folder.
class PageFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // A failure here ends SetUp and skips the test body, but TearDown still runs and clears
        // the statics.
        ASSERT_TRUE(scratch.ready());
        reset();
    }
    // The scratch folder is a member and outlives this call, so the caches are dropped before the
    // files they came from disappear.
    void TearDown() override { reset(); }
    // These statics live as long as the test process. Without the reset, rules or shortcuts read
    // from one test's files could still be in force in the next test. A new configuration cache
    // that a test fills must be cleared here too.
    static void reset() {
        HighlightingConfig::loaded = false;
        HighlightingConfig::entries = nullptr;
        HighlightingConfig::grammarCache = nullptr;
        HighlightingConfig::scriptCache = nullptr;
        LanguageBehaviour::byStem = nullptr;
        ShortcutsConfig::current = nullptr;
    }
    VxTest::ScratchFolder scratch;
};

// Answers whether the tokenizer is a T or derives from it; a null tokenizer answers false. Each
// instantiation is an ordinary function, which lets the tables below hold it as a function
// pointer.
template <typename T>
bool is(const Ref<SyntaxTokenizer>& tokenizer) {
    return dynamic_cast<T*>(tokenizer.get()) != nullptr;
}

// Walks a table of languages and asks the factory twice for each: once for the right type, and
// once more to see that the second answer is another object.
TEST(EditorPageTokenizers, EveryLanguageGetsANewTokenizerOfItsOwn) {
    struct Case {
        LanguageId language;
        bool (*check)(const Ref<SyntaxTokenizer>&);
    } cases[] = {
        {LanguageId::VELIN, is<VelinTokenizer>},   {LanguageId::JSON, is<JsonTokenizer>},
        {LanguageId::C, is<CTokenizer>},           {LanguageId::MAKEFILE, is<MakefileTokenizer>},
        {LanguageId::XML, is<XmlTokenizer>},       {LanguageId::JAVASCRIPT, is<JsTokenizer>},
        {LanguageId::JAVA, is<JavaTokenizer>},     {LanguageId::CSHARP, is<CsharpTokenizer>},
        {LanguageId::YAML, is<YamlTokenizer>},     {LanguageId::PHP, is<PhpTokenizer>},
        {LanguageId::REXX, is<RexxTokenizer>},     {LanguageId::ASM, is<AsmTokenizer>},
        {LanguageId::PASCAL, is<PascalTokenizer>}, {LanguageId::CSS, is<CssTokenizer>},
    };
    for (const Case& c : cases) {
        // Kept in a variable so that the first tokenizer is still alive when the second is made.
        // Otherwise the second could reuse the same address and the comparison of pointers would
        // fail for no reason.
        Ref<SyntaxTokenizer> first = Program::tokenizerFor(c.language);
        EXPECT_TRUE(c.check(first)) << getValue(c.language);
        EXPECT_NE(first.get(), Program::tokenizerFor(c.language).get()) << getValue(c.language);
    }
    // Null is a valid answer for a language without a built-in tokenizer. DSS is one of these: the
    // next test colours a .dss file through configured rules instead.
    EXPECT_FALSE(Program::tokenizerFor(LanguageId::PLAIN));
    EXPECT_FALSE(Program::tokenizerFor(LanguageId::DSS));
}

// Drives makeEditorFor with paths alone; the source files named in the table are never created.
// What a path gets depends on its name and on the highlighting configuration written first.
TEST_F(PageFolder, APathGetsItsLanguagesTokenizerThemeAndBehaviour) {
    Vx::IO::File::createDirectory(s("config"));
    Vx::IO::writeToFile(s(R"({"lineComment":"#"})"), s("hash.json"));
    // The three entries cover three ways to configure a suffix: rules alone (dss), rules together
    // with a language (txt), and a language alone (yml). The rows for main.c, data.json and
    // style.scss have no entry here and show the built-in choice.
    Vx::IO::writeToFile(s(R"({"fileTypes": {
        "dss": {"mode": "custom-rules", "rules": "hash.json"},
        "txt": {"mode": "custom-rules", "rules": "hash.json", "language": "c"},
        "yml": {"language": "yaml"}}})"),
                        s("config/highlighting.json"));
    struct Case {
        const char* path;
        bool (*check)(const Ref<SyntaxTokenizer>&);  // null: a plain editor
        const char* behaviourStem;                   // null: no behaviour
    } cases[] = {
        {"src/main.c", is<CTokenizer>, "c"},
        {"data.json", is<JsonTokenizer>, "json"},
        {"ci.yml", is<YamlTokenizer>, "yaml"},
        {"style.scss", is<CssTokenizer>, "css"},
        {"view.dss", is<GrammarTokenizer>, nullptr},
        {"notes.txt", is<GrammarTokenizer>, "c"},
        {"README", nullptr, nullptr},
        {"other.dat", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        Ref<TextEditor> editor = Program::makeEditorFor(s(c.path));
        // Every editor is the highlighting one, so every tab takes the same keys; a file
        // without colours gets no tokenizer.
        auto* highlighted = dynamic_cast<HighlightedTextEditor*>(editor.get());
        // Asserted rather than expected, because the following checks dereference the pointer.
        ASSERT_NE(highlighted, nullptr) << c.path;
        // Compares presence with presence: a row with a check must have a tokenizer, a row without
        // one must have none. It has to stop the test on a mismatch, since a null tokenizer makes
        // the type check below meaningless.
        ASSERT_EQ(highlighted->tokenizer != nullptr, c.check != nullptr) << c.path;
        // Plain or highlighting, every editor is styled alike.
        EXPECT_EQ(editor->backgroundPen, pen(AppPen::editorBg)) << c.path;
        EXPECT_EQ(editor->lineSpacing, 4.0) << c.path;
        // Plain rows such as README end here, after the shared styling was checked; they have no
        // tokenizer whose theme and behaviour could be tested.
        if (!c.check) continue;
        EXPECT_TRUE(c.check(highlighted->tokenizer)) << c.path;
        ASSERT_TRUE(highlighted->theme);
        EXPECT_EQ(highlighted->theme->defaultPen, pen(AppPen::text));
        EXPECT_EQ(highlighted->theme->sourcePen, pen(AppPen::text));
        // The same scope name is looked up for every highlighting row, so the theme is expected to
        // give keywords the accent pen whatever the file's language is.
        EXPECT_EQ(highlighted->theme->lookupPen(s("keyword.control.c")), pen(AppPen::accent));
        // Compares pointers, so the editor must hold the very object that the stem lookup answers.
        // The tokenizer and the behaviour are chosen separately: notes.txt takes its colours from
        // hash.json but its behaviour from "language": "c", while view.dss names no language and
        // gets no behaviour.
        if (c.behaviourStem)
            EXPECT_EQ(highlighted->behaviour.get(), LanguageBehaviour::behaviourForStem(s(c.behaviourStem)).get())
                << c.path;
        else
            EXPECT_FALSE(highlighted->behaviour) << c.path;
    }
    // Themes and built-in tokenizers are new for each editor; a configured one is shared.
    auto one = Vx::refCast<HighlightedTextEditor>(Program::makeEditorFor(s("a.c")));
    auto two = Vx::refCast<HighlightedTextEditor>(Program::makeEditorFor(s("b.c")));
    EXPECT_NE(one->theme.get(), two->theme.get());
    EXPECT_NE(one->tokenizer.get(), two->tokenizer.get());
    // The two suffixes differ but both entries name hash.json, so both editors must share one
    // tokenizer. Such a tokenizer must therefore not keep state that belongs to a single editor.
    EXPECT_EQ(Vx::refCast<HighlightedTextEditor>(Program::makeEditorFor(s("a.dss")))->tokenizer.get(),
              Vx::refCast<HighlightedTextEditor>(Program::makeEditorFor(s("b.txt")))->tokenizer.get());
}

// Checks the style of a bare editor first and then of the page that buildEditor wraps around that
// same editor.
TEST_F(PageFolder, EditorsAndPagesTakeTheIdeStyle) {
    Vx::IO::File::createDirectory(s("config"));
    // Has to be on disk before makeEditor runs, because the cacheLineBitmaps check below expects
    // the value from this file.
    Vx::IO::writeToFile(s(R"({"cacheLineBitmaps": true})"), s("config/shortcuts.json"));
    Ref<TextEditor> editor = Program::makeEditor();
    EXPECT_EQ(editor->textPen, pen(AppPen::text));
    EXPECT_EQ(editor->cursorPen, pen(AppPen::textDim));
    EXPECT_EQ(editor->backgroundPen, pen(AppPen::editorBg));
    EXPECT_TRUE(editor->fillLineBackgrounds);
    EXPECT_FALSE(editor->paintViaOffscreen);
    EXPECT_TRUE(editor->cacheLineBitmaps);
    // Only the presence of a font is checked, here and for the terminal and agent fonts below; no
    // face or size is required.
    EXPECT_TRUE(editor->font);
    EXPECT_EQ(editor->selectionPen, pen(AppPen::accent));
    EXPECT_EQ(editor->searchHitPen, pen(AppPen::hoverBg));
    EXPECT_EQ(editor->currentHitPen, pen(AppPen::selection));
    EXPECT_EQ(editor->thumbPen, pen(AppPen::muted));
    EXPECT_EQ(editor->scrollbarTrackPen, pen(AppPen::statusBg));
    EXPECT_EQ(editor->thumbActivePen, pen(AppPen::accent));
    EXPECT_EQ(editor->lineSpacing, 4.0);

    Ref<Vx::Uix::Panel> page = Program::buildEditor(editor);
    // The page holds the given editor itself, not a copy, so later changes to the editor show in
    // the page.
    EXPECT_EQ(page->getChild().get(), editor.get());
    EXPECT_EQ(page->backgroundPen, pen(AppPen::editorBg));
    EXPECT_FALSE(page->drawBorder);
    EXPECT_EQ(page->padding->left, 6);
    EXPECT_EQ(page->padding->right, 6);
    EXPECT_EQ(page->padding->top, 4);
    EXPECT_EQ(page->padding->bottom, 4);
    EXPECT_EQ(page->growX, 4);
    EXPECT_EQ(page->growY, 1);
    EXPECT_TRUE(Program::terminalFont());
    EXPECT_TRUE(Program::agentFont());
}

// Covers the edges as well as the case folding: a path shorter than the suffix ("x"), an empty
// suffix, which ends every path including the empty one, and a suffix that occurs only in the
// middle ("a.txt.bak").
TEST(EditorPagePaths, SuffixesCompareWithoutCase) {
    struct Case {
        const char* path;
        const char* suffix;
        bool ends;
    } cases[] = {{"/a/B.TXT", ".txt", true}, {"x", ".txt", false},     {"/a/b.md", "", true},
                 {"", "", true},             {"notes.Md", ".MD", true}, {"a.txt.bak", ".txt", false}};
    for (const Case& c : cases)
        EXPECT_EQ(Program::pathEndsWithIgnoreCase(s(c.path), s(c.suffix)), c.ends) << c.path << " " << c.suffix;
    // A null on either side answers false, even with the empty suffix that matches any real path.
    EXPECT_FALSE(Program::pathEndsWithIgnoreCase(nullptr, s("")));
    EXPECT_FALSE(Program::pathEndsWithIgnoreCase(s("a"), nullptr));
}

// The processor part does not matter: linux-x64 and linux-ppc64 are both Linux. The system name
// must fit more closely than its first letters, as mac-sim is Other and not MacOs.
TEST(EditorPagePaths, RoleFontFallbacksFollowThePlatformFamily) {
    using RiDir::PlatformFamily;
    struct Case {
        const char* platform;
        PlatformFamily::Value family;
    } cases[] = {{"macos-arm", PlatformFamily::MacOs}, {"macos-x64", PlatformFamily::MacOs},
                 {"linux-x64", PlatformFamily::Linux}, {"linux-ppc64", PlatformFamily::Linux},
                 {"aros-x64", PlatformFamily::Other},  {"amigaos", PlatformFamily::Other},
                 {"mac-sim", PlatformFamily::Other}};
    for (const Case& c : cases) EXPECT_EQ(PlatformFamily::of(s(c.platform)), c.family) << c.platform;
}

// --- Colours on screen -------------------------------------------------------------------------

struct Colored {
    std::string text;
    uint8_t pen;
};

// The texts that drawLine paints for line 0 of the editor, with their pens.
std::vector<Colored> paintedTexts(HighlightedTextEditor& editor) {
    // Records the drawing calls instead of producing pixels, which shows exactly how the line was
    // cut into texts and which pen each one had.
    Vx::Uix::Testing::RecordingGraphics g;
    editor.drawLine(g, editor.lines->get(0), 0, 0, 0, 0, 20);
    std::vector<Colored> out;
    for (const auto& call : g.calls)
        if (call.op == "drawString") out.push_back({call.text, call.foregroundPen});
    return out;
}

// The text must equal a whole drawn piece, quotes included, and the first match wins. A token that
// was split or merged with its neighbour is not found and gives 255, which fails the comparison as
// long as no expected pen has that index.
uint8_t penOfText(const std::vector<Colored>& painted, const std::string& text) {
    for (const Colored& c : painted)
        if (c.text == text) return c.pen;
    return 255;
}

// Checks colours twice over: through the recorded drawing calls and through the pixels of a window
// that was really painted.
class ColouredFiles : public PageFolder {
protected:
    void open(const char* path, const char* text) {
        auto pens = Vx::Lang::Array<uint8_t>::create(12);
        Vx::Uix::Screen::fillHostDrawInfoPens(pens, 12);
        // The screen uses the IDE's own palette, which is what makes its pixels comparable with
        // AppPen::rgbOf.
        screen = Vx::Uix::Screen::openScreen(32, 0, VX_STR("editor"), pens, Program::buildPalette(), 640, 120);
        window = VxTest::Headless::openWindow(640, 120, screen);
        ASSERT_TRUE(window->isOpen());
        editor = Vx::refCast<HighlightedTextEditor>(Program::makeEditorFor(s(path)));
        ASSERT_TRUE(editor);
        // Large enough that strokes hold pixels of the pure colour.
        editor->font = Vx::Uix::Font::loadFont(VX_STR("DejaVu Sans Mono"), 28);
        editor->setText(s(text));
        // The editor is the root view itself, with no page or tab bar around it, so pixelsOf can
        // use window coordinates as editor coordinates. Layout must come before paint, and paint
        // before any pixel is read.
        window->setRootView(editor);
        window->layout();
        window->paint();
    }
    // The guard covers a test that ended before open made a window. The window closes before the
    // base class clears the configuration.
    void TearDown() override {
        if (window) window->close();
        PageFolder::TearDown();
    }
    // How many pixels of the first text line between the columns show the pen's colour.
    int pixelsOf(AppPen logical, int32_t fromCol, int32_t toCol) {
        // Columns become pixels by measuring the text before them, so the range covers fromCol up
        // to but not including toCol.
        Ref<String> line = editor->lines->get(0);
        double x0 = editor->font->calculateStringWidth(line->substring(0, static_cast<uint32_t>(fromCol)));
        double x1 = editor->font->calculateStringWidth(line->substring(0, static_cast<uint32_t>(toCol)));
        // Pixels carry full opacity in the top byte: a colour 0x123456 is looked for as
        // 0xFF123456. The match is exact, so blended pixels at the edges of a stroke do not count.
        uint32_t want = 0xFF000000u | AppPen::rgbOf(logical.getValue());
        int found = 0;
        for (int y = 0; y < static_cast<int>(editor->getLineHeight()); y++)
            for (int x = static_cast<int>(x0); x < static_cast<int>(x1); x++)
                if (VxTest::Headless::pixel(*window, x, y) == want) found++;
        return found;
    }
    Ref<Vx::Uix::Screen> screen;
    Ref<Vx::Uix::Window> window;
    Ref<HighlightedTextEditor> editor;
};

// In the text, return fills columns 0 to 5 and the quoted string columns 7 to 10, hence the ranges
// 0, 6 and 7, 11. The zero counts prove that neither colour spills into the other token.
TEST_F(ColouredFiles, ACFileShowsKeywordsAndStringsInTheirPens) {
    open("main.c", "return \"hi\";");
    std::vector<Colored> painted = paintedTexts(*editor);
    EXPECT_EQ(penOfText(painted, "return"), pen(AppPen::accent));
    EXPECT_EQ(penOfText(painted, "\"hi\""), pen(AppPen::linkOrange));
    EXPECT_GT(pixelsOf(AppPen::accent, 0, 6), 0);
    EXPECT_EQ(pixelsOf(AppPen::linkOrange, 0, 6), 0);
    EXPECT_GT(pixelsOf(AppPen::linkOrange, 7, 11), 0);
    EXPECT_EQ(pixelsOf(AppPen::accent, 7, 11), 0);
}

// The key with its quotes fills columns 1 to 5 and the value columns 8 to 12. Both are quoted
// strings, so different pens show that the tokenizer tells a key from a value.
TEST_F(ColouredFiles, AJsonFileShowsKeysAndStringValuesInTheirPens) {
    open("data.json", "{\"key\": \"val\"}");
    std::vector<Colored> painted = paintedTexts(*editor);
    EXPECT_EQ(penOfText(painted, "\"key\""), pen(AppPen::skyBlue));
    EXPECT_EQ(penOfText(painted, "\"val\""), pen(AppPen::linkOrange));
    EXPECT_GT(pixelsOf(AppPen::skyBlue, 1, 6), 0);
    EXPECT_GT(pixelsOf(AppPen::linkOrange, 8, 13), 0);
    EXPECT_EQ(pixelsOf(AppPen::linkOrange, 1, 6), 0);
}

}  // namespace
