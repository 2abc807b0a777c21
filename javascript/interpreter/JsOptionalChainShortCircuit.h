// Vx::Js::JsOptionalChainShortCircuit: ends an optional chain whose object or callee is
// undefined or null; the chain's node turns it into undefined.
#pragma once

#include "foundation/lang/Exception.h"

namespace Vx::Js {

class JsOptionalChainShortCircuit : public Lang::Exception {
    VX_EXCEPTION(JsOptionalChainShortCircuit, "Vx.Js.JsOptionalChainShortCircuit", Lang::Exception)
public:
    JsOptionalChainShortCircuit() : Exception("__js_optional_chain_short_circuit__") {}
};

}  // namespace Vx::Js
