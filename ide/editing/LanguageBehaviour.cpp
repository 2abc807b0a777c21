/*
 * Turns a language id or a stem into the editing settings read from that stem's JSON file. An id
 * is mapped to a stem first, then both ways meet in behaviourForStem, which looks in the shared
 * byStem map and loads only on a miss. Callers asking for the same stem share one object, so a
 * change made through one is seen by the others.
 */
#include "ide/editing/LanguageBehaviour.h"

#include <cmath>

#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/json/JsonObject.h"
#include "foundation/json/JsonParser.h"
#include "foundation/json/JsonValue.h"
#include "foundation/lang/Exception.h"
#include "foundation/util/TextParser.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

namespace {

// Indexed by LanguageId; null where the language has no behaviour file.
const char* const stemTable[] = {nullptr,   "velin", "json", "c",   "makefile", "xml",    "js",  nullptr,
                                 "java",    "cs",    nullptr, "php", "rexx",     "asm",    "pascal", "css"};

// The number as a level width: an integral count clamped into range, so a file cannot make
// Enter insert no indentation or thousands of spaces.
int32_t clampedIndent(double value) {
    // Must come before the comparisons: NaN fails both of them and would reach the cast, which is
    // undefined for it. Infinities take the default too, not the nearer bound.
    if (!std::isfinite(value)) return LanguageBehaviour::defaultIndentSize;
    if (value < LanguageBehaviour::minIndentSize) return LanguageBehaviour::minIndentSize;
    if (value > LanguageBehaviour::maxIndentSize) return LanguageBehaviour::maxIndentSize;
    // In range by now, so the cast cannot overflow; it drops the fraction, as 3.7 becomes 3.
    return static_cast<int32_t>(value);
}

}  // namespace

Ref<String> LanguageBehaviour::stemForLang(LanguageId language) {
    int32_t value = getValue(language);
    // The id is the position in stemTable, so the table must keep the order of the enum: 1 gives
    // "velin", while 7 has a null slot and 16 lies past the end, and both give null.
    if (value < 0 || value >= static_cast<int32_t>(std::size(stemTable)) || !stemTable[value]) return nullptr;
    return String::fromUtf8(stemTable[value]);
}

// Null here means the language has no stem; a stem whose file cannot be used still gives an
// object, with the default settings.
Ref<LanguageBehaviour> LanguageBehaviour::behaviourFor(LanguageId language) {
    VX_FRAME();
    Ref<String> stem = stemForLang(language);
    return stem ? behaviourForStem(stem) : nullptr;
}

Ref<LanguageBehaviour> LanguageBehaviour::behaviourForStem(const Ref<String>& stem) {
    VX_FRAME();
    if (!stem || stem->isEmpty()) return nullptr;
    if (!byStem) byStem = Vx::make<StemMap>();
    if (byStem->containsKey(stem)) return byStem->get(stem);
    Ref<LanguageBehaviour> behaviour = loadOrDefault(stem);
    // Defaults are stored like loaded settings, so a missing or broken file is tried once per stem
    // and not at every call.
    byStem->set(stem, behaviour);
    return behaviour;
}

Ref<LanguageBehaviour> LanguageBehaviour::loadOrDefault(const Ref<String>& stem) {
    VX_FRAME();
    Ref<LanguageBehaviour> loaded = loadFromFile(String::concat({folder.get(), stem.get(), fileSuffix.get()}));
    return loaded ? loaded : Vx::make<LanguageBehaviour>();
}

Ref<LanguageBehaviour> LanguageBehaviour::loadFromFile(const Ref<String>& path) {
    VX_FRAME();
    try {
        Vx::IO::File file(path);
        if (!file.exists() || file.isDirectory()) return nullptr;
        Ref<String> text = Vx::IO::readFromFile(path);
        if (!text || text->isEmpty()) return nullptr;
        Vx::Json::JsonParser parser(Vx::make<Vx::Util::Parsers::Text::TextParser>(text));
        Ref<Vx::Json::JsonObject> object = parser.parse()->asObject();
        // Filled as a local and returned only at the end: when a later key raises, the settings
        // already read are dropped with it and the caller falls back to defaults throughout. An
        // absent key leaves the value the new object starts with.
        auto behaviour = Vx::make<LanguageBehaviour>();
        if (object->has(VX_STR("autoIndent"))) behaviour->autoIndent = object->getBool(VX_STR("autoIndent"));
        if (object->has(VX_STR("autoPairBrackets")))
            behaviour->autoPairBrackets = object->getBool(VX_STR("autoPairBrackets"));
        if (object->has(VX_STR("commentLinePrefix")))
            behaviour->commentLinePrefix = object->getString(VX_STR("commentLinePrefix"));
        // Read as a double so that clampedIndent sees fractions and huge numbers before they are
        // narrowed.
        if (object->has(VX_STR("indentSize")))
            behaviour->indentSize = clampedIndent(object->getValue(VX_STR("indentSize"))->asDouble());
        return behaviour;
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return nullptr;
    }
}

}  // namespace RiDir
