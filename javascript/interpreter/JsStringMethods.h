// Vx::Js::JsStringMethods: the built-in methods of string values ("abc".slice(1)), which the
// interpreter's member call tries before any property read, and the pattern operations behind
// replace, split, match and search.
//
// The methods keep no state. Positions and counts count UTF-16 code units and are taken as
// 32-bit integers (truncated toward zero, saturated, NaN 0). A method that would build a text
// longer than maxResultLength units fails with a RangeError instead of exhausting memory, and
// one that would make an array longer than JsArray::maxLength (a split, a global match) fails
// as every other way of growing an array does. A method whose work grows with its input checks
// the run's deadline as it goes (at each piece, match or block of units).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/lang/String.h"
#include "javascript/regex/MatchResult.h"
#include "javascript/runtime/JsValue.h"

namespace Vx::Js {

class JsArray;
class JsInterpreter;
class JsRegExp;

class JsStringMethods {
public:
    using Arguments = std::vector<JsValue>;

    static constexpr int64_t maxResultLength = int64_t{1} << 27;
    // Raises "RangeError: Invalid string length: ..." at the interpreter's position when a text
    // of `units` units is too long to build; every operation that builds text checks first.
    static void checkResultLength(JsInterpreter& interpreter, const char* operation, int64_t units);

    // The method's result, or none when the name is not a string method.
    static std::optional<JsValue> invoke(JsInterpreter& interpreter, const Ref<Lang::String>& receiver,
                                         const Ref<Lang::String>& name, const Arguments& arguments);

    static Ref<Lang::String> stringSlice(const Ref<Lang::String>& receiver, const Arguments& arguments);
    static Ref<Lang::String> stringSubstring(const Ref<Lang::String>& receiver, const Arguments& arguments);
    static Ref<Lang::String> stringSubstr(const Ref<Lang::String>& receiver, const Arguments& arguments);
    // The code units in reverse order.
    static Ref<Lang::String> reverseString(const Ref<Lang::String>& text);

    // The regular expression a value carries, or null.
    static JsRegExp* extractRegex(const JsValue& value) noexcept;
    static Ref<Lang::String> regexReplace(JsInterpreter& interpreter, const Ref<Lang::String>& input, JsRegExp& regexp,
                                          const Ref<Lang::String>& replacement);
    static JsArray* regexSplit(JsInterpreter& interpreter, const Ref<Lang::String>& input, JsRegExp& regexp);
    static JsValue regexMatch(JsInterpreter& interpreter, const Ref<Lang::String>& input, JsRegExp& regexp);
    // The replacement text with $&, $$ and $1 to $9 expanded for one match.
    static Ref<Lang::String> applyReplacementTemplate(const Ref<Lang::String>& replacement, const Regex::MatchResult& match,
                                                      const Ref<Lang::String>& input);
};

}  // namespace Vx::Js
