#include "ide/js/ConfinedPath.h"

#include <climits>
#include <cstdlib>
#include <string>

namespace RiDir::Js {

using Vx::Ref;
using Vx::Lang::String;

std::string ConfinedPath::realPathOf(const std::string& path) {
    std::string rest;
    std::string head = path.empty() ? std::string(".") : path;
    for (;;) {
        char resolved[PATH_MAX];
        if (::realpath(head.c_str(), resolved)) {
            std::string out(resolved);
            if (!rest.empty()) out += (out.size() > 1 ? "/" : "") + rest;
            return out;
        }
        size_t slash = head.find_last_of('/');
        std::string leaf = slash == std::string::npos ? head : head.substr(slash + 1);
        rest = rest.empty() ? leaf : leaf + "/" + rest;
        if (slash == std::string::npos) head = ".";
        else if (slash == 0) head = "/";
        else head = head.substr(0, slash);
    }
}

bool ConfinedPath::isInside(const Ref<String>& folder, const Ref<String>& path) {
    const std::string root = realPathOf(folder ? folder->toStdString() : std::string());
    const std::string target = realPathOf(path ? path->toStdString() : std::string());
    if (target == root) return true;
    const std::string prefix = root == "/" ? root : root + "/";
    return target.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace RiDir::Js
