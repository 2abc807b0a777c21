#include "ide/aminet/ArcfindBridge.h"

#include <algorithm>

#include "foundation/io/File.h"
#include "foundation/io/FileAccess.h"
#include "foundation/io/FileStream.h"
#include "foundation/lang/Array.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/Runtime.h"

namespace RiDir {

bool ArcfindBridge::isAmigaFamily() { return isAmigaFamily(Vx::Lang::Runtime::getPlatform()); }

bool ArcfindBridge::isAmigaFamily(const Vx::Ref<Vx::Lang::String>& platform) {
    return platform && (platform->startsWith(VX_STR("amigaos")) || platform->startsWith(VX_STR("morphos")));
}

void ArcfindBridge::log(const Vx::Ref<Vx::Lang::String>& line) {
    VX_FRAME();
    try {
        auto stream = Vx::make<Vx::IO::FileStream>(Vx::make<Vx::IO::File>(VX_STR("aminet-bridge.log")),
                                                   Vx::IO::FileAccess::APPEND);
        std::string_view text = line ? line->view() : std::string_view();
        Vx::Lang::Array<uint8_t> bytes(static_cast<uint32_t>(text.size() + 1));
        std::copy(text.begin(), text.end(), bytes.begin());
        bytes.data()[text.size()] = '\n';
        stream->write(bytes, 0, bytes.length());
        stream->close();
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
    }
}

}  // namespace RiDir
