/*
 * Turns a pattern text and its flag letters into a compiled program once, at construction, then
 * runs that program for script calls. Both script methods that match go through one search helper,
 * which sizes a budget from the input, ties it to the heap's run deadline and hands both to the
 * matcher. Successive calls on a global pattern share state through lastIndex, which scripts can
 * also read and write. The constructor function at the end builds new objects from a text or from
 * an existing expression.
 */
#include "javascript/regex/JsRegExp.h"

#include <cmath>

#include "foundation/lang/Exception.h"
#include "javascript/regex/RegexParser.h"
#include "javascript/runtime/JsArray.h"

namespace Vx::Js {

using Lang::String;

namespace {

bool isName(const Ref<String>& text, std::string_view wanted) noexcept { return text && text->view() == wanted; }

// Truncation toward zero, saturated to the 32-bit range; NaN gives 0.
int32_t saturatingInt(double x) noexcept {
    // NaN must go first: it fails both range comparisons below and would reach the cast, which is
    // undefined for it.
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(x);
}

}  // namespace

// A null source or flags becomes the empty text, so the body reads the members through `this->`
// and not the parameters of the same name. Unknown flag letters are skipped but stay in the flags
// text, and a repeated letter changes nothing. The flags are read before compiling because the
// program takes ignoreCase and multiline as inputs; groupCount is likewise copied only after the
// parse.
JsRegExp::JsRegExp(JsHeap& heap, const Ref<String>& source, const Ref<String>& flags)
    : source(source ? source : String::empty()), flags(flags ? flags : String::empty()), heap_(heap) {
    for (int32_t i = 0; i < this->flags->length(); i++) {
        switch (this->flags->unitAt(static_cast<uint32_t>(i))) {
            case 'g': global = true; break;
            case 'i': ignoreCase = true; break;
            case 'm': multiline = true; break;
            default: break;
        }
    }
    auto parser = make<Regex::RegexParser>();
    root = parser->parse(this->source);
    groupCount = parser->groupCount;
    program_ = Regex::RegexProgram::compile(root, groupCount, ignoreCase, multiline);
}

JsValue JsRegExp::create(JsHeap& heap, const Ref<String>& source, const Ref<String>& flags) {
    return JsValue::fromHostObject(heap.make<JsRegExp>(heap, source, flags));
}

std::optional<Regex::MatchResult> JsRegExp::matchAt(const Ref<String>& input, int32_t start) {
    Regex::RegexBudget budget(input ? input->length() : 0);
    return matchAt(input, start, budget);
}

// Taking the budget by reference lets a caller spend one budget over several matches; the overload
// above starts a new one for each call.
std::optional<Regex::MatchResult> JsRegExp::matchAt(const Ref<String>& input, int32_t start, Regex::RegexBudget& budget,
                                                    bool withGroups) {
    budget.watch(heap_.runDeadline());
    budget.checkDeadline();
    return matcher_.matchAt(*program_, input, start, budget, withGroups);
}

std::optional<JsValue> JsRegExp::getProperty(const Ref<String>& name) {
    if (isName(name, "source")) return JsValue::fromString(source);
    if (isName(name, "flags")) return JsValue::fromString(flags);
    if (isName(name, "global")) return JsValue::fromBool(global);
    if (isName(name, "ignoreCase")) return JsValue::fromBool(ignoreCase);
    if (isName(name, "multiline")) return JsValue::fromBool(multiline);
    if (isName(name, "lastIndex")) return JsValue::fromInt(lastIndex);
    return std::nullopt;
}

// Writes to other names are ignored. A lastIndex of 1e12 is stored as INT32_MAX, and a value that
// converts to NaN as 0.
void JsRegExp::setProperty(const Ref<String>& name, const JsValue& value) {
    if (isName(name, "lastIndex")) lastIndex = saturatingInt(value.toNumber());
}

// The result refers either to the argument's own string or to `converted`, so both must outlive
// its use; a string argument is thus passed on without conversion.
const Ref<String>& JsRegExp::inputOf(const std::vector<JsValue>& arguments, Ref<String>& converted) {
    if (!arguments.empty() && arguments[0].isString() && arguments[0].stringValue) return arguments[0].stringValue;
    converted = arguments.empty() ? String::empty() : arguments[0].toJsString();
    return converted;
}

// A global match ending at 4 leaves lastIndex at 4, where the next call starts; a failed one
// resets it to 0. Without the global flag, lastIndex is neither read nor changed.
std::optional<Regex::MatchResult> JsRegExp::searchForMethod(const Ref<String>& input, bool withGroups) {
    Regex::RegexBudget budget(input ? input->length() : 0);
    std::optional<Regex::MatchResult> match = matchAt(input, global ? lastIndex : 0, budget, withGroups);
    if (global) lastIndex = match ? match->end : 0;
    return match;
}

std::optional<JsValue> JsRegExp::invokeMethod(const Ref<String>& name, const std::vector<JsValue>& arguments) {
    if (isName(name, "test")) {
        Ref<String> converted;
        return JsValue::fromBool(searchForMethod(inputOf(arguments, converted), false).has_value());
    }
    if (isName(name, "exec")) {
        Ref<String> converted;
        const Ref<String>& input = inputOf(arguments, converted);
        // Group spans are requested only if the pattern has groups; otherwise the loop below runs
        // zero times and never reads them.
        std::optional<Regex::MatchResult> match = searchForMethod(input, groupCount > 0);
        if (!match) return JsValue::fromNull();
        JsArray* array = heap_.make<JsArray>();
        // The texts are moved in, not copied.
        std::vector<JsValue>& elements = array->elements;
        elements.reserve(static_cast<size_t>(groupCount) + 1);
        elements.push_back(JsValue::fromString(input->substring(static_cast<uint32_t>(match->index),
                                                                static_cast<uint32_t>(match->end - match->index))));
        for (int32_t g = 1; g <= groupCount; g++) {
            const Regex::MatchSpan& span = match->groups[static_cast<size_t>(g)];
            // A negative start marks a group without a span, giving undefined; a group that
            // matched nothing has start equal to end and gives an empty string.
            if (span.start < 0) {
                elements.push_back(JsValue::fromUndefined());
            } else {
                elements.push_back(JsValue::fromString(
                    input->substring(static_cast<uint32_t>(span.start), static_cast<uint32_t>(span.end - span.start))));
            }
        }
        // The values and texts live outside the array's cell: they count toward the next collection,
        // so that a loop of searches reuses their memory while it is still near.
        heap_.noteExternalBytes(static_cast<int64_t>(elements.capacity()) * static_cast<int64_t>(sizeof(JsValue) + sizeof(String)) +
                                (match->end - match->index));
        return JsValue::fromArray(array);
    }
    if (isName(name, "toString")) return JsValue::fromString(String::concat({VX_STR("/").get(), source.get(), VX_STR("/").get(), flags.get()}));
    VX_FAIL(String::concat({VX_STR("RegExp has no method '").get(), name.get(), VX_STR("'").get()}));
}

Ref<Collections::List<Ref<String>>> JsRegExp::listPropertyNames() {
    auto names = make<Collections::List<Ref<String>>>();
    for (const char* name : {"source", "flags", "global", "ignoreCase", "multiline", "lastIndex"}) names->add(String::fromUtf8(name));
    return names;
}

std::optional<JsValue> JsRegExpConstructor::call(const std::vector<JsValue>& arguments) {
    Ref<String> source = String::empty();
    Ref<String> flags = String::empty();
    if (!arguments.empty()) {
        if (JsRegExp* other = JsRegExp::from(arguments[0])) {
            source = other->source;
            flags = other->flags;
        } else {
            source = arguments[0].toJsString();
        }
    }
    // Given flags replace the copied ones: /a/g with "i" yields just "i". An explicit undefined
    // keeps them.
    if (arguments.size() >= 2 && !arguments[1].isUndefined()) flags = arguments[1].toJsString();
    return JsRegExp::create(heap_, source, flags);
}

}  // namespace Vx::Js
