/*
 * Refuses every script by raising, without looking at the text given.
 */
#include "ide/js/JsRuntime.h"

#include "foundation/lang/Exception.h"

namespace Vx::Js {

Ref<Lang::String> JsRuntime::run(const Ref<Lang::String>&) {
    VX_FAIL("JavaScript is not available in this build");
}

}  // namespace Vx::Js
