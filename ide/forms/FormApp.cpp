/*
 * Gives every new form app the left sidebar as its placement.
 */
#include "ide/forms/FormApp.h"

#include "ide/apps/AppPlacement.h"

namespace RiDir::Forms {

FormApp::FormApp() { placement = AppPlacement::LEFT_SIDEBAR; }

}  // namespace RiDir::Forms
