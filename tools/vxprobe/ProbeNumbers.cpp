// Number text subcommands: how the value types read and print what is given on the command
// line, so the formats can be compared with other tools from a shell.
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/lang/Double.h"
#include "foundation/lang/Long.h"
#include "tools/vxprobe/Probe.h"

namespace {

using Vx::Lang::String;

void printLine(const Vx::Ref<String>& text) {
    std::fwrite(text->bytes(), 1, static_cast<size_t>(text->byteLength()), stdout);
    std::fputc('\n', stdout);
}

// Double.parse, then Double.toString, one line per argument.
int cmdFmtDouble(const std::vector<std::string>& args) {
    for (const std::string& arg : args)
        printLine(Vx::Lang::Double::toString(Vx::Lang::Double::parse(String::fromUtf8(arg))));
    return 0;
}

// Long.parse, then Long.toString, one line per argument.
int cmdParseLong(const std::vector<std::string>& args) {
    for (const std::string& arg : args)
        printLine(Vx::Lang::Long::toString(Vx::Lang::Long::parse(String::fromUtf8(arg))));
    return 0;
}

}  // namespace

VXPROBE_COMMAND("fmt-double", "X...", cmdFmtDouble);
VXPROBE_COMMAND("parse-long", "S...", cmdParseLong);
