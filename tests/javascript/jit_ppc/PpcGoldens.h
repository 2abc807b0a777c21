// VxTest::JitPpc::goldenLines: the lines of goldens/ppc32.golden ("name: hex bytes", made by
// goldens/make-goldens with GNU as) by name: the emitter's operations, the folds' whole
// sequences (the names that begin with "fold_"), those of the fused forms that begin with a
// local load ("fused_") or the loops' countdown ("budget_").
#pragma once

#include <fstream>
#include <map>
#include <string>

#include "tests/support/BuildPaths.h"

namespace VxTest::JitPpc {

enum class Goldens { Operations, Folds, Fused, Budget };

inline std::map<std::string, std::string> goldenLines(Goldens which) {
    std::map<std::string, std::string> lines;
    std::ifstream in(std::string(VX_SOURCE_DIR) + "/tests/javascript/jit_ppc/goldens/ppc32.golden");
    std::string line;
    while (std::getline(in, line)) {
        size_t colon = line.find(": ");
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        Goldens kind = name.rfind("fold_", 0) == 0    ? Goldens::Folds
                       : name.rfind("fused_", 0) == 0 ? Goldens::Fused
                       : name.rfind("budget_", 0) == 0 ? Goldens::Budget
                                                       : Goldens::Operations;
        if (kind == which) lines[name] = line.substr(colon + 2);
    }
    return lines;
}

}  // namespace VxTest::JitPpc
