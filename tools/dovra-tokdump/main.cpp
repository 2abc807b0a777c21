// dovra-tokdump: runs the IDE's built-in tokenizers over files, outside the IDE.
//
//   dovra-tokdump --lang L FILE...          one JSON line per line of text: its runs
//                                           [start, length, scope] and its end state
//   dovra-tokdump --lang L --check FILE...  the run rules (TokenRunCheck) on every line;
//                                           exits 1 at the first line that breaks one
//   dovra-tokdump --lang L --bench FILE...  tokenizing speed per language, in MB/s
//
// L is a language name ("C", "JAVASCRIPT", ..., any case) or "auto", which picks each
// file's language by its name as the editor does; a file whose language has no built-in
// tokenizer is then skipped with a note. A file is read as the editor reads it (UTF-8 when
// its bytes are, ISO-8859-1 otherwise; a file whose every line ends in CR LF loses the CRs)
// and cut into lines by the editor's own line buffer (at line feeds only, so a line keeps
// any other carriage return, and a final line feed leaves an empty last line), exactly as the
// editor hands lines to its tokenizer. Line numbers count from 1. Positions and lengths are
// UTF-16 units of the line. Each file's lines are tokenized from the default state, each
// line from the end state of the one before.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonObject.h"
#include "foundation/lang/Exception.h"
#include "ide/editing/FileLanguage.h"
#include "ide/editing/TextFileFormat.h"
#include "ide/program/Program.h"
#include "ide/syntax/TokenRunCheck.h"
#include "toolkit/editor/LineBuffer.h"

namespace {

using RiDir::LanguageId;
using RiDir::Syntax::SyntaxTokenizer;
using RiDir::Syntax::TokenizedLine;
using RiDir::Syntax::TokenizerState;
using RiDir::Syntax::TokenRunCheck;
using Vx::Ref;
using Vx::Lang::String;

enum class Mode { Dump, Check, Bench };

int usage() {
    std::fprintf(stderr,
                 "usage: dovra-tokdump --lang LANGUAGE|auto [--check | --bench] FILE...\n"
                 "languages: VELIN JSON C MAKEFILE XML JAVASCRIPT JAVA CSHARP YAML PHP REXX ASM PASCAL CSS\n");
    return 2;
}

// The lines of a file as the editor holds them; bytes counts the text's UTF-8.
struct FileLines {
    Ref<Vx::Uix::LineBuffer> lines;
    size_t bytes = 0;
};

FileLines readLines(const Ref<String>& path) {
    Ref<String> text;
    RiDir::TextFileFormat::read(path, text);
    return FileLines{Vx::Uix::LineBuffer::fromText(text), static_cast<size_t>(text->byteLength())};
}

// The exceptions the run rules allow, by language.
TokenRunCheck::Order orderFor(LanguageId language) {
    if (language == LanguageId::JSON) return TokenRunCheck::Order::InsideAllowed;
    if (language == LanguageId::MAKEFILE) return TokenRunCheck::Order::SharedStartAllowed;
    return TokenRunCheck::Order::Ascending;
}

void dumpLine(const Ref<String>& path, int32_t number, const TokenizedLine& result) {
    auto runs = Vx::make<Vx::Json::JsonArray>();
    for (const Ref<RiDir::Syntax::TokenRun>& run : *result.runs) {
        auto triple = Vx::make<Vx::Json::JsonArray>();
        triple->addInt(run->start);
        triple->addInt(run->length);
        if (run->scopeName)
            triple->addString(run->scopeName);
        else
            triple->addNull();
        runs->addArray(triple);
    }
    auto end = Vx::make<Vx::Json::JsonObject>();
    end->putBool(VX_STR("inBlockComment"), result.endState->inBlockComment);
    end->putBool(VX_STR("inSecondBlock"), result.endState->inSecondBlock);
    auto line = Vx::make<Vx::Json::JsonObject>();
    line->putString(VX_STR("file"), path);
    line->putInt(VX_STR("line"), number);
    line->putArray(VX_STR("runs"), runs);
    line->putObject(VX_STR("end"), end);
    Ref<String> text = line->toJsonString();
    std::fwrite(text->bytes(), 1, static_cast<size_t>(text->byteLength()), stdout);
    std::fputc('\n', stdout);
}

// Tokenizing time per language, over every pass.
struct BenchTotal {
    LanguageId language;
    double bytes = 0;
    double seconds = 0;
    size_t files = 0;
};

// Tokenizes the file's lines pass after pass for at least half a second.
void benchFile(const SyntaxTokenizer& tokenizer, const FileLines& file, BenchTotal& total) {
    using Clock = std::chrono::steady_clock;
    double seconds = 0;
    int passes = 0;
    while (passes < 1 || seconds < 0.5) {
        Clock::time_point begin = Clock::now();
        Ref<TokenizerState> state = tokenizer.defaultState();
        for (int32_t i = 0; i < file.lines->getSize(); i++)
            state = tokenizer.tokenizeLine(file.lines->get(i), state)->endState;
        seconds += std::chrono::duration<double>(Clock::now() - begin).count();
        passes++;
    }
    total.bytes += static_cast<double>(file.bytes) * passes;
    total.seconds += seconds;
    total.files++;
}

int run(int argc, char** argv) {
    Ref<String> languageName;
    Mode mode = Mode::Dump;
    std::vector<Ref<String>> paths;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--lang") == 0 && i + 1 < argc)
            languageName = String::fromUtf8(argv[++i]);
        else if (std::strcmp(argv[i], "--check") == 0)
            mode = Mode::Check;
        else if (std::strcmp(argv[i], "--bench") == 0)
            mode = Mode::Bench;
        else if (std::strcmp(argv[i], "--") == 0)
            for (i++; i < argc; i++) paths.push_back(String::fromUtf8(argv[i]));
        else if (argv[i][0] == '-' && argv[i][1] != 0)
            return usage();
        else
            paths.push_back(String::fromUtf8(argv[i]));
    }
    if (!languageName || paths.empty()) return usage();
    const bool automatic = languageName->toLowerCase()->view() == "auto";
    LanguageId chosen = LanguageId::PLAIN;
    if (!automatic && !RiDir::FileLanguage::fromName(languageName, chosen)) {
        std::fprintf(stderr, "dovra-tokdump: unknown language %s\n", languageName->cString());
        return usage();
    }

    std::vector<BenchTotal> totals;
    size_t checkedLines = 0, checkedFiles = 0;
    for (const Ref<String>& path : paths) {
        LanguageId language = automatic ? RiDir::FileLanguage::pickFor(path) : chosen;
        Ref<SyntaxTokenizer> tokenizer = RiDir::Program::tokenizerFor(language);
        if (!tokenizer) {
            std::fprintf(stderr, "dovra-tokdump: %s: no built-in tokenizer for %s%s\n", path->cString(),
                         RiDir::FileLanguage::nameOf(language), automatic ? ", skipped" : "");
            if (automatic) continue;
            return 2;
        }
        FileLines file;
        try {
            file = readLines(path);
        } catch (Vx::RaisedBase& raised) {
            std::fprintf(stderr, "dovra-tokdump: %s: %s\n", path->cString(),
                         raised.message() ? raised.message()->cString() : "cannot be read");
            return 2;
        }

        if (mode == Mode::Bench) {
            BenchTotal* total = nullptr;
            for (BenchTotal& t : totals)
                if (t.language == language) total = &t;
            if (!total) total = &totals.emplace_back(BenchTotal{language});
            benchFile(*tokenizer, file, *total);
            continue;
        }
        Ref<TokenizerState> state = tokenizer->defaultState();
        for (int32_t i = 0; i < file.lines->getSize(); i++) {
            Ref<TokenizedLine> result;
            if (mode == Mode::Check) {
                Ref<String> violation;
                result = TokenRunCheck::check(*tokenizer, file.lines->get(i), state, orderFor(language), violation);
                if (violation) {
                    std::fprintf(stderr, "dovra-tokdump: %s:%d: %s (%s)\n", path->cString(), i + 1,
                                 violation->cString(), RiDir::FileLanguage::nameOf(language));
                    return 1;
                }
                checkedLines++;
            } else {
                result = tokenizer->tokenizeLine(file.lines->get(i), state);
                dumpLine(path, i + 1, *result);
            }
            state = result->endState;
        }
        checkedFiles++;
    }

    if (mode == Mode::Check)
        std::printf("dovra-tokdump: %zu lines of %zu files keep every run rule\n", checkedLines, checkedFiles);
    for (const BenchTotal& t : totals)
        std::printf("%-10s %12.0f bytes %4zu files %9.3f s %9.1f MB/s\n", RiDir::FileLanguage::nameOf(t.language),
                    t.bytes, t.files, t.seconds, t.seconds > 0 ? t.bytes / t.seconds / 1e6 : 0.0);
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (Vx::RaisedBase& raised) {
        raised->printWithStackTrace();
        return 1;
    }
}
