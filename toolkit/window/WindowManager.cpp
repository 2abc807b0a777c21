/*
 * Shares one object through a function-local static, which C++ initialises thread-safely.
 */
#include "toolkit/window/WindowManager.h"

namespace Vx::Uix {

const Ref<WindowManager>& WindowManager::getInstance() {
    static const Ref<WindowManager> instance = make<WindowManager>();
    return instance;
}

}  // namespace Vx::Uix
