// Feeds arbitrary bytes to the PNG loader. The loader reads files, so each input is written
// to one in-memory file first (reached through /proc); any failure must come back as the
// loader's exception, and a loaded image must be whole.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "foundation/imaging/PngLoader.h"
#include "foundation/lang/Exception.h"

namespace {
int scratch = -1;
char scratchPath[64];
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scratch = memfd_create("vx-png-fuzz", 0);
    if (scratch < 0) std::abort();
    std::snprintf(scratchPath, sizeof scratchPath, "/proc/self/fd/%d", scratch);
    // The loader prints palette sizes; they would only flood the log.
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (ftruncate(scratch, 0) != 0) std::abort();
    for (size_t done = 0; done < size;) {
        ssize_t n = pwrite(scratch, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) std::abort();
        done += static_cast<size_t>(n);
    }
    try {
        auto image = Vx::Imaging::Png::PngLoader::load(Vx::Lang::String::fromUtf8(scratchPath));
        uint32_t pixels = uint32_t(image->getWidth()) * image->getHeight();
        if (image->pixelIndices ? image->pixelIndices->length() != pixels : image->pixelColors->length() != pixels)
            std::abort();
    } catch (Vx::RaisedBase&) {
    }
    return 0;
}
