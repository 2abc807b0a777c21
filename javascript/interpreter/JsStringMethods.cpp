/*
 * Answers a string method called by name: invoke compares the name with the built-in ones in turn,
 * computes simple results itself and hands patterns that are regular expressions to regexReplace,
 * regexSplit and regexMatch. Positions pass through intArgument and other arguments through
 * toJsString, so the work itself sees 32-bit integers and texts. Where a result can outgrow its
 * input, its length is worked out in 64 bits and checked before it is built. The three regex loops
 * use one budget for the searches of a call and step one unit past an empty match, as they would
 * otherwise find the same match again without end.
 */
#include "javascript/interpreter/JsStringMethods.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/lang/Exception.h"
#include "foundation/lang/Failures.h"
#include "foundation/lang/StringBuilder.h"
#include "javascript/interpreter/JsInterpreter.h"
#include "javascript/regex/JsRegExp.h"
#include "javascript/runtime/JsArray.h"

namespace Vx::Js {

using Lang::String;
using Regex::MatchResult;

namespace {

// The limits are tested before the cast, because converting a double outside the int32_t range is
// undefined behaviour in C++. So 1e10 gives INT32_MAX and -1.7 gives -1.
int32_t intArgument(const JsValue& value) noexcept {
    double x = value.toNumber();
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(x);
}

// `absent` stands only for an argument that was not passed; one that was passed is converted,
// whatever its value.
int32_t intAt(const JsStringMethods::Arguments& arguments, size_t index, int32_t absent) noexcept {
    return index < arguments.size() ? intArgument(arguments[index]) : absent;
}

// Does not check the index: callers first make sure that the argument exists.
Ref<String> textAt(const JsStringMethods::Arguments& arguments, size_t index) { return arguments[index].toJsString(); }

// What the pieces of a split of a text of n units keep outside the heap's cells: the element
// values, the texts (about the units of the whole) and a string record for each piece.
int64_t piecesBytes(const JsArray& array, int32_t n) noexcept {
    // Counts the capacity rather than the length, since reserved room takes memory too, and widens
    // before multiplying so that the product cannot overflow 32 bits.
    return static_cast<int64_t>(array.elements.capacity()) * static_cast<int64_t>(sizeof(JsValue) + 32) + n;
}

// The units from start to end of a text the callers have bounded.
Ref<String> piece(const Ref<String>& text, int32_t start, int32_t end) {
    // This test also keeps a negative difference from turning into a huge unsigned length below.
    if (end <= start) return String::empty();
    return text->substring(static_cast<uint32_t>(start), static_cast<uint32_t>(end - start));
}

JsValue text(Ref<String> value) { return JsValue::fromString(std::move(value)); }

// A text of `units` units is too long to build: fails with a RangeError naming the method.
[[noreturn]] void failTooLong(JsInterpreter& interpreter, const char* method, int64_t units) {
    VX_RAISE(interpreter.runtimeError(String::fromUtf8(std::string("RangeError: Invalid string length: ") + method +
                                                       " would make a string of " + std::to_string(units) +
                                                       " characters (at most " +
                                                       std::to_string(JsStringMethods::maxResultLength) + ")")));
}

// The limit itself is allowed: 134217728 units pass and one more raises.
void checkLength(JsInterpreter& interpreter, const char* method, int64_t units) {
    if (units > JsStringMethods::maxResultLength) failTooLong(interpreter, method, units);
}

// The units a text is mapped in at a time by a method that maps it unit by unit, so that the
// run's deadline is checked between blocks.
constexpr int32_t mappedBlock = 1 << 16;

bool isHighSurrogate(uint16_t unit) noexcept { return unit >= 0xD800 && unit <= 0xDBFF; }

// The text mapped block by block with `map` (a method of String that maps each unit on its
// own), the deadline checked before each block; a block never ends inside a surrogate pair.
Ref<String> mapInBlocks(JsInterpreter& interpreter, const Ref<String>& text, Ref<String> (String::*map)() const) {
    // A text of 100000 units is mapped as 0 to 65536 and 65536 to 100000. If unit 65535 is a high
    // surrogate, the first block takes one unit more and the second starts at 65537.
    int32_t n = text->length();
    if (n <= mappedBlock) return ((*text).*map)();
    Lang::StringBuilder out;
    for (int32_t start = 0; start < n;) {
        interpreter.checkInterrupt();
        int32_t end = std::min(n, start + mappedBlock);
        // The two halves of a pair must reach `map` together, since a half on its own is no
        // character. At the end of the text there is no next unit to take in, hence the test
        // against n.
        if (end < n && isHighSurrogate(text->unitAt(static_cast<uint32_t>(end - 1)))) end++;
        out.add(((*text->substring(static_cast<uint32_t>(start), static_cast<uint32_t>(end - start))).*map)());
        start = end;
    }
    return out.toString();
}

}  // namespace

// Gives code outside this class the same limit and the same error text as the methods here.
void JsStringMethods::checkResultLength(JsInterpreter& interpreter, const char* operation, int64_t units) {
    checkLength(interpreter, operation, units);
}

namespace {

// A pattern that is no regular expression is compiled from its text, so special characters in a
// plain string act as they do in an expression. `made` is set only in that case; otherwise the
// caller's own object is returned.
JsRegExp& regexFor(JsInterpreter& interpreter, const JsValue& pattern, JsRegExp*& made) {
    if (JsRegExp* regexp = JsStringMethods::extractRegex(pattern)) return *regexp;
    made = JsRegExp::from(JsRegExp::create(interpreter.heap(), pattern.toJsString(), String::empty()));
    return *made;
}

// The length applyReplacementTemplate gives for a match, worked out without building it.
int64_t expandedLength(const Ref<String>& replacement, const MatchResult& match) {
    // Walks the template with the same branches as applyReplacementTemplate, and the two must
    // change together, or the length check in regexReplace would measure another text than the one
    // built. For "[$&]" and a match from 3 to 7 it counts 1 + 4 + 1 = 6.
    int32_t length = replacement->length();
    int64_t units = 0;
    for (int32_t i = 0; i < length; i++) {
        uint16_t c = replacement->unitAt(static_cast<uint32_t>(i));
        // A "$" in last place has nothing after it to form a reference with, so it counts as
        // itself.
        if (c != '$' || i + 1 >= length) {
            units++;
            continue;
        }
        uint16_t next = replacement->unitAt(static_cast<uint32_t>(i + 1));
        if (next == '&') {
            if (match.index >= 0 && match.end >= match.index) units += match.end - match.index;
            i++;
        } else if (next == '$') {
            units++;
            i++;
        } else if (next >= '1' && next <= '9') {
            // Only one digit is read: "$12" is group 1 followed by the character 2.
            size_t group = static_cast<size_t>(next - '0');
            if (group < match.groups.size() && match.groups[group].start >= 0) units += match.groups[group].end - match.groups[group].start;
            i++;
        } else {
            // Counts the "$" alone and does not skip the next unit, which the next round counts as
            // ordinary text.
            units++;
        }
    }
    return units;
}

}  // namespace

// Names are compared as bytes, one after another, and the first that fits returns. An empty
// optional means only that the name is unknown here; a method that fails raises instead.
std::optional<JsValue> JsStringMethods::invoke(JsInterpreter& interpreter, const Ref<String>& receiverOrNull,
                                               const Ref<String>& nameText, const Arguments& arguments) {
    const Ref<String>& receiver = receiverOrNull ? receiverOrNull : String::empty();
    std::string_view name = nameText->view();
    bool none = arguments.empty();
    int32_t n = receiver->length();
    // Without an argument these searches answer -1 or false at once; the test of `none` also keeps
    // textAt from reading past the end of the list.
    if (name == "indexOf") return JsValue::fromInt(none ? -1 : receiver->indexOf(textAt(arguments, 0)));
    if (name == "lastIndexOf") return JsValue::fromInt(none ? -1 : receiver->lastIndexOf(textAt(arguments, 0)));
    if (name == "includes") return JsValue::fromBool(!none && receiver->indexOf(textAt(arguments, 0)) >= 0);
    if (name == "startsWith") return JsValue::fromBool(!none && receiver->startsWith(textAt(arguments, 0)));
    if (name == "endsWith") return JsValue::fromBool(!none && receiver->endsWith(textAt(arguments, 0)));
    if (name == "toUpperCase") return text(mapInBlocks(interpreter, receiver, &String::toUpperCase));
    if (name == "toLowerCase") return text(mapInBlocks(interpreter, receiver, &String::toLowerCase));
    if (name == "trim") return text(receiver->trim());
    if (name == "slice") return text(stringSlice(receiver, arguments));
    if (name == "substring") return text(stringSubstring(receiver, arguments));
    if (name == "substr") return text(stringSubstr(receiver, arguments));
    if (name == "charAt" || name == "charCodeAt") {
        int32_t position = intAt(arguments, 0, 0);
        // Negative positions do not count from the end here, unlike in slice and substr.
        bool inside = position >= 0 && position < n;
        if (name == "charCodeAt") return JsValue::fromInt(inside ? receiver->unitAt(static_cast<uint32_t>(position)) : 0);
        if (!inside) return text(String::empty());
        Lang::StringBuilder out;
        out.addChar(receiver->unitAt(static_cast<uint32_t>(position)));
        return text(out.toString());
    }
    if (name == "repeat") {
        int32_t count = intAt(arguments, 0, 0);
        // The count is already truncated, so -0.5 has become 0 and passes, while -1 raises.
        if (count < 0) VX_RAISE(interpreter.runtimeError(String::fromUtf8("RangeError: Invalid count value " + std::to_string(count))));
        // The product is formed in 64 bits: a count of 2147483647 and a text of two units would
        // overflow 32 bits and could slip under the limit.
        checkLength(interpreter, "repeat", static_cast<int64_t>(count) * n);
        // One block of the whole size, the receiver's bytes copied in one after another.
        size_t each = static_cast<size_t>(receiver->byteLength());
        size_t total = each * static_cast<size_t>(count);
        // The check above counts UTF-16 units, but the block is measured in bytes, which can be
        // more; adoptBlock takes the length as 32 bits.
        if (total > UINT32_MAX) Lang::Failures::outOfMemory();
        // The block holds the string's record, then the text, then one byte more. The unique_ptr
        // frees it if checkInterrupt raises in the loop; release hands it over only when it is
        // filled.
        std::unique_ptr<char, decltype(&std::free)> block(static_cast<char*>(std::malloc(String::recordSize() + total + 1)),
                                                          &std::free);
        if (!block) Lang::Failures::outOfMemory();
        char* out = block.get() + String::recordSize();
        for (int32_t i = 0; i < count; i++) {
            interpreter.checkInterrupt();
            // With a receiver of 3 bytes and a count of 4, the copies land at 0, 3, 6 and 9 of 12
            // bytes.
            std::memcpy(out + each * static_cast<size_t>(i), receiver->bytes(), each);
        }
        return text(String::adoptBlock(block.release(), static_cast<uint32_t>(total)));
    }
    if (name == "replace") {
        if (arguments.size() < 2) return text(receiver);
        Ref<String> replacement = textAt(arguments, 1);
        if (JsRegExp* regexp = extractRegex(arguments[0])) return text(regexReplace(interpreter, receiver, *regexp, replacement));
        Ref<String> pattern = textAt(arguments, 0);
        // A plain text pattern replaces its first occurrence only, and without one the receiver
        // itself is returned.
        int32_t at = receiver->indexOf(pattern);
        if (at < 0) return text(receiver);
        // Replacing "-" in "a-b" by "+++" gives 3 - 1 + 3 = 5 units.
        checkLength(interpreter, "replace", static_cast<int64_t>(n) - pattern->length() + replacement->length());
        Lang::StringBuilder out;
        out.add(piece(receiver, 0, at)).add(replacement).add(piece(receiver, at + pattern->length(), n));
        return text(out.toString());
    }
    if (name == "split") {
        JsHeap& heap = interpreter.heap();
        // Without a separator the result is one piece, the whole text.
        if (none) {
            JsArray* array = heap.make<JsArray>();
            array->push(text(receiver));
            return JsValue::fromArray(array);
        }
        // The pieces count toward the next collection, whichever way they were cut.
        auto pieces = [&](JsArray* array) {
            heap.noteExternalBytes(piecesBytes(*array, n));
            return JsValue::fromArray(array);
        };
        if (JsRegExp* regexp = extractRegex(arguments[0])) return pieces(regexSplit(interpreter, receiver, *regexp));
        Ref<String> separator = textAt(arguments, 0);
        JsArray* array = heap.make<JsArray>();
        // No script runs while the pieces are cut: the deadline is checked at each of them.
        if (separator->isEmpty()) {
            // Checked before the reserve, so that a text with too many units fails before room for
            // its array is taken.
            interpreter.checkArrayLength("split", n);
            array->elements.reserve(static_cast<size_t>(n));
            // An empty separator makes one piece per UTF-16 unit, so both halves of a surrogate
            // pair become pieces of their own, and an empty receiver gives an empty array.
            for (int32_t i = 0; i < n; i++) {
                interpreter.checkInterrupt();
                if (receiver->isBytePath()) {
                    array->push(text(receiver->substring(static_cast<uint32_t>(i), 1)));
                    continue;
                }
                Lang::StringBuilder unit;
                unit.addChar(receiver->unitAt(static_cast<uint32_t>(i)));
                array->push(text(unit.toString()));
            }
            return pieces(array);
        }
        // The pieces of splitByString, made straight into the array.
        int32_t m = separator->length();
        // The separators are counted first, so that the array is made once at its size.
        int64_t count = 1;
        // Starts from 1 because k separators cut k + 1 pieces. The search goes on behind the whole
        // separator, so matches do not overlap: "aaa" cut by "aa" counts one separator and gives
        // "" and "a".
        for (int32_t at = receiver->indexOf(separator); at >= 0; at = receiver->indexOfAfter(separator, at + m)) {
            interpreter.checkInterrupt();
            count++;
        }
        interpreter.checkArrayLength("split", count);
        array->elements.reserve(static_cast<size_t>(count));
        int32_t begin = 0;
        int32_t at = receiver->indexOf(separator);
        // Must step through the separators exactly as the counting loop did, or the checked and
        // reserved size would not fit the pieces pushed.
        while (at >= 0) {
            interpreter.checkInterrupt();
            array->push(text(piece(receiver, begin, at)));
            begin = at + m;
            at = receiver->indexOfAfter(separator, begin);
        }
        // The rest after the last separator is a piece even when empty: "a," gives "a" and "".
        // Without any separator it is the whole text.
        array->push(text(piece(receiver, begin, n)));
        return pieces(array);
    }
    if (name == "match") {
        if (none) {
            JsArray* array = interpreter.heap().make<JsArray>();
            array->push(text(String::empty()));
            return JsValue::fromArray(array);
        }
        JsRegExp* made = nullptr;
        return regexMatch(interpreter, receiver, regexFor(interpreter, arguments[0], made));
    }
    if (name == "search") {
        if (none) return JsValue::fromInt(0);
        JsRegExp* made = nullptr;
        // Searches once from the start of the text, whether or not the expression is global.
        std::optional<MatchResult> match = regexFor(interpreter, arguments[0], made).matchAt(receiver, 0);
        return JsValue::fromInt(match ? match->index : -1);
    }
    if (name == "concat") {
        int64_t units = n;
        std::vector<Ref<String>> parts;
        parts.reserve(arguments.size());
        for (const JsValue& argument : arguments) {
            // Each argument is converted once and its text kept, so that the texts measured are
            // the very ones joined below.
            parts.push_back(argument.toJsString());
            units += parts.back()->length();
        }
        checkLength(interpreter, "concat", units);
        Lang::StringBuilder out;
        out.add(receiver);
        for (const auto& part : parts) out.add(part);
        return text(out.toString());
    }
    if (name == "toString" || name == "valueOf") return text(receiver);
    // No name fitted, which lets the caller go on with an ordinary property read.
    return std::nullopt;
}

// Negative positions count from the end: for "hello" and (-3, -1), s = 2 and e = 4, which gives
// "ll". A start at or behind the end gives the empty text; the two are not swapped as in
// substring. Adding n to a negative position cannot overflow, since n is never negative.
Ref<String> JsStringMethods::stringSlice(const Ref<String>& receiver, const Arguments& arguments) {
    int32_t n = receiver->length();
    int32_t start = intAt(arguments, 0, 0);
    int32_t end = arguments.size() >= 2 ? intArgument(arguments[1]) : n;
    int32_t s = start >= 0 ? start : std::max(n + start, 0);
    int32_t e = end >= 0 ? end : std::max(n + end, 0);
    e = std::min(e, n);
    s = std::min(s, n);
    return s < e ? piece(receiver, s, e) : String::empty();
}

// Both positions are clamped to 0 to n, so a negative one means 0, and then put in order: "hello"
// with (4, 1) gives units 1 to 4, "ell".
Ref<String> JsStringMethods::stringSubstring(const Ref<String>& receiver, const Arguments& arguments) {
    int32_t n = receiver->length();
    int32_t a = std::clamp(intAt(arguments, 0, 0), 0, n);
    int32_t b = std::clamp(arguments.size() >= 2 ? intArgument(arguments[1]) : n, 0, n);
    if (a > b) std::swap(a, b);
    return a < b ? piece(receiver, a, b) : String::empty();
}

// The second argument is a count, not an end position; only the start may count from the end.
Ref<String> JsStringMethods::stringSubstr(const Ref<String>& receiver, const Arguments& arguments) {
    int32_t n = receiver->length();
    int32_t start = intAt(arguments, 0, 0);
    int32_t count = arguments.size() >= 2 ? intArgument(arguments[1]) : n;
    int32_t s = start >= 0 ? start : std::max(n + start, 0);
    if (s >= n || count < 0) return String::empty();
    // The count is limited to what is left before it is added to s. With s = 2, n = 5 and a count
    // of INT32_MAX, the sum is 2 + 3, where s + count would overflow.
    return piece(receiver, s, s + std::min(count, n - s));
}

Ref<String> JsStringMethods::reverseString(const Ref<String>& value) {
    Lang::StringBuilder out;
    // Testing before the decrement visits n - 1 down to 0 and does nothing for an empty text. A
    // surrogate pair comes out with its halves exchanged.
    for (int32_t i = value->length(); i-- > 0;) out.addChar(value->unitAt(static_cast<uint32_t>(i)));
    return out.toString();
}

JsRegExp* JsStringMethods::extractRegex(const JsValue& value) noexcept { return JsRegExp::from(value); }

// In each round, the input before pos has already gone to `out`, replaced or copied, and `units`
// counts what `out` holds. With a global empty match, "ab" and "-" give "-a-b-".
Ref<String> JsStringMethods::regexReplace(JsInterpreter& interpreter, const Ref<String>& input, JsRegExp& regexp,
                                          const Ref<String>& replacement) {
    int32_t n = input->length();
    Regex::RegexBudget budget(n);
    Lang::StringBuilder out;
    int64_t units = 0;
    int32_t pos = 0;
    bool matched = false;
    // A replacement without "$" can name no group, so the searches need not report them.
    bool withGroups = replacement->indexOf(VX_STR("$")) >= 0;
    // pos may equal n, because an empty match can still stand at the very end of the input.
    while (pos <= n) {
        std::optional<MatchResult> m = regexp.matchAt(input, pos, budget, withGroups);
        if (!m) break;
        matched = true;
        if (m->index > pos) {
            out.add(piece(input, pos, m->index));
            units += m->index - pos;
        }
        // Measured before it is built: a template that repeats a long match must not
        // exhaust memory on its own.
        units += expandedLength(replacement, *m);
        // Adds the input behind the match as if it were copied unchanged. For 10 units, a match
        // from 2 to 5 and a replacement of 4 units, that is 2 + 4 + 5 = 11.
        checkLength(interpreter, "replace", units + (n - m->end));
        out.add(applyReplacementTemplate(replacement, *m, input));
        if (m->end > m->index) {
            pos = m->end;
        } else {
            // The unit after an empty match is copied here, because the next search starts behind
            // it and nothing else would write it. At the end of the input there is none to copy.
            if (m->index < n) {
                out.addChar(input->unitAt(static_cast<uint32_t>(m->index)));
                units++;
            }
            // After an empty match at the end this is n + 1, which ends the loop and also leaves
            // no rest to add.
            pos = m->index + 1;
        }
        if (!regexp.global) break;
    }
    if (!matched) return input;
    if (pos < n) out.add(piece(input, pos, n));
    return out.toString();
}

// Reads the template from left to right, each reference taking two units, so "$$&" gives the plain
// text "$&" and not the match. The branches are mirrored in expandedLength.
Ref<String> JsStringMethods::applyReplacementTemplate(const Ref<String>& replacement, const MatchResult& match,
                                                      const Ref<String>& input) {
    int32_t length = replacement->length();
    // A template without "$" is the text itself.
    if (replacement->indexOf(VX_STR("$")) < 0) return replacement;
    Lang::StringBuilder out;
    for (int32_t i = 0; i < length; i++) {
        uint16_t c = replacement->unitAt(static_cast<uint32_t>(i));
        if (c != '$' || i + 1 >= length) {
            out.addChar(c);
            continue;
        }
        uint16_t next = replacement->unitAt(static_cast<uint32_t>(i + 1));
        if (next == '&') {
            if (match.index >= 0 && match.end >= match.index) out.add(piece(input, match.index, match.end));
            i++;
        } else if (next == '$') {
            out.addChar('$');
            i++;
        } else if (next >= '1' && next <= '9') {
            size_t group = static_cast<size_t>(next - '0');
            // A group that took no part in the match, or a number beyond the list, adds nothing,
            // and the reference itself disappears.
            if (group < match.groups.size() && match.groups[group].start >= 0) {
                out.add(piece(input, match.groups[group].start, match.groups[group].end));
            }
            i++;
        } else {
            // The "$" introduces no known reference and stays; the unit behind it is handled in
            // the next round.
            out.addChar('$');
        }
    }
    return out.toString();
}

namespace {

// Adds one piece of a split or a match, when the array may grow by one; each search before it
// has checked the run's deadline.
void addPiece(JsInterpreter& interpreter, JsArray& result, const char* method, Ref<String> value) {
    interpreter.checkArrayLength(method, static_cast<int64_t>(result.length()) + 1);
    result.push(text(std::move(value)));
}

}  // namespace

// Cutting "a1b2" at each digit gives "a", "b" and "", the last being the empty rest behind the 2.
// An expression that matches only the empty text cuts "abc" into "a", "b" and "c".
JsArray* JsStringMethods::regexSplit(JsInterpreter& interpreter, const Ref<String>& input, JsRegExp& regexp) {
    int32_t n = input->length();
    Regex::RegexBudget budget(n);
    JsArray* result = interpreter.heap().make<JsArray>();
    // pos starts the current piece; from is where the next search begins. A match of zero
    // length at the piece's start splits nothing; one further on ends the piece before the
    // unit it stands in front of. Either way the search goes on one unit later.
    int32_t pos = 0;
    int32_t from = 0;
    while (from <= n) {
        std::optional<MatchResult> m = regexp.matchAt(input, from, budget, false);
        if (!m) break;
        if (m->end > m->index) {
            addPiece(interpreter, *result, "split", piece(input, pos, m->index));
            pos = m->end;
            from = pos;
            continue;
        }
        // An empty match at the end of the input has no unit behind it to start a piece, so it
        // cuts nothing.
        if (m->index >= n) break;
        if (m->index > pos) {
            addPiece(interpreter, *result, "split", piece(input, pos, m->index));
            pos = m->index;
        }
        from = m->index + 1;
    }
    // pos is at most n here, so the rest is added even when it is empty.
    if (pos <= n) addPiece(interpreter, *result, "split", piece(input, pos, n));
    return result;
}

// A global expression gives the texts of its matches without their groups; any other gives the
// first match followed by its groups. Both give null, not an empty array, when nothing matches.
JsValue JsStringMethods::regexMatch(JsInterpreter& interpreter, const Ref<String>& input, JsRegExp& regexp) {
    int32_t n = input->length();
    Regex::RegexBudget budget(n);
    JsHeap& heap = interpreter.heap();
    if (regexp.global) {
        JsArray* result = heap.make<JsArray>();
        int32_t pos = 0;
        while (pos <= n) {
            std::optional<MatchResult> m = regexp.matchAt(input, pos, budget, false);
            if (!m) break;
            addPiece(interpreter, *result, "match", piece(input, m->index, m->end));
            // With a* on "baa" the matches are "" at 0, "aa" from 1 to 3 and "" at 3; then pos is
            // 4 and the loop ends.
            pos = m->end > m->index ? m->end : m->index + 1;
        }
        return result->length() == 0 ? JsValue::fromNull() : JsValue::fromArray(result);
    }
    std::optional<MatchResult> m = regexp.matchAt(input, 0, budget);
    if (!m) return JsValue::fromNull();
    JsArray* result = heap.make<JsArray>();
    result->push(text(piece(input, m->index, m->end)));
    // The group number is the index into the list, which therefore needs groupCount + 1 entries.
    for (int32_t g = 1; g <= regexp.groupCount; g++) {
        const Regex::MatchSpan& span = m->groups[static_cast<size_t>(g)];
        // A group without a match still takes its place as undefined, so that later groups keep
        // their numbers: (a)|(b) on "b" gives "b", undefined, "b".
        result->push(span.start < 0 ? JsValue::fromUndefined() : text(piece(input, span.start, span.end)));
    }
    return JsValue::fromArray(result);
}

}  // namespace Vx::Js
