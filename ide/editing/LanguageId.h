// RiDir::LanguageId: the language a file is written in, as its name tells (FileLanguage).
#pragma once

#include <cstdint>

namespace RiDir {

enum class LanguageId : int32_t {
    PLAIN = 0,
    VELIN = 1,
    JSON = 2,
    C = 3,
    MAKEFILE = 4,
    XML = 5,
    JAVASCRIPT = 6,
    DSS = 7,
    JAVA = 8,
    CSHARP = 9,
    YAML = 10,
    PHP = 11,
    REXX = 12,
    ASM = 13,
    PASCAL = 14,
    CSS = 15,
};

inline int32_t getValue(LanguageId id) noexcept { return static_cast<int32_t>(id); }

}  // namespace RiDir
