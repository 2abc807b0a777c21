// Vx::Script::ScriptValueStack: the operand stack of one activation, an array of values whose
// last element is the top.
#pragma once

#include "script/program/ScriptValueArray.h"

namespace Vx::Script {

using ScriptValueStack = ScriptValueArray;

}  // namespace Vx::Script
