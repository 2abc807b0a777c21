/*
 * Converts booleans to and from their two words, raising on any other text.
 */
#include "foundation/lang/Bool.h"

#include "foundation/lang/Exception.h"
#include "foundation/lang/Failures.h"

namespace Vx::Lang {

Ref<String> Bool::toString(bool v) { return v ? VX_STR("true") : VX_STR("false"); }

bool Bool::parse(const Ref<String>& text) {
    VX_FRAME();
    if (!text) Failures::nullReference("text");
    // Only the comparison uses the trimmed copy; the failure message quotes the text as the caller
    // passed it, surrounding blanks included.
    Ref<String> word = text->trim();
    if (word->equals(VX_STR("true").get())) return true;
    if (word->equals(VX_STR("false").get())) return false;
    VX_FAIL(String::concat({VX_STR("Invalid boolean value: '").get(), text.get(),
                            VX_STR("'. Expected 'true' or 'false'.").get()}));
}

}  // namespace Vx::Lang
