// The program's editor pages: the editor a file path gets (its language, tokenizer, theme and
// editing behaviour), the styling every editor shares, the padded page around an editor, the
// role fonts with their per-platform fallbacks, and the case-blind suffix test of paths.
//
// Built-in tokenizers and themes are new for every editor; configured tokenizers and
// behaviours are shared through the caches of HighlightingConfig and LanguageBehaviour. Every
// editor is a HighlightedTextEditor, the plain ones without a tokenizer, so that every tab
// handles keys and selection alike.
#include "foundation/lang/Exception.h"
#include "foundation/lang/Runtime.h"
#include "ide/editing/FileLanguage.h"
#include "ide/editing/HighlightedTextEditor.h"
#include "ide/editing/HighlightingConfig.h"
#include "ide/editing/LanguageBehaviour.h"
#include "ide/program/Program.h"
#include "ide/settings/AppPen.h"
#include "ide/settings/FontConfig.h"
#include "ide/settings/Pens.h"
#include "ide/settings/PlatformFamily.h"
#include "ide/settings/ShortcutsConfig.h"
#include "ide/syntax/AsmTokenizer.h"
#include "ide/syntax/CTokenizer.h"
#include "ide/syntax/CsharpTokenizer.h"
#include "ide/syntax/CssTokenizer.h"
#include "ide/syntax/DefaultSyntaxTheme.h"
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
#include "toolkit/controls/Panel.h"
#include "toolkit/editor/TextEditor.h"
#include "toolkit/graphics/Font.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;
using Vx::Uix::TextEditor;

// A configured tokenizer for the path is asked for first, so a file that FileLanguage takes for
// PLAIN can still get colours. Only without one does the built-in language decide, and both early
// returns then give the plain editor of makeEditor, with no theme and no behaviour set here.
Ref<TextEditor> Program::makeEditorFor(const StringRef& path) {
    VX_FRAME();
    LanguageId language = FileLanguage::pickFor(path);
    Ref<Syntax::SyntaxTokenizer> tokenizer = HighlightingConfig::overrideTokenizer(path);
    if (!tokenizer) {
        if (language == LanguageId::PLAIN) return makeEditor();
        tokenizer = tokenizerFor(language);
        // DSS comes this way: it is a language of its own, but tokenizerFor has no tokenizer for
        // it and answers null.
        if (!tokenizer) return makeEditor();
    }
    auto editor = Vx::make<HighlightedTextEditor>();
    editor->tokenizer = tokenizer;
    Ref<Syntax::SyntaxTheme> theme = Syntax::DefaultSyntaxTheme::makeIdeDefault();
    // Both pens take the application's text pen, the one styleEditor gives as textPen, so
    // uncoloured words look the same in a highlighted and in a plain editor. The theme was made
    // for this editor just above, so changing it here touches no other tab.
    theme->defaultPen = Pens::resolvePen(AppPen::text);
    theme->sourcePen = Pens::resolvePen(AppPen::text);
    editor->theme = theme;
    // The stem names the configured language of the path. When there is one, its behaviour wins
    // over that of the built-in language; a null or empty stem falls back to the LanguageId, which
    // is how a file with a built-in tokenizer and no configuration gets its behaviour.
    StringRef stem = HighlightingConfig::languageFor(path);
    editor->behaviour = stem && !stem->isEmpty() ? LanguageBehaviour::behaviourForStem(stem)
                                                 : LanguageBehaviour::behaviourFor(language);
    // This sets no tokenizer, theme or behaviour, so what was chosen above stays. The answer is
    // the same editor and can be dropped.
    styleEditor(editor);
    return editor;
}

Ref<TextEditor> Program::makeEditor() {
    VX_FRAME();
    // The highlighting editor without a tokenizer paints plain text, and it is the one that
    // maps the configured shortcuts and selection style: a file with no colours takes the same
    // keys as every other.
    return styleEditor(Vx::make<HighlightedTextEditor>());
}

// Changes the editor it is given and answers that same reference, so makeEditor can make, style
// and return in one expression. The pens, the font and the bitmap option are looked up at the time
// of the call and stored in the editor.
Ref<TextEditor> Program::styleEditor(const Ref<TextEditor>& editor) {
    VX_FRAME();
    editor->textPen = Pens::resolvePen(AppPen::text);
    editor->cursorPen = Pens::resolvePen(AppPen::textDim);
    editor->backgroundPen = Pens::resolvePen(AppPen::editorBg);
    editor->fillLineBackgrounds = true;
    editor->paintViaOffscreen = false;
    // The option is copied from the active shortcut configuration, which must exist by the time
    // the first editor is made.
    editor->cacheLineBitmaps = ShortcutsConfig::active()->cacheLineBitmaps;
    editor->font = roleFont(VX_STR("editor"), VX_STR("Menlo"), 8, VX_STR("DejaVu Sans Mono"), 8, VX_STR("topaz.font"), 8);
    editor->selectionPen = Pens::resolvePen(AppPen::accent);
    editor->selectedTextPen = Pens::resolvePen(AppPen::textBright);
    editor->searchHitPen = Pens::resolvePen(AppPen::hoverBg);
    editor->currentHitPen = Pens::resolvePen(AppPen::selection);
    editor->thumbPen = Pens::resolvePen(AppPen::muted);
    editor->scrollbarTrackPen = Pens::resolvePen(AppPen::statusBg);
    editor->thumbActivePen = Pens::resolvePen(AppPen::accent);
    editor->lineSpacing = 4.0;
    return editor;
}

// Null means that the language has no tokenizer, and the caller must be ready for it. There is no
// default case: a LanguageId added without a case here reaches the last return, and its files open
// as plain text unless a tokenizer is configured for them.
Ref<Syntax::SyntaxTokenizer> Program::tokenizerFor(LanguageId language) {
    VX_FRAME();
    switch (language) {
        case LanguageId::VELIN: return Vx::make<Syntax::VelinTokenizer>();
        case LanguageId::JSON: return Vx::make<Syntax::JsonTokenizer>();
        case LanguageId::C: return Vx::make<Syntax::CTokenizer>();
        case LanguageId::MAKEFILE: return Vx::make<Syntax::MakefileTokenizer>();
        case LanguageId::XML: return Vx::make<Syntax::XmlTokenizer>();
        case LanguageId::JAVASCRIPT: return Vx::make<Syntax::JsTokenizer>();
        case LanguageId::JAVA: return Vx::make<Syntax::JavaTokenizer>();
        case LanguageId::CSHARP: return Vx::make<Syntax::CsharpTokenizer>();
        case LanguageId::YAML: return Vx::make<Syntax::YamlTokenizer>();
        case LanguageId::PHP: return Vx::make<Syntax::PhpTokenizer>();
        case LanguageId::REXX: return Vx::make<Syntax::RexxTokenizer>();
        case LanguageId::ASM: return Vx::make<Syntax::AsmTokenizer>();
        case LanguageId::PASCAL: return Vx::make<Syntax::PascalTokenizer>();
        case LanguageId::CSS: return Vx::make<Syntax::CssTokenizer>();
        case LanguageId::PLAIN:
        case LanguageId::DSS: return nullptr;
    }
    return nullptr;
}

// The page has the same background pen as the editors, so the padding looks like part of the text
// area. Its growY is already 1, so EditorTabs::showPage leaves it as it is.
Ref<Vx::Uix::Panel> Program::buildEditor(const Ref<Vx::Uix::View>& content) {
    VX_FRAME();
    auto page = Vx::make<Vx::Uix::Panel>();
    page->backgroundPen = Pens::resolvePen(AppPen::editorBg);
    page->drawBorder = false;
    page->setPadding(6, 4);
    page->growX = 4;
    page->growY = 1;
    page->setChild(content);
    return page;
}

// The platform decides which one of the three name and size pairs goes to FontConfig::get as the
// fallback for the role. The third pair is also the default for a family that is neither MacOs nor
// Linux. For the editor role on Linux the call becomes get("editor", "DejaVu Sans Mono", 8).
Ref<Vx::Uix::Font> Program::roleFont(const StringRef& role, const StringRef& macName, uint8_t macSize,
                                     const StringRef& linuxName, uint8_t linuxSize, const StringRef& amigaName,
                                     uint8_t amigaSize) {
    VX_FRAME();
    switch (PlatformFamily::of(Vx::Lang::Runtime::getPlatform())) {
        case PlatformFamily::MacOs: return FontConfig::get(role, macName, macSize);
        case PlatformFamily::Linux: return FontConfig::get(role, linuxName, linuxSize);
        default: return FontConfig::get(role, amigaName, amigaSize);
    }
}

Ref<Vx::Uix::Font> Program::terminalFont() {
    return roleFont(VX_STR("terminal"), VX_STR("Menlo"), 14, VX_STR("DejaVu Sans Mono"), 14, VX_STR("topaz.font"), 8);
}

// The fallbacks equal those of terminalFont, but the role differs, so the two can be configured
// apart.
Ref<Vx::Uix::Font> Program::agentFont() {
    return roleFont(VX_STR("agent"), VX_STR("Menlo"), 14, VX_STR("DejaVu Sans Mono"), 14, VX_STR("topaz.font"), 8);
}

bool Program::pathEndsWithIgnoreCase(const StringRef& path, const StringRef& suffix) {
    // A null on either side, or a suffix longer than the path, is no match. Otherwise both are
    // lowered before they are compared, so "Main.VXS" ends with ".vxs".
    if (!path || !suffix || suffix->length() > path->length()) return false;
    return path->toLowerCase()->endsWith(suffix->toLowerCase());
}

}  // namespace RiDir
