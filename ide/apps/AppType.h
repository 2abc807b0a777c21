// RiDir::AppType: a named app factory; the Tools menu shows one item per type.
#pragma once

#include "foundation/lang/Function.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"
#include "ide/apps/App.h"

namespace RiDir {

class AppType : public Vx::Lang::Object {
    VX_OBJECT(AppType, "RiDir.AppType", Vx::Lang::Object)
public:
    // Answers a new app on every call.
    using Factory = Vx::Lang::Function<Vx::Ref<App>()>;

    AppType(const Vx::Ref<Vx::Lang::String>& name, Factory factory);

    // The caption of the type's Tools menu item.
    Vx::Ref<Vx::Lang::String> name;
    Factory factory;
};

}  // namespace RiDir
