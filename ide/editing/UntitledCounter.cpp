/*
 * Names new files by number, counting up first, so a fresh counter's first name carries 1.
 */
#include "ide/editing/UntitledCounter.h"

#include "foundation/lang/Int.h"

namespace RiDir {

Vx::Ref<Vx::Lang::String> UntitledCounter::nextName(const Vx::Ref<Vx::Lang::String>& suffix) {
    count++;
    return Vx::Lang::String::concat(
        {VX_STR("Untitled-").get(), Vx::Lang::Int::toString(count).get(), suffix.get()});
}

}  // namespace RiDir
