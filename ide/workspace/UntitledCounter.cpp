/*
 * Builds each untitled title from a count raised first, so numbering starts at 1.
 */
#include "ide/workspace/UntitledCounter.h"

#include "foundation/lang/StringBuilder.h"

namespace RiDir {

Vx::Ref<Vx::Lang::String> UntitledCounter::nextTitle() {
    count++;
    Vx::Lang::StringBuilder text;
    text.add("Untitled-").add(std::to_string(count));
    return text.toString();
}

}  // namespace RiDir
