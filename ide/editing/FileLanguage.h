// RiDir::FileLanguage: the language of a file, from its name alone (never its content).
#pragma once

#include "foundation/lang/String.h"
#include "ide/editing/LanguageId.h"

namespace RiDir {

class FileLanguage {
public:
    // The first suffix of the table that the lower-cased path ends with decides; without one,
    // a base name "makefile" or "gnumakefile" is a makefile and anything else plain text.
    static LanguageId pickFor(const Vx::Ref<Vx::Lang::String>& path);

    // The constant's name ("PLAIN", "VELIN", ... "CSS"), and back, ignoring case; false for a
    // name that is no language.
    static const char* nameOf(LanguageId id) noexcept;
    static bool fromName(const Vx::Ref<Vx::Lang::String>& name, LanguageId& id);

private:
    FileLanguage() = delete;
};

}  // namespace RiDir
