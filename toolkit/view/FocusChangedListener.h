// Vx::Uix::FocusChangedListener: what the window calls when its keyboard focus moves, with
// the view that lost the focus and the view that gained it (either may be null).
#pragma once

#include <utility>

#include "foundation/lang/Function.h"
#include "foundation/lang/Object.h"

namespace Vx::Uix {

class View;

class FocusChangedListener : public Lang::Object {
    VX_OBJECT(FocusChangedListener, "Vx.Uix.FocusChangedListener", Lang::Object)
public:
    using Handler = Lang::Function<void(const Ref<View>& lost, const Ref<View>& gained)>;

    explicit FocusChangedListener(Handler handler) noexcept : handler(std::move(handler)) {}

    Handler handler;
};

}  // namespace Vx::Uix
