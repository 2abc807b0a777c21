// vxprobe subcommands of the date-time and runtime classes.
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/lang/DateTime.h"
#include "foundation/lang/Runtime.h"
#include "foundation/lang/ULong.h"
#include "tools/vxprobe/Probe.h"

namespace {

using namespace Vx;
using namespace Vx::Lang;

// The instant (epoch milliseconds) in local time, written with the pattern.
int cmdDate(const std::vector<std::string>& args) {
    // Digits only, so "-5" gets the usage text and never reaches the parser. The empty string
    // needs its own test, because find_first_not_of returns npos for it too.
    if (args.size() != 2 || args[0].empty() || args[0].find_first_not_of("0123456789") != std::string::npos) {
        std::fprintf(stderr, "usage: vxprobe date MILLIS FORMAT\n");
        return 2;
    }
    auto dt = DateTime::fromEpochMillis(ULong::parse(String::fromUtf8(args[0])));
    dt->format(String::fromUtf8(args[1]))->println();
    return 0;
}

// The arguments exclude the subcommand's own name, so a plain "vxprobe platform" arrives here with
// an empty list.
int cmdPlatform(const std::vector<std::string>& args) {
    if (!args.empty()) {
        std::fprintf(stderr, "usage: vxprobe platform\n");
        return 2;
    }
    Runtime::getPlatform()->println();
    return 0;
}

}  // namespace

VXPROBE_COMMAND("date", "MILLIS FORMAT", cmdDate);
VXPROBE_COMMAND("platform", "", cmdPlatform);
