// vxprobe: a command-line window onto the foundation, so behaviour can be checked from a shell.
// Each area registers its subcommands in a file of its own with VXPROBE_COMMAND.
#pragma once

#include <string>
#include <vector>

namespace VxProbe {

// A subcommand takes its arguments (after the subcommand's name) and returns the exit status.
using Command = int (*)(const std::vector<std::string>& args);

struct Registration {
    Registration(const char* name, const char* usage, Command command);
};

}  // namespace VxProbe

#define VXPROBE_COMMAND(NAME, USAGE, FUNCTION) \
    static const ::VxProbe::Registration vxprobeRegistration_##FUNCTION(NAME, USAGE, FUNCTION)
