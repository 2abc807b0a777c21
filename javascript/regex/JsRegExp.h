// Vx::Js::JsRegExp: a regular expression as scripts see it, a host object with the properties
// source, flags, global, ignoreCase, multiline and lastIndex and the methods test, exec and
// toString. The pattern is parsed and compiled once, at creation; lastIndex is the only state
// that changes afterwards. A JsRegExp is a cell of the runtime that made it.
//
// Vx::Js::JsRegExpConstructor: the global RegExp, for RegExp(...) and new RegExp(...) alike.
#pragma once

#include <cstdint>
#include <optional>

#include "javascript/regex/MatchResult.h"
#include "javascript/regex/RegexMatcher.h"
#include "javascript/regex/RegexNode.h"
#include "javascript/runtime/JsHeap.h"
#include "javascript/runtime/JsHostCallable.h"
#include "javascript/runtime/JsHostCell.h"

namespace Vx::Js {

class JsRegExp : public JsHostCell {
    VX_OBJECT(JsRegExp, "Vx.Js.JsRegExp", JsHostCell)
public:
    // Raises the pattern parser's exception for an invalid pattern. A null flags text is "".
    // The arrays exec returns are made in the heap.
    JsRegExp(JsHeap& heap, const Ref<Lang::String>& source, const Ref<Lang::String>& flags);

    // A new regular expression in the heap, as a host-object value.
    static JsValue create(JsHeap& heap, const Ref<Lang::String>& source, const Ref<Lang::String>& flags);
    // The regular expression behind a value, or null for any other value.
    static JsRegExp* from(const JsValue& value) noexcept {
        return value.isHostObject() ? dynamic_cast<JsRegExp*>(value.hostObjectValue) : nullptr;
    }

    // The first match from start on; ignores global and lastIndex and changes nothing.
    std::optional<Regex::MatchResult> matchAt(const Ref<Lang::String>& input, int32_t start);
    // The same, spending from a budget shared by one operation's searches.
    // Without withGroups the result's groups stay empty.
    std::optional<Regex::MatchResult> matchAt(const Ref<Lang::String>& input, int32_t start, Regex::RegexBudget& budget,
                                              bool withGroups = true);

    std::optional<JsValue> getProperty(const Ref<Lang::String>& name) override;
    void setProperty(const Ref<Lang::String>& name, const JsValue& value) override;
    std::optional<JsValue> invokeMethod(const Ref<Lang::String>& name, const std::vector<JsValue>& arguments) override;
    Ref<Collections::List<Ref<Lang::String>>> listPropertyNames() override;

    Ref<Lang::String> source;
    Ref<Lang::String> flags;
    Ref<Regex::RegexNode> root;
    int32_t groupCount = 0;
    bool global = false;
    bool ignoreCase = false;
    bool multiline = false;
    int32_t lastIndex = 0;

private:
    // The text test and exec search: the first argument's own string when it is one, else its
    // conversion (kept in `converted`), the empty text without an argument.
    static const Ref<Lang::String>& inputOf(const std::vector<JsValue>& arguments, Ref<Lang::String>& converted);
    // test and exec: the search from lastIndex (global) or 0, with lastIndex moved under global.
    // Without withGroups the result's groups stay empty.
    std::optional<Regex::MatchResult> searchForMethod(const Ref<Lang::String>& input, bool withGroups);

    JsHeap& heap_;
    Ref<Regex::RegexProgram> program_;
    Regex::RegexMatcher matcher_;
};

class JsRegExpConstructor : public Lang::Object, public JsHostCallable {
    VX_OBJECT(JsRegExpConstructor, "Vx.Js.JsRegExpConstructor", Lang::Object)
    VX_IMPLEMENTS()
public:
    explicit JsRegExpConstructor(JsHeap& heap) noexcept : heap_(heap) {}

    std::optional<JsValue> call(const std::vector<JsValue>& arguments) override;

private:
    JsHeap& heap_;
};

}  // namespace Vx::Js
