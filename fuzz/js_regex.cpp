// libFuzzer target: the regular-expression engine over an arbitrary pattern and subject. The
// input's first byte picks the flags (i, m), the bytes up to the first line feed are the
// pattern and the rest is the subject. A pattern error or a search that gives up is an
// ordinary outcome; a crash, a sanitizer report, a hang or unbounded memory is a fault.
#include <cstddef>
#include <cstdint>

#include "foundation/lang/Exception.h"
#include "foundation/lang/String.h"
#include "javascript/regex/RegexMatcher.h"
#include "javascript/regex/RegexParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    uint8_t flags = data[0];
    data++;
    size--;
    size_t split = 0;
    while (split < size && data[split] != '\n') split++;
    auto pattern = Vx::Lang::String::fromByteRange(data, static_cast<uint32_t>(split));
    size_t rest = split < size ? split + 1 : size;
    auto subject = Vx::Lang::String::fromByteRange(data + rest, static_cast<uint32_t>(size - rest));
    try {
        auto parser = Vx::make<Vx::Js::Regex::RegexParser>();
        auto root = parser->parse(pattern);
        auto program = Vx::Js::Regex::RegexProgram::compile(root, parser->groupCount, flags & 1, flags & 2);
        // Every match a global search would find, as the string operations walk them.
        Vx::Js::Regex::RegexBudget budget(subject->length());
        Vx::Js::Regex::RegexMatcher matcher;
        int32_t pos = 0;
        while (pos <= subject->length()) {
            auto match = matcher.matchAt(*program, subject, pos, budget);
            if (!match) break;
            for (const auto& span : match->groups) {
                if (span.start != -1 && !(0 <= span.start && span.start <= span.end && span.end <= subject->length())) __builtin_trap();
            }
            pos = match->end > match->index ? match->end : match->index + 1;
        }
    } catch (Vx::RaisedBase&) {
    }
    return 0;
}
