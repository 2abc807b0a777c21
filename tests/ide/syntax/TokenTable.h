// Table-driven checks for line tokenizers.
//
// A row gives one line and its start state, the runs expected as compact text
// ("start,length,scope" joined by ";", "" for none) and the expected end state. A table of rows
// runs as one parameterised test:
//
//     const VxTest::TokenCase cRows[] = {{"int x;", false, false, "0,3,storage.type.c", false, false}};
//     TEST_P(MyTokens, Row) { VxTest::expectTokens(GetParam()); }
//     INSTANTIATE_TEST_SUITE_P(C, MyTokens,
//         testing::ValuesIn(VxTest::tokenTable<CTokenizer>("C", cRows)), VxTest::tokenTableName);
//
// A null `line` stands for a null line. Every row also checks that the given state is left as
// it was. garbageLine makes the lines of the random-input checks.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "foundation/lang/String.h"
#include "ide/syntax/SyntaxTokenizer.h"

namespace VxTest {

struct TokenCase {
    const char* line;
    bool inBlock;
    bool inSecond;
    const char* expectedRuns;
    bool endBlock;
    bool endSecond;
};

struct TokenTableRow {
    const char* language;
    Vx::Ref<RiDir::Syntax::SyntaxTokenizer> (*makeTokenizer)();
    TokenCase row;
    size_t index;
};

// Names a failing row by its language and line instead of its bytes.
inline void PrintTo(const TokenTableRow& row, std::ostream* out) {
    *out << row.language << " row " << row.index << " «" << (row.row.line ? row.row.line : "<null>") << "»";
}

// The runs of a result in the compact text of TokenCase::expectedRuns.
inline std::string formatRuns(const RiDir::Syntax::TokenizedLine& result) {
    std::string text;
    for (int32_t i = 0; i < result.runs->getSize(); i++) {
        const auto& run = result.runs->get(i);
        if (!text.empty()) text += ';';
        text += std::to_string(run->start) + ',' + std::to_string(run->length) + ',' +
                (run->scopeName ? run->scopeName->toStdString() : std::string("<null>"));
    }
    return text;
}

inline Vx::Ref<RiDir::Syntax::TokenizedLine> tokenize(const RiDir::Syntax::SyntaxTokenizer& tokenizer,
                                                      const char* line, bool inBlock, bool inSecond) {
    auto state = RiDir::Syntax::TokenizerState::initial();
    state->inBlockComment = inBlock;
    state->inSecondBlock = inSecond;
    Vx::Ref<Vx::Lang::String> text = line ? Vx::Lang::String::fromUtf8(line) : Vx::Ref<Vx::Lang::String>();
    auto result = tokenizer.tokenizeLine(text, state);
    EXPECT_EQ(state->inBlockComment, inBlock) << "the given state was changed";
    EXPECT_EQ(state->inSecondBlock, inSecond) << "the given state was changed";
    EXPECT_NE(result->endState.get(), state.get()) << "the end state must be a new state";
    return result;
}

inline void expectTokens(const RiDir::Syntax::SyntaxTokenizer& tokenizer, const TokenCase& row) {
    const char* shown = row.line ? row.line : "<null>";
    auto result = tokenize(tokenizer, row.line, row.inBlock, row.inSecond);
    EXPECT_EQ(formatRuns(*result), row.expectedRuns) << "line «" << shown << "»";
    EXPECT_EQ(result->endState->inBlockComment, row.endBlock) << "end state of «" << shown << "»";
    EXPECT_EQ(result->endState->inSecondBlock, row.endSecond) << "end state of «" << shown << "»";
}

inline void expectTokens(const TokenTableRow& row) { expectTokens(*row.makeTokenizer(), row.row); }

template <class Tokenizer, size_t N>
std::vector<TokenTableRow> tokenTable(const char* language, const TokenCase (&rows)[N]) {
    std::vector<TokenTableRow> table;
    for (size_t i = 0; i < N; i++)
        table.push_back({language,
                         []() -> Vx::Ref<RiDir::Syntax::SyntaxTokenizer> { return Vx::make<Tokenizer>(); },
                         rows[i], i});
    return table;
}

inline std::string tokenTableName(const testing::TestParamInfo<TokenTableRow>& info) {
    return std::string(info.param.language) + "_" + std::to_string(info.param.index);
}

// A line of `length` characters drawn from printable ASCII, tabs, and characters of two, three
// and four UTF-8 bytes (the last is two UTF-16 units), so scanners meet every token start,
// unclosed literals and surrogate pairs.
inline std::string garbageLine(std::mt19937& random, int length) {
    static const char* const wide[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
    std::uniform_int_distribution<int> pick(0, 99);
    std::string line;
    for (int i = 0; i < length; i++) {
        int roll = pick(random);
        if (roll < 4)
            line += '\t';
        else if (roll < 8)
            line += wide[(roll - 4) % 3];
        else
            line += static_cast<char>(' ' + pick(random) % 95);
    }
    return line;
}

}  // namespace VxTest
