// RiDir::PlatformFamily: which of the three font and configuration families a platform name
// belongs to. Only the exact desktop names count; every other name (the Amiga family, the
// simulators) takes the Amiga-family choices.
#pragma once

#include "foundation/lang/String.h"

namespace RiDir {

class PlatformFamily {
public:
    enum Value { MacOs, Linux, Other };

    static Value of(const Vx::Ref<Vx::Lang::String>& platform) {
        if (!platform) return Other;
        std::string_view name = platform->view();
        if (name == "macos-arm" || name == "macos-x64") return MacOs;
        if (name == "linux-x64" || name == "linux-ppc32" || name == "linux-ppc64") return Linux;
        return Other;
    }
};

}  // namespace RiDir
