/*
 * Answers, for a file path, which configured tokenizer and which language name apply to its
 * extension. overrideTokenizer and languageFor both run ensureLoaded first, which fills the shared
 * entries map, and then look up the lower-cased result of extensionOf in it. A null answer means
 * the configuration has nothing to say. Grammars and scripts are loaded only when a path first
 * asks for them, and are then kept by source path for later callers.
 */
#include "ide/editing/HighlightingConfig.h"

#include <cstdio>
#include <string_view>

#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/json/JsonFileReading.h"
#include "foundation/json/JsonObject.h"
#include "foundation/json/JsonValue.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

namespace {

// A null path prints as an empty name. The flush puts the line out at once even when standard
// output is buffered.
void reportFailure(const char* what, const Ref<String>& path) {
    std::printf("[highlight] failed to load %s: %s -- using internal\n", what,
                Vx::Lang::LogLine::escape(path ? path->view() : "").c_str());
    std::fflush(stdout);
}

}  // namespace

void HighlightingConfig::ensureLoaded() {
    VX_FRAME();
    // Made before the loaded check and before any reading, so the callers can use entries without
    // a null test even when the file gave nothing.
    if (!entries) entries = Vx::make<EntryMap>();
    if (loaded) return;
    // Before anything can fail, so that the file is tried once per run.
    loaded = true;
    // Each file type on its own: one that cannot be taken is left out, and told.
    Vx::Json::JsonFileReading file(configPath, Vx::Json::JsonFileReading::Written::Never);
    Vx::Json::JsonFields fileTypes = file.root().fields(VX_STR("fileTypes"));
    for (const Ref<String>& key : fileTypes.keys()) {
        Vx::Json::JsonFields member = fileTypes.fields(key);
        if (!member.present()) continue;
        auto entry = Vx::make<HighlightingEntry>();
        member.readString(VX_STR("mode"), entry->mode);
        // The key that is present decides, not the mode: an entry with both keys takes "rules".
        if (member.has(VX_STR("rules")))
            member.readString(VX_STR("rules"), entry->sourcePath);
        else
            member.readString(VX_STR("script"), entry->sourcePath);
        member.readString(VX_STR("language"), entry->language);
        // Lower-cased to match what extensionOf returns; keys that differ only in case, such as
        // "H" and "h", share one entry and the later one stays.
        entries->set(key->toLowerCase(), entry);
    }
}

// Scans from the end, so the last dot counts: "src/Main.CPP" gives "cpp" and "a.tar.gz" gives
// "gz". A separator met first ends the search, so the dot in "v1.2/readme" is not taken for one of
// the file name.
Ref<String> HighlightingConfig::extensionOf(const Ref<String>& path) {
    if (!path || path->isEmpty()) return nullptr;
    for (int32_t i = path->length() - 1; i >= 0; i--) {
        uint16_t unit = path->unitAt(static_cast<uint32_t>(i));
        if (unit == '/' || unit == ':') return nullptr;
        if (unit == '.') return i + 1 < path->length() ? path->substringToEnd(static_cast<uint32_t>(i + 1))->toLowerCase() : nullptr;
    }
    return nullptr;
}

Ref<Syntax::SyntaxTokenizer> HighlightingConfig::overrideTokenizer(const Ref<String>& path) {
    VX_FRAME();
    ensureLoaded();
    Ref<String> extension = extensionOf(path);
    if (!extension || !entries->containsKey(extension)) return nullptr;
    Ref<HighlightingEntry> entry = entries->get(extension);
    // The view borrows the text of entry->mode, which the local entry reference keeps alive
    // through the comparisons. A null mode becomes an empty view and matches neither name.
    std::string_view mode = entry->mode ? entry->mode->view() : std::string_view();
    if (mode == "custom-rules") return loadGrammar(entry->sourcePath);
    if (mode == "custom-script") return loadScript(entry->sourcePath);
    return nullptr;
}

Ref<String> HighlightingConfig::languageFor(const Ref<String>& path) {
    VX_FRAME();
    ensureLoaded();
    Ref<String> extension = extensionOf(path);
    if (!extension || !entries->containsKey(extension)) return nullptr;
    return entries->get(extension)->language;
}

Ref<Syntax::GrammarTokenizer> HighlightingConfig::loadGrammar(const Ref<String>& path) {
    VX_FRAME();
    if (!path || path->isEmpty()) return nullptr;
    if (!grammarCache) grammarCache = Vx::make<GrammarMap>();
    if (grammarCache->containsKey(path)) return grammarCache->get(path);
    Ref<Syntax::GrammarTokenizer> grammar;
    try {
        grammar = Syntax::GrammarTokenizer::load(path);
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        // Reported below like any grammar that does not load.
    }
    if (!grammar) {
        reportFailure("rules", path);
        return nullptr;
    }
    // Only a loaded grammar is stored, so a failure is met again, and reported again, at the next
    // call. Every caller gets this same object.
    grammarCache->set(path, grammar);
    return grammar;
}

Ref<Syntax::SyntaxTokenizer> HighlightingConfig::loadScript(const Ref<String>& path) {
    VX_FRAME();
    if (!path || path->isEmpty()) return nullptr;
    if (!scriptCache) scriptCache = Vx::make<ScriptMap>();
    // The cached script is never handed out itself; the first caller too gets its tokenizer from
    // forAnotherFile.
    if (scriptCache->containsKey(path)) return scriptCache->get(path)->forAnotherFile();
    Ref<Syntax::ScriptedTokenizer> script = Syntax::ScriptedTokenizer::load(path);
    if (!script) {
        reportFailure("script", path);
        return nullptr;
    }
    scriptCache->set(path, script);
    return script->forAnotherFile();
}

}  // namespace RiDir
