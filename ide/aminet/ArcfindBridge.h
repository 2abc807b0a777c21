// RiDir::ArcfindBridge: the `arcfind` tool that searches and downloads from Aminet. Aminet is
// offered only on AmigaOS and MorphOS builds; the tool runs arrive with the Aminet browser.
#pragma once

#include "foundation/lang/String.h"

namespace RiDir {

class ArcfindBridge : public Vx::Lang::Object {
    VX_OBJECT(ArcfindBridge, "RiDir.ArcfindBridge", Vx::Lang::Object)
public:
    // True when the platform name starts with "amigaos" or "morphos".
    static bool isAmigaFamily();
    static bool isAmigaFamily(const Vx::Ref<Vx::Lang::String>& platform);
    // Appends the line and a line feed to the debug log "aminet-bridge.log" in the working
    // folder; a log that cannot be written is skipped without a word.
    static void log(const Vx::Ref<Vx::Lang::String>& line);
};

}  // namespace RiDir
