/*
 * Stores a name together with the factory that makes apps.
 */
#include "ide/apps/AppType.h"

#include <utility>

namespace RiDir {

AppType::AppType(const Vx::Ref<Vx::Lang::String>& name, Factory factory)
    : name(name), factory(std::move(factory)) {}

}  // namespace RiDir
