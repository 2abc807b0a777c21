/*
 * Records one answer as two release writes, with the flag that readers test coming last.
 */
#include "ide/ai/ToolPermissionHolder.h"

namespace RiDir {

void ToolPermissionHolder::answer(bool allow) noexcept {
    allowed.store(allow, std::memory_order_release);
    decided.store(true, std::memory_order_release);
}

}  // namespace RiDir
