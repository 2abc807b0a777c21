// Vx::Lang::Environment: the process's environment variables.
//
// Every read and change goes through one process-wide lock, and children are started with a
// copy of the variables taken under that lock (snapshot), never with the live table: a change
// made on one thread therefore cannot race a child being started on another.
#pragma once

#include <string>
#include <vector>

#include "foundation/lang/String.h"

namespace Vx::Lang {

class Environment : public Object {
    VX_OBJECT(Environment, "Vx.Lang.Environment", Object)
public:
    // The value, or null when the variable is not set.
    static Ref<String> get(const Ref<String>& name);
    static bool set(const Ref<String>& name, const Ref<String>& value);
    // True when the variable was set and has been removed.
    static bool unset(const Ref<String>& name);
    static bool has(const Ref<String>& name);
    static Ref<String> getOrDefault(const Ref<String>& name, const Ref<String>& defaultValue);

    // Every "NAME=value" entry as it stands now, for the environment of a new child.
    static std::vector<std::string> snapshot();
};

}  // namespace Vx::Lang
