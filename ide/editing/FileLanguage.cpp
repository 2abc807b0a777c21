/*
 * Picks a file's language by testing its path against a table of suffixes, and turns languages
 * into names and back. The suffix table is searched in order, while the name table is indexed by
 * the language's numeric value, so the two are ordered independently.
 */
#include "ide/editing/FileLanguage.h"

#include <string_view>

namespace RiDir {

namespace {

struct SuffixRow {
    // Suffixes are lower case, as the path is lowered before the test, and keep their dot, so
    // "a.css" does not match ".s".
    LanguageId language;
    std::initializer_list<std::string_view> suffixes;
};

// In the order of the tests: the first row whose suffix ends the path wins.
const SuffixRow suffixTable[] = {
    {LanguageId::VELIN, {".vxl"}},
    {LanguageId::JSON, {".json"}},
    {LanguageId::C, {".c", ".h", ".cpp", ".hpp", ".cc", ".cxx", ".hh", ".hxx"}},
    {LanguageId::XML, {".xml"}},
    {LanguageId::JAVASCRIPT, {".js"}},
    {LanguageId::JAVA, {".java"}},
    {LanguageId::CSHARP, {".cs", ".csx"}},
    {LanguageId::DSS, {".dss"}},
    {LanguageId::MAKEFILE, {".mk", ".makefile"}},
    {LanguageId::YAML, {".yml", ".yaml"}},
    {LanguageId::PHP, {".php", ".phtml"}},
    {LanguageId::REXX, {".rexx", ".arexx", ".rx"}},
    {LanguageId::ASM, {".asm", ".s", ".nasm", ".a68"}},
    {LanguageId::PASCAL, {".pas", ".pp", ".dpr", ".lpr"}},
    {LanguageId::CSS, {".css", ".scss", ".sass"}},
};

// Indexed by LanguageId value: the order must follow the enumerators, and a new entry needs the
// bound 15 raised in nameOf and fromName.
const char* const languageNames[] = {"PLAIN", "VELIN", "JSON", "C",    "MAKEFILE", "XML",
                                     "JAVASCRIPT", "DSS", "JAVA", "CSHARP", "YAML", "PHP",
                                     "REXX", "ASM", "PASCAL", "CSS"};

}  // namespace

LanguageId FileLanguage::pickFor(const Vx::Ref<Vx::Lang::String>& path) {
    if (!path || path->isEmpty()) return LanguageId::PLAIN;
    Vx::Ref<Vx::Lang::String> lowered = path->toLowerCase();
    std::string_view text = lowered->view();
    for (const SuffixRow& row : suffixTable)
        for (std::string_view suffix : row.suffixes)
            if (text.ends_with(suffix)) return row.language;
    // "src/Makefile", lowered, is cut after the slash to "makefile"; without a separator the whole
    // path is the base name.
    size_t cut = text.find_last_of("/:");
    std::string_view base = cut == std::string_view::npos ? text : text.substr(cut + 1);
    if (base == "makefile" || base == "gnumakefile") return LanguageId::MAKEFILE;
    return LanguageId::PLAIN;
}

const char* FileLanguage::nameOf(LanguageId id) noexcept {
    int32_t value = getValue(id);
    // A value outside 0 to 15 must not index the table.
    return value >= 0 && value <= 15 ? languageNames[value] : "PLAIN";
}

// On false, id keeps what the caller had in it.
bool FileLanguage::fromName(const Vx::Ref<Vx::Lang::String>& name, LanguageId& id) {
    if (!name) return false;
    Vx::Ref<Vx::Lang::String> upper = name->toUpperCase();
    for (int32_t value = 0; value <= 15; value++)
        if (upper->view() == languageNames[value]) {
            id = static_cast<LanguageId>(value);
            return true;
        }
    return false;
}

}  // namespace RiDir
