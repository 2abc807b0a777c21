// RiDir::LanguageBehaviour: how the highlighting editor reacts to typing in one language.
//
// One behaviour per language stem, read from "syntax/" + stem + ".behaviour.json" under the
// start-up folder the first time an editor of that stem is made, and shared by every editor
// of the stem until the process ends. The file holds one JSON object with any of the keys
// "autoIndent", "autoPairBrackets", "commentLinePrefix" and "indentSize"; a missing key keeps
// its default. A file that is missing, empty or malformed, or has a value of the wrong kind,
// is ignored whole and the stem edits with the defaults; nothing is reported. The editor only
// reads the four fields.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "foundation/collections/HashMap.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"
#include "ide/editing/LanguageId.h"

namespace RiDir {

class LanguageBehaviour : public Vx::Lang::Object {
    VX_OBJECT(LanguageBehaviour, "RiDir.LanguageBehaviour", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using StemMap = Vx::Collections::HashMap<StringRef, Vx::Ref<LanguageBehaviour>>;

    LanguageBehaviour() = default;

    bool autoIndent = false;
    bool autoPairBrackets = false;
    // Null or empty switches the line-comment command off.
    StringRef commentLinePrefix;
    // Spaces per indentation level, always within minIndentSize to maxIndentSize.
    int32_t indentSize = defaultIndentSize;

    // The built-in stem of a detected language; null for PLAIN, DSS and YAML.
    static StringRef stemForLang(LanguageId language);
    // The behaviour of the language's stem, or null when it has none.
    static Vx::Ref<LanguageBehaviour> behaviourFor(LanguageId language);
    // Loaded at most once per stem and then shared; null only for a null or empty stem.
    static Vx::Ref<LanguageBehaviour> behaviourForStem(const StringRef& stem);
    // The stem's file, or a new behaviour with the defaults.
    static Vx::Ref<LanguageBehaviour> loadOrDefault(const StringRef& stem);
    // Null when the file is missing, a folder, empty or not a valid behaviour object.
    static Vx::Ref<LanguageBehaviour> loadFromFile(const StringRef& path);

    static constexpr int32_t defaultIndentSize = 4;
    static constexpr int32_t minIndentSize = 1;
    static constexpr int32_t maxIndentSize = 16;
    static inline StringRef folder = VX_STR("syntax/");
    static inline StringRef fileSuffix = VX_STR(".behaviour.json");
    // Made on first use.
    static inline Vx::Ref<StemMap> byStem;
};

}  // namespace RiDir
