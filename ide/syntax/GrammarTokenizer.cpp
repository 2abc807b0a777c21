/*
 * Reads a JSON grammar into a tokenizer and uses it to cut lines into scoped runs. load checks and
 * reads the file and passes its text to fromText, which fills the fields; tokenizeLine then only
 * reads them. The open-comment flag travels from line to line in the result's end state, so lines
 * go through in order, each with the state before it. emittedScopes gathers the possible scopes
 * once and keeps the list, so the rules and keywords must not change after that.
 */
#include "ide/syntax/GrammarTokenizer.h"

#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/json/JsonParser.h"
#include "foundation/util/TextParser.h"
#include "ide/syntax/LineText.h"

namespace RiDir::Syntax {

using Vx::Ref;
using Vx::Lang::String;

namespace {

// These are the scopes the scan gives by itself; the others come from the grammar. A new one must
// also be added to the list in emittedScopes.
const Ref<String>& blockScope() { return VX_STR("comment.block"); }
const Ref<String>& lineScope() { return VX_STR("comment.line"); }
const Ref<String>& annotationScope() { return VX_STR("entity.name.annotation"); }
const Ref<String>& numberScope() { return VX_STR("constant.numeric"); }
const Ref<String>& functionScope() { return VX_STR("entity.name.function"); }
const Ref<String>& tagScope() { return VX_STR("entity.name.tag"); }
const Ref<String>& braceScope() { return VX_STR("punctuation.section.braces"); }

bool present(const Ref<String>& text) { return text && !text->isEmpty(); }

// Whether the units of text stand in the line at position.
bool unitsAt(const LineText& line, int32_t position, const String& text) {
    const int32_t m = text.length();
    // The limit is negative when text is longer than the line, so every position is refused: a
    // line of 3 and a text of 5 give -2. An empty text passes at any position up to the line
    // length.
    if (position < 0 || position > line.length() - m) return false;
    for (int32_t k = 0; k < m; k++)
        if (line.at(position + k) != text.unitAt(static_cast<uint32_t>(k))) return false;
    return true;
}

// The first position at or after from where text stands, -1 when there is none.
int32_t findUnits(const LineText& line, int32_t from, const String& text) {
    // When from is already past the last place where text would fit, the loop does not run and the
    // answer is -1.
    for (int32_t i = from; i <= line.length() - text.length(); i++)
        if (unitsAt(line, i, text)) return i;
    return -1;
}

}  // namespace

Ref<GrammarTokenizer> GrammarTokenizer::load(const Ref<String>& path) {
    VX_FRAME();
    if (!path || path->isEmpty()) return nullptr;
    try {
        Vx::IO::File file(path);
        if (!file.exists() || file.isDirectory()) return nullptr;
        return fromText(Vx::IO::readFromFile(path));
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return nullptr;
    }
}

Ref<GrammarTokenizer> GrammarTokenizer::fromText(const Ref<String>& text) {
    VX_FRAME();
    if (!text || text->isEmpty()) return nullptr;
    // The grammar stays local until it is returned, so an exception raised halfway through drops
    // it with the fields filled so far.
    try {
        Vx::Json::JsonParser parser(Vx::make<Vx::Util::Parsers::Text::TextParser>(text));
        Ref<Vx::Json::JsonObject> root = parser.parse()->asObject();
        auto grammar = Vx::make<GrammarTokenizer>();
        // An empty value is stored too, unlike the block delimiters below.
        if (root->has(VX_STR("lineComment"))) grammar->lineComment = root->getString(VX_STR("lineComment"));
        if (root->has(VX_STR("blockComment"))) {
            // The two delimiters are read separately. If just one is given, the other stays null
            // and tokenizeLine treats block comments as switched off.
            Ref<Vx::Json::JsonObject> block = root->getJsonObject(VX_STR("blockComment"));
            // An empty delimiter is no delimiter: it would match at every position.
            if (block->has(VX_STR("start"))) {
                Ref<String> start = block->getString(VX_STR("start"));
                if (present(start)) grammar->blockCommentStart = start;
            }
            if (block->has(VX_STR("end"))) {
                Ref<String> end = block->getString(VX_STR("end"));
                if (present(end)) grammar->blockCommentEnd = end;
            }
        }
        if (root->has(VX_STR("strings"))) {
            Ref<Vx::Json::JsonArray> rules = root->getJsonArray(VX_STR("strings"));
            for (int32_t i = 0; i < rules->size(); i++) {
                Ref<Vx::Json::JsonObject> source = rules->getJsonObject(i);
                auto rule = Vx::make<GrammarStringRule>();
                if (source->has(VX_STR("start"))) {
                    Ref<String> start = source->getString(VX_STR("start"));
                    if (present(start)) {
                        rule->hasStart = true;
                        // Only the first unit counts: a start of three quotes works as one quote.
                        // The escape and the annotation prefix are cut down in the same way.
                        rule->startChar = start->unitAt(0);
                    }
                }
                if (source->has(VX_STR("escape"))) {
                    Ref<String> escape = source->getString(VX_STR("escape"));
                    if (present(escape)) {
                        rule->hasEscape = true;
                        rule->escapeChar = escape->unitAt(0);
                    }
                }
                if (source->has(VX_STR("scope"))) rule->scope = source->getString(VX_STR("scope"));
                // A rule without a start is kept as well; it opens no string, but its scope still
                // appears in emittedScopes. The order matters, since tokenizeLine takes the first
                // rule that matches.
                grammar->strings->add(rule);
            }
        }
        if (root->has(VX_STR("keywords"))) {
            Ref<Vx::Json::JsonObject> lists = root->getJsonObject(VX_STR("keywords"));
            Ref<Vx::Collections::List<Ref<String>>> scopes = lists->keys();
            for (const Ref<String>& scope : *scopes) {
                Ref<Vx::Json::JsonArray> words = lists->getJsonArray(scope);
                // The map goes from word to scope, so a word listed under two scopes ends up with
                // just one of them.
                for (int32_t i = 0; i < words->size(); i++) grammar->keywords->set(words->getString(i), scope);
            }
        }
        if (root->has(VX_STR("annotationPrefix"))) {
            Ref<String> prefix = root->getString(VX_STR("annotationPrefix"));
            if (present(prefix)) {
                // Set only together with a real prefix, so the zero default of annotationPrefix is
                // never compared with the line.
                grammar->annotationEnabled = true;
                grammar->annotationPrefix = prefix->unitAt(0);
            }
        }
        // A switch that the grammar leaves out stays false.
        if (root->has(VX_STR("number"))) grammar->number = root->getBool(VX_STR("number"));
        if (root->has(VX_STR("functionCall"))) grammar->functionCall = root->getBool(VX_STR("functionCall"));
        if (root->has(VX_STR("braces"))) grammar->braces = root->getBool(VX_STR("braces"));
        if (root->has(VX_STR("tags"))) grammar->tags = root->getBool(VX_STR("tags"));
        return grammar;
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return nullptr;
    }
}

bool GrammarTokenizer::matchesAt(const Ref<String>& line, int32_t position, const Ref<String>& text) {
    if (!line || !text) return false;
    const int32_t m = text->length();
    // The same length test as in unitsAt, here on plain strings that may be null.
    if (position < 0 || position > line->length() - m) return false;
    for (int32_t k = 0; k < m; k++)
        if (line->unitAt(static_cast<uint32_t>(position + k)) != text->unitAt(static_cast<uint32_t>(k)))
            return false;
    return true;
}

int32_t GrammarTokenizer::numberEnd(const LineText& text, int32_t p) {
    int32_t j = p;
    // "0x1Ful" passes the prefix to 2 and the hex digits to 4, and the suffix loop takes "ul" and
    // ends at 6.
    if (text.at(j) == '0' && (text.at(j + 1) == 'x' || text.at(j + 1) == 'X')) {
        j += 2;
        while (isHexDigit(text.at(j))) j++;
    } else {
        while (isDigit(text.at(j))) j++;
        // The point is taken even with no digit after it, so "1." is a run of two units. For ".5"
        // the digit loop before this takes nothing and the number starts with the point.
        if (text.at(j) == '.') {
            j++;
            while (isDigit(text.at(j))) j++;
        }
        j = ScanSteps::exponentEnd(text, j);
    }
    // A suffix (ul, f, ...) belongs to the number; it may also take an "e" without digits.
    while (isIdentCont(text.at(j))) j++;
    return j;
}

Ref<TokenizedLine> GrammarTokenizer::tokenizeLine(const Ref<String>& line, const Ref<TokenizerState>& state) const {
    bool nothingToScan = false;
    Ref<TokenizedLine> result = beginLine(line, state, nothingToScan);
    if (nothingToScan) return result;
    TokenizerState& end = *result->endState;
    const LineText text(*line);
    const int32_t n = text.length();
    // Both delimiters, non-empty, or no block comments at all.
    const bool blockComments = present(blockCommentStart) && present(blockCommentEnd);
    int32_t p = 0;

    if (end.inBlockComment && present(blockCommentEnd)) {
        int32_t i = findUnits(text, 0, *blockCommentEnd);
        if (i < 0) {
            result->add(0, n, blockScope());
            return result;
        }
        p = i + blockCommentEnd->length();
        result->add(0, p, blockScope());
        end.inBlockComment = false;
    }

    while (p < n) {
        const uint16_t c = text.at(p);
        const bool last = p == n - 1;

        // Tried before the line comment, because a block start may begin with the line comment's
        // units. With "--[[" and "--", the other order would take every block start as a line
        // comment.
        if (blockComments && unitsAt(text, p, *blockCommentStart)) {
            const int32_t after = p + blockCommentStart->length();
            int32_t close = findUnits(text, after, *blockCommentEnd);
            if (close < 0) {
                result->add(p, n - p, blockScope());
                end.inBlockComment = true;
                return result;
            }
            const int32_t stop = close + blockCommentEnd->length();
            result->add(p, stop - p, blockScope());
            p = stop;
            continue;
        }
        // An empty line comment matches here and takes the rest of the line.
        if (lineComment && unitsAt(text, p, *lineComment)) {
            result->add(p, n - p, lineScope());
            return result;
        }

        const GrammarStringRule* rule = nullptr;
        // Rules without a start are passed over, and among the rest the first in grammar order
        // wins.
        for (const Ref<GrammarStringRule>& r : *strings)
            if (r->hasStart && r->startChar == c) {
                rule = r.get();
                break;
            }
        if (rule) {
            int32_t q = p + 1;
            while (q < n) {
                const uint16_t u = text.at(q);
                // Tested before the closing unit, so an escaped quote does not end the string. In
                // "a\"b" with its quotes, q goes from the backslash at 2 straight to 4, and the
                // quote at 5 closes the run at 6.
                if (rule->hasEscape && u == rule->escapeChar) {
                    q += 2;
                    continue;
                }
                q++;
                if (u == rule->startChar) break;
            }
            if (q > n) q = n;  // an escape as the last unit
            result->add(p, q - p, rule->scope);
            p = q;
            continue;
        }

        // A prefix without an identifier start right after it is no annotation and falls through
        // to the rules below. The unit at p + 1 has been tested here, so the loop can start at p +
        // 2.
        if (annotationEnabled && c == annotationPrefix && !last && isIdentStart(text.at(p + 1))) {
            int32_t j = p + 2;
            while (isIdentCont(text.at(j))) j++;
            result->add(p, j - p, annotationScope());
            p = j;
            continue;
        }

        if (number && (isDigit(c) || (c == '.' && isDigit(text.at(p + 1))))) {
            const int32_t j = numberEnd(text, p);
            result->add(p, j - p, numberScope());
            p = j;
            continue;
        }

        // The word is taken whole before the lookup, so "for" is not found inside "format". A
        // keyword is settled first, which keeps "if (" from being coloured as a function call.
        if (isIdentStart(c)) {
            int32_t j = p + 1;
            while (isIdentCont(text.at(j))) j++;
            bool coloured = false;
            if (!keywords->isEmpty()) {
                Ref<String> word = text.text(p, j - p);
                if (keywords->containsKey(word)) {
                    result->add(p, j - p, keywords->get(word));
                    coloured = true;
                }
            }
            if (!coloured && functionCall && j < n) {
                // k only looks ahead over blanks. The scan resumes at j, so the blanks and the
                // parenthesis are still handled in their own turn.
                int32_t k = j;
                while (text.at(k) == ' ' || text.at(k) == '\t') k++;
                if (text.at(k) == '(') result->add(p, j - p, functionScope());
            }
            // Reached with or without a run; an uncoloured word is stepped over in one go.
            p = j;
            continue;
        }

        if (tags && c == '<') {
            // For "</div>" the run covers "</div", and the closing ">" gets its own run from the
            // next rule. Whatever stands between them, such as attributes, goes through the
            // ordinary rules. A "<" with no name after it is still a run of one unit.
            int32_t j = p + 1;
            if (text.at(j) == '/') j++;
            while (isTagNameChar(text.at(j))) j++;
            result->add(p, j - p, tagScope());
            p = j;
            continue;
        }
        if (tags && c == '>') {
            result->add(p, 1, tagScope());
            p++;
            continue;
        }
        if (braces && (c == '{' || c == '}')) {
            result->add(p, 1, braceScope());
            p++;
            continue;
        }
        // No rule claimed this unit, so it gets no run; the step keeps the loop moving.
        p++;
    }
    return result;
}

const SyntaxTokenizer::ScopeNames& GrammarTokenizer::emittedScopes() const {
    if (scopes_) return *scopes_;
    auto names = Vx::make<ScopeNames>();
    auto addOnce = [&](const Ref<String>& scope) {
        // Skips null scopes and those already listed, for instance when a string rule and a
        // keyword list name the same one.
        if (scope && !names->contains(scope)) names->add(scope);
    };
    for (const Ref<String>& fixed : {blockScope(), lineScope(), annotationScope(), numberScope(), functionScope(),
                                     tagScope(), braceScope()})
        addOnce(fixed);
    for (const Ref<GrammarStringRule>& rule : *strings) addOnce(rule->scope);
    // Many words can share one scope, so addOnce matters most here. Going by key order keeps the
    // result from depending on how the map stores its entries.
    keywords->forEachInKeyOrder([&](const Ref<String>&, const Ref<String>& scope) { addOnce(scope); });
    // Held by the tokenizer, so the reference returned stays valid as long as the tokenizer lives.
    scopes_ = names;
    return *scopes_;
}

}  // namespace RiDir::Syntax
