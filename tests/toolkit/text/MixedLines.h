// Long lines of mixed characters (letters, e-acute, the NUL symbol, ideographs, emoji, tabs,
// joined characters), and what a text editor's measure of a line's first units is when every
// prefix is shaped whole by SDL2_ttf (tab-free pieces as runs, a fixed width per tab), with the
// column under a pixel that those widths give: the reference the widths kept in steps are held
// to.
#pragma once

#include <SDL_ttf.h>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "foundation/lang/String.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/text/TextUnits.h"

namespace VxTest::Text {

inline std::string utf8(uint32_t c) {
    char out[4];
    return std::string(out, static_cast<size_t>(Vx::Lang::Utf8::encode(c, out)));
}

// SDL2_ttf's own width of a text, shaped whole.
inline double shaped(const Vx::Ref<Vx::Uix::Font>& font, const std::string& text) {
    int w = 0;
    if (text.empty() || TTF_SizeUTF8(font->getHandle(), text.c_str(), &w, nullptr) != 0) return 0.0;
    return w;
}

// Widths remembered per column, as each costs the prefix's length.
class WholeMeasure {
public:
    WholeMeasure(Vx::Ref<Vx::Uix::Font> font, Vx::Ref<Vx::Lang::String> line, double tabWidth)
        : font_(std::move(font)), line_(std::move(line)), tabWidth_(tabWidth) {}

    double at(int32_t column) {
        using Vx::Uix::TextUnits;
        column = TextUnits::floorBoundary(*line_, column);
        auto found = known_.find(column);
        if (found != known_.end()) return found->second;
        const std::string prefix = TextUnits::prefix(*line_, column)->toStdString();
        double total = 0.0;
        size_t start = 0;
        for (size_t tab = prefix.find('\t'); tab != std::string::npos; tab = prefix.find('\t', start)) {
            total += shaped(font_, prefix.substr(start, tab - start)) + tabWidth_;
            start = tab + 1;
        }
        total += shaped(font_, prefix.substr(start));
        known_.emplace(column, total);
        return total;
    }
    // The middle of the character that begins at the column.
    double middle(int32_t column) { return (at(column) + at(Vx::Uix::TextUnits::nextBoundary(*line_, column))) / 2; }
    // Whether `column` is the one at x: the first character whose middle lies right of x (the
    // length past the last one, 0 at or left of 0).
    bool isColumnAt(int32_t column, double x) {
        using Vx::Uix::TextUnits;
        if (x <= 0) return column == 0;
        const bool after = column == line_->length() || x < middle(column);
        const bool first = column == 0 || x >= middle(TextUnits::prevBoundary(*line_, column));
        return after && first;
    }

private:
    Vx::Ref<Vx::Uix::Font> font_;
    Vx::Ref<Vx::Lang::String> line_;
    double tabWidth_;
    std::map<int32_t, double> known_;
};

// A line of about `units` units drawn from the alphabet.
inline Vx::Ref<Vx::Lang::String> lineOf(const std::vector<std::string>& alphabet, int units, unsigned seed) {
    std::mt19937 random(seed);
    std::string text;
    int count = 0;
    while (count < units) {
        const std::string& piece = alphabet[random() % alphabet.size()];
        text += piece;
        count += Vx::Lang::String::fromUtf8(piece)->length();
    }
    return Vx::Lang::String::fromUtf8(text);
}

inline std::vector<std::string> range(uint32_t first, uint32_t last, uint32_t step = 1) {
    std::vector<std::string> out;
    for (uint32_t c = first; c <= last; c += step) out.push_back(utf8(c));
    return out;
}

inline std::vector<std::string> join(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; i++) out += piece;
    return out;
}

struct Alphabet {
    const char* name;
    std::vector<std::string> characters;
};

inline std::vector<Alphabet> alphabets() {
    const std::vector<std::string> ascii = range(0x20, 0x7E);
    return {
        {"ascii", ascii},
        {"e-acute", join({{"\xC3\xA9", "\xC3\xA9", "\xC3\xA9"}, ascii})},
        {"nul symbols", {utf8(0x2400)}},
        {"ideographs", range(0x4E00, 0x9FFF, 7)},
        {"emoji", join({range(0x1F300, 0x1F64F, 3), {" ", "a"}})},
        {"tabs", join({ascii, {"\t", "\t", "\t\t"}})},
        {"mixed", join({ascii, range(0x4E00, 0x4E40), range(0x1F600, 0x1F620), range(0x2400, 0x2426),
                        {"\xC3\xA9", "\t", "\xE2\x82\xAC", "\xCE\xB1", "\xD0\x96"}})},
        {"joined", join({ascii, {"e\xCC\x81", "a\xE2\x80\x8B" "b", "\xC2\xAD", "\xE2\x80\x8D", "\xEF\xB8\x8F", "\xFF"}})},
        // Runs of one character, some ended by a mark that joins the run's last one.
        {"runs", {std::string(67, ' '), std::string(129, '-'), repeated("\xE2\x90\x80", 65), repeated("W", 200) + "\xCC\x81",
                  repeated("\xF0\x9F\x98\x80", 70), "x", "\t"}},
    };
}

}  // namespace VxTest::Text
