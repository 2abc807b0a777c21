/*
 * Gives a new app its default caption and bottom-bar placement.
 */
#include "ide/apps/App.h"

#include "ide/apps/AppPlacement.h"

namespace RiDir {

App::App() : title(VX_STR("App")), placement(AppPlacement::BOTTOM_BAR) {}

}  // namespace RiDir
