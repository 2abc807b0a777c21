// RiDir::HighlightingConfig: the user's highlighting overrides by file extension, from
// "config/highlighting.json" under the start-up folder.
//
// The file maps extensions (without the dot, any case) under "fileTypes" to an entry that can
// replace the built-in tokenizer by a JSON grammar ("custom-rules") or a highlighter script
// ("custom-script"), and can name the behaviour stem for the type ("language"). It is read
// once, at the first question of the run; a missing or broken file leaves every file type with
// its built-in highlighting, silently. Each grammar or script path is loaded once and shared
// by every editor of its file types (a script gives each editor a tokenizer of its own over
// the one loaded script, which keeps what went wrong in that file); one that fails to load is
// reported on standard output and tried again by the next editor page.
//
// Main thread only.
#pragma once

#include "foundation/collections/HashMap.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"
#include "ide/editing/HighlightingEntry.h"
#include "ide/syntax/GrammarTokenizer.h"
#include "ide/syntax/ScriptedTokenizer.h"
#include "ide/syntax/SyntaxTokenizer.h"

namespace RiDir {

class HighlightingConfig : public Vx::Lang::Object {
    VX_OBJECT(HighlightingConfig, "RiDir.HighlightingConfig", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using EntryMap = Vx::Collections::HashMap<StringRef, Vx::Ref<HighlightingEntry>>;
    using GrammarMap = Vx::Collections::HashMap<StringRef, Vx::Ref<Syntax::GrammarTokenizer>>;
    using ScriptMap = Vx::Collections::HashMap<StringRef, Vx::Ref<Syntax::ScriptedTokenizer>>;

    // Reads the file on the first call of the run; later calls do nothing.
    static void ensureLoaded();
    // The lower-cased text after the last dot of the file name; null when there is none or
    // it is empty.
    static StringRef extensionOf(const StringRef& path);
    // The configured tokenizer for the path; null to keep the built-in one.
    static Vx::Ref<Syntax::SyntaxTokenizer> overrideTokenizer(const StringRef& path);
    // The configured behaviour stem for the path, or null.
    static StringRef languageFor(const StringRef& path);
    // The shared grammar tokenizer of the path, or null (reported) when it does not load.
    static Vx::Ref<Syntax::GrammarTokenizer> loadGrammar(const StringRef& path);
    // A tokenizer for one more file over the shared highlighter script of the path, or null
    // (reported) when the script does not load.
    static Vx::Ref<Syntax::SyntaxTokenizer> loadScript(const StringRef& path);

    static inline StringRef configPath = VX_STR("config/highlighting.json");
    static inline bool loaded = false;
    // Made on first use.
    static inline Vx::Ref<EntryMap> entries;
    static inline Vx::Ref<GrammarMap> grammarCache;
    static inline Vx::Ref<ScriptMap> scriptCache;
};

}  // namespace RiDir
