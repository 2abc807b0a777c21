// RiDir::Modules::Extensions::LhaHeaders: the member names of an LHA archive, read from its
// headers (levels 0, 1 and 2) exactly as stored. The extraction tool cleans up names it
// dislikes before it lists or writes them, so the installer reads the stored names itself to
// refuse an archive whose members would leave their folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/lang/Object.h"

namespace RiDir::Modules::Extensions {

class LhaHeaders : public Vx::Lang::Object {
    VX_OBJECT(LhaHeaders, "RiDir.Modules.Extensions.LhaHeaders", Vx::Lang::Object)
public:
    // The names with "/" between folder and file; false when the bytes are not a well-formed
    // archive (a truncated header, an unknown level). With `sizes`, each member's declared
    // unpacked size goes there, in the same order.
    static bool memberNames(const uint8_t* bytes, size_t size, std::vector<std::string>& names,
                            std::vector<uint64_t>* sizes = nullptr);
};

}  // namespace RiDir::Modules::Extensions
