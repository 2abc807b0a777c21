// vxprobe hash S...: the string hash of each argument, one per line.
// vxprobe map-keys K...: the keys of a hash map filled with the arguments in order, as keys()
// lists them, on one line.
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/collections/HashMap.h"
#include "foundation/lang/String.h"
#include "tools/vxprobe/Probe.h"

namespace {

using Vx::Lang::String;

int cmdHash(const std::vector<std::string>& args) {
    for (const std::string& arg : args) std::printf("%d\n", String::fromUtf8(arg)->hash());
    return 0;
}

int cmdMapKeys(const std::vector<std::string>& args) {
    auto map = Vx::make<Vx::Collections::HashMap<Vx::Ref<String>, int32_t>>();
    int32_t position = 0;
    for (const std::string& arg : args) map->set(String::fromUtf8(arg), position++);
    std::string line;
    auto keys = map->keys();
    for (int32_t i = 0; i < keys->getSize(); i++) {
        if (i > 0) line += ' ';
        line += keys->get(i)->view();
    }
    std::printf("%s\n", line.c_str());
    return 0;
}

}  // namespace

VXPROBE_COMMAND("hash", "S...", cmdHash);
VXPROBE_COMMAND("map-keys", "K...", cmdMapKeys);
