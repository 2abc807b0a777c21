// RiDir::Script::TreeWrapper: the host class "Tree" of extension scripts, instance methods on
// a handle (ScriptTreeHandle) over one of the panel's tree views. expand and select run the
// tree's callbacks, and so the script's own onTreeExpand and onTreeSelect, inside the call.
//
// | Index | Method         | Parameters                                                    | Returns |
// |-------|----------------|---------------------------------------------------------------|---------|
// | 0     | clear          | ()                                                            | Void    |
// | 1     | add            | (parentId: String, id: String, label: String, hasChildren: Bool) | Void |
// | 2     | removeChildren | (id: String)                                                  | Void    |
// | 3     | expand         | (id: String)                                                  | Void    |
// | 4     | collapse       | (id: String)                                                  | Void    |
// | 5     | select         | (id: String)                                                  | Void    |
// | 6     | selectedId     | ()                                                            | String  |
// | 7     | reload         | ()                                                            | Void    |
// | 8     | setKind        | (id: String, kind: String)                                    | Void    |
// | 9     | kindOf         | (id: String)                                                  | String  |
// | 10    | labelOf        | (id: String)                                                  | String  |
// | 11    | isLoaded       | (id: String)                                                  | Bool    |
// | 12    | setLoaded      | (id: String, loaded: Bool)                                    | Void    |
// | 13    | count          | ()                                                            | Int     |
#pragma once

#include "script/program/ScriptWrapperClass.h"

namespace RiDir::Script {

class TreeWrapper : public Vx::Script::ScriptWrapperClass {
    VX_OBJECT(TreeWrapper, "RiDir.Script.TreeWrapper", Vx::Script::ScriptWrapperClass)
public:
    using Args = std::vector<Vx::Script::ScriptValue>;

    Vx::Ref<Vx::Script::ScriptClassDesc> describe() override;
    Vx::Script::ScriptValue invoke(Vx::Script::WrappedObject& target, int32_t methodIndex, const Args& args) override;
};

}  // namespace RiDir::Script
