// RiDir::Script::ScriptPanelRun: what the app of a script's panel keeps of the script's run.
// The app lives as long as its panel is open; when it goes, this record releases the run's
// context, and with it the runtime, so closed panels leave no script behind.
#pragma once

#include <utility>

#include "ide/script/PanelContext.h"

namespace RiDir::Script {

class ScriptPanelRun : public Vx::Lang::Object {
    VX_OBJECT(ScriptPanelRun, "RiDir.Script.ScriptPanelRun", Vx::Lang::Object)
public:
    explicit ScriptPanelRun(Vx::Ref<PanelContext> kept) noexcept : context(std::move(kept)) { context->panelKept = true; }
    ~ScriptPanelRun() override {
        context->panelKept = false;
        context->release();
    }

    const Vx::Ref<PanelContext> context;
};

}  // namespace RiDir::Script
