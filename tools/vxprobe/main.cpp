/*
 * Dispatches to the subcommand named by the first argument, looked up in a table that Registration
 * constructors fill.
 */
#include <clocale>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "foundation/lang/Exception.h"
#include "tools/vxprobe/Probe.h"

namespace VxProbe {
namespace {
struct Entry {
    const char* usage;
    Command command;
};
std::map<std::string, Entry>& commands() {
    // Built on the first call, so registrations made during static initialisation find it ready in
    // whatever order files initialise.
    static std::map<std::string, Entry> table;
    return table;
}
}  // namespace

Registration::Registration(const char* name, const char* usage, Command command) {
    // A repeated name replaces the earlier entry.
    commands()[name] = {usage, command};
}

}  // namespace VxProbe

int main(int argc, char** argv) {
    auto& table = VxProbe::commands();
    if (argc < 2 || !table.count(argv[1])) {
        std::fprintf(stderr, "usage: vxprobe COMMAND [ARGS...]\n");
        for (auto& [name, entry] : table) std::fprintf(stderr, "  vxprobe %s %s\n", name.c_str(), entry.usage);
        return 2;
    }
    // "vxprobe date 0 X" passes {"0", "X"}.
    std::vector<std::string> args(argv + 2, argv + argc);
    try {
        return table[argv[1]].command(args);
    } catch (Vx::RaisedBase& raised) {
        raised->printWithStackTrace();
        return 1;
    }
}
