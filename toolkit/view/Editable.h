// Vx::Uix::Editable: the edit commands as an interface.
//
// The meanings are those of the View operations of the same names; the toolkit and the IDE
// always call the View operations, never this interface, which only declares that a class
// carries the commands.
#pragma once

#include "foundation/lang/AnyInterface.h"

namespace Vx::Uix {

class Editable : public Lang::AnyInterface {
public:
    virtual bool canCopy() = 0;
    virtual bool canCut() = 0;
    virtual bool canPaste() = 0;
    virtual bool canSelectAll() = 0;
    virtual bool canToggleSelectMode() = 0;
    virtual bool editCopy() = 0;
    virtual bool editCut() = 0;
    virtual bool editPaste() = 0;
    virtual bool editSelectAll() = 0;
    virtual bool editToggleSelectMode() = 0;

protected:
    ~Editable() = default;
};

}  // namespace Vx::Uix
