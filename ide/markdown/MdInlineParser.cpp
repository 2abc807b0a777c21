/*
 * Cuts one block's text into runs in a single forward pass over its bytes. Two small helpers find
 * the closing marker, return a view into the text and report where scanning resumes; the pass
 * hands those views to the placer, which makes the runs. The parse forms return a finished list,
 * while parseInto appends to a vector its caller owns, so that the block parser can gather runs
 * before it makes the node that holds them.
 */
#include "ide/markdown/MdInlineParser.h"

#include "foundation/lang/Exception.h"

namespace RiDir::Modules::Markdown {

using Vx::Ref;
using Vx::Lang::String;

namespace {

// The units from `from` up to the next `close` (or the end); `next` becomes the position after
// the closing unit, or the end when there is none.
std::string_view upTo(std::string_view s, size_t from, char close, size_t& next) {
    size_t end = from < s.size() ? s.find(close, from) : std::string_view::npos;
    if (end == std::string_view::npos) {
        next = s.size();
        return from < s.size() ? s.substr(from) : std::string_view();
    }
    next = end + 1;
    return s.substr(from, end - from);
}

// A destination in parentheses right after a label; "" and `at` unchanged when none follows.
std::string_view destination(std::string_view s, size_t& at) {
    if (at >= s.size() || s[at] != '(') return {};
    // `at + 1` is passed by value, so upTo can write the resume position back into `at`. For "(u)
    // x" with `at` 0 the result is "u" and `at` becomes 3.
    return upTo(s, at + 1, ')', at);
}

}  // namespace

Ref<MdBlockNode::Inlines> MdInlineParser::parse(const Ref<String>& text) {
    VX_FRAME();
    if (String::isNullOrEmpty(text)) return Vx::make<MdBlockNode::Inlines>();
    return parse(std::string_view(text->bytes(), static_cast<size_t>(text->byteLength())));
}

Ref<MdBlockNode::Inlines> MdInlineParser::parse(std::string_view s) {
    VX_FRAME();
    MdPlacer placer(s.size());
    std::vector<Ref<MdInlineNode>> runs;
    parseInto(s, placer, runs);
    return placer.runs(runs.data(), static_cast<uint32_t>(runs.size()));
}

void MdInlineParser::parseInto(std::string_view s, MdPlacer& placer, std::vector<Ref<MdInlineNode>>& runs) {
    VX_FRAME();
    const size_t n = s.size();
    // Pending plain text is always the run of units since the last marker.
    size_t pending = 0;
    size_t i = 0;
    // Has to run before `i` moves past a marker, because it emits the units from `pending` up to
    // `i`; a marker directly after another leaves nothing to emit.
    auto flush = [&] {
        if (i > pending) runs.push_back(placer.run(MdInlineType::TEXT, s.substr(pending, i - pending), {}));
    };
    while (i < n) {
        char c = s[i];
        size_t next = i + 1;
        if (c == '`') {
            flush();
            runs.push_back(placer.run(MdInlineType::CODE, upTo(s, i + 1, '`', next), {}));
        } else if (c == '!' && i + 1 < n && s[i + 1] == '[') {
            flush();
            std::string_view label = upTo(s, i + 2, ']', next);
            std::string_view url = destination(s, next);
            runs.push_back(placer.run(MdInlineType::IMAGE, label, url));
        } else if (c == '[') {
            flush();
            std::string_view label = upTo(s, i + 1, ']', next);
            std::string_view url = destination(s, next);
            runs.push_back(placer.run(MdInlineType::LINK, label, url));
        } else if (c == '*' && i + 1 < n && s[i + 1] == '*') {
            flush();
            // The branch saw two stars, so i + 2 is at most n and the substr calls stay in range.
            // Testing for two stars before one matters: otherwise "**b**" would begin with an
            // empty italic run.
            size_t close = s.find("**", i + 2);
            if (close == std::string_view::npos) {
                runs.push_back(placer.run(MdInlineType::BOLD, s.substr(i + 2), {}));
                next = n;
            } else {
                runs.push_back(placer.run(MdInlineType::BOLD, s.substr(i + 2, close - i - 2), {}));
                next = close + 2;
            }
        } else if (c == '*') {
            flush();
            runs.push_back(placer.run(MdInlineType::ITALIC, upTo(s, i + 1, '*', next), {}));
        } else {
            i++;
            continue;
        }
        i = next;
        // Plain text starts again after the run. In "a *b* c" the star at 2 flushes "a ", the run
        // "b" ends at 4, and both positions become 5, so the last flush emits " c".
        pending = next;
    }
    flush();
}

}  // namespace RiDir::Modules::Markdown
