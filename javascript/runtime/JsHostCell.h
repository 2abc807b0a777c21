// Vx::Js::JsHostCell: a host object that scripts make and the runtime's heap owns (regular
// expressions, dates), unlike the host objects an embedder registers and keeps.
//
// It is a cell like any other: the heap frees it, and the tracer reaches it through the
// host-object values that point at it. The heap's own reference is taken at construction, so
// a Ref that passes through host-object code never frees it.
#pragma once

#include "foundation/lang/Object.h"
#include "javascript/runtime/JsCell.h"
#include "javascript/runtime/JsHostObject.h"

namespace Vx::Js {

class JsHostCell : public JsCell, public Lang::Object, public JsHostObject {
    VX_OBJECT(JsHostCell, "Vx.Js.JsHostCell", Lang::Object)
    VX_IMPLEMENTS()
public:
    JsHostCell() noexcept { vxRetain(); }

    // The cell behind a host object, or null for one the embedder owns.
    static const JsCell* cellOf(const JsHostObject* object) noexcept { return dynamic_cast<const JsHostCell*>(object); }
};

}  // namespace Vx::Js
