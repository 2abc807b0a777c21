// The language of a file from its name: the suffix table in its order, the base-name rule for
// makefiles, and the names of the languages.
#include <gtest/gtest.h>

#include <string>

#include "foundation/lang/String.h"
#include "ide/editing/FileLanguage.h"

namespace {

using RiDir::FileLanguage;
using RiDir::LanguageId;
using Vx::Lang::String;

TEST(FileLanguage, PicksTheLanguageFromTheName) {
    struct Case {
        const char* path;
        LanguageId language;
    } cases[] = {
        // Case is ignored and the text before the suffix does not matter.
        {"Main.C", LanguageId::C},
        {"src/util.HPP", LanguageId::C},
        {"a.CXX", LanguageId::C},
        {"x.cpp", LanguageId::C},
        {"x.hh", LanguageId::C},
        // Every suffix holds its dot, so no row swallows a neighbour's files.
        {"x.cs", LanguageId::CSHARP},
        {"x.csx", LanguageId::CSHARP},
        {"data.json", LanguageId::JSON},
        {"lib.js", LanguageId::JAVASCRIPT},
        {"Main.java", LanguageId::JAVA},
        {"boot.s", LanguageId::ASM},
        {"boot.a68", LanguageId::ASM},
        {"x.nasm", LanguageId::ASM},
        {"unit.pp", LanguageId::PASCAL},
        {"prog.LPR", LanguageId::PASCAL},
        {"style.SASS", LanguageId::CSS},
        {"page.phtml", LanguageId::PHP},
        {"script.rx", LanguageId::REXX},
        {"work:tools/go.arexx", LanguageId::REXX},
        {"prog.vxl", LanguageId::VELIN},
        {"layout.xml", LanguageId::XML},
        {"ci.yml", LanguageId::YAML},
        {"view.dss", LanguageId::DSS},
        {"rules.mk", LanguageId::MAKEFILE},
        {"x.makefile", LanguageId::MAKEFILE},
        // The base name decides only when no suffix matched.
        {"Makefile", LanguageId::MAKEFILE},
        {"work:GNUmakefile", LanguageId::MAKEFILE},
        {"dir/makefile", LanguageId::MAKEFILE},
        {"makefile.in", LanguageId::PLAIN},
        {"Makefile.bak", LanguageId::PLAIN},
        {"dir\\Makefile", LanguageId::PLAIN},
        {"README", LanguageId::PLAIN},
        {"notes.txt", LanguageId::PLAIN},
        {"src/", LanguageId::PLAIN},
        {"json", LanguageId::PLAIN},
        {"", LanguageId::PLAIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileLanguage::pickFor(String::fromUtf8(c.path)), c.language) << c.path;
    EXPECT_EQ(FileLanguage::pickFor(nullptr), LanguageId::PLAIN);
}

TEST(FileLanguage, NamesRoundTripIgnoringCase) {
    for (int32_t value = 0; value <= 15; value++) {
        auto id = static_cast<LanguageId>(value);
        std::string name = FileLanguage::nameOf(id);
        std::string lower;
        for (char ch : name) lower += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
        LanguageId back = LanguageId::PLAIN;
        ASSERT_TRUE(FileLanguage::fromName(String::fromUtf8(lower), back)) << name;
        EXPECT_EQ(back, id) << name;
    }
    LanguageId untouched = LanguageId::CSS;
    EXPECT_FALSE(FileLanguage::fromName(String::fromUtf8("cobol"), untouched));
    EXPECT_FALSE(FileLanguage::fromName(nullptr, untouched));
    EXPECT_EQ(untouched, LanguageId::CSS);
}

}  // namespace
