// RiDir::Script::TableWrapper: the host class "Table" of extension scripts, instance methods on
// a handle (ScriptTableHandle) over one of the panel's table views. Changes reach the table's
// model at once and the screen at reload.
//
// | Index | Method       | Parameters                    | Returns |
// |-------|--------------|-------------------------------|---------|
// | 0     | clearColumns | ()                            | Void    |
// | 1     | addColumn    | (title: String, width: Int)   | Void    |
// | 2     | clearRows    | ()                            | Void    |
// | 3     | beginRow     | ()                            | Void    |
// | 4     | addCell      | (text: String)                | Void    |
// | 5     | endRow       | ()                            | Void    |
// | 6     | reload       | ()                            | Void    |
// | 7     | rowCount     | ()                            | Int     |
// | 8     | columnCount  | ()                            | Int     |
// | 9     | selectedRow  | ()                            | Int     |
// | 10    | cell         | (row: Int, col: Int)          | String  |
#pragma once

#include "script/program/ScriptWrapperClass.h"

namespace RiDir::Script {

class TableWrapper : public Vx::Script::ScriptWrapperClass {
    VX_OBJECT(TableWrapper, "RiDir.Script.TableWrapper", Vx::Script::ScriptWrapperClass)
public:
    using Args = std::vector<Vx::Script::ScriptValue>;

    Vx::Ref<Vx::Script::ScriptClassDesc> describe() override;
    Vx::Script::ScriptValue invoke(Vx::Script::WrappedObject& target, int32_t methodIndex, const Args& args) override;
};

}  // namespace RiDir::Script
