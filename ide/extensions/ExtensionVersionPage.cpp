#include "ide/extensions/ExtensionVersionPage.h"

namespace RiDir::Modules::Extensions {

int32_t ExtensionVersionPage::pageCount() const {
    if (size <= 0) return 0;
    // In 64 bits: a published total near the top of the range must not wrap into a negative.
    return static_cast<int32_t>((static_cast<int64_t>(total) + size - 1) / size);
}

}  // namespace RiDir::Modules::Extensions
