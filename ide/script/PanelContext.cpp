#include "ide/script/PanelContext.h"

namespace RiDir::Script {

void PanelContext::release() {
    released = true;
    // The runtime goes last: dropping it empties its heap, which may drop the last hold on
    // views of the form.
    Vx::Ref<Vx::Script::ScriptRuntime> ending = std::move(runtime);
    instance = Vx::Script::ScriptValue::nullValue();
    program = nullptr;
    formResult = nullptr;
}

}  // namespace RiDir::Script
