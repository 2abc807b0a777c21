#include "ide/git/FindCallbacks.h"

namespace RiDir {

FindCallbacks::FindCallbacks() : openFindBarAction([] { return false; }), findNextAction([] { return false; }) {}

bool FindCallbacks::openFindBar() { return openFindBarAction ? openFindBarAction() : false; }

bool FindCallbacks::findNext() { return findNextAction ? findNextAction() : false; }

}  // namespace RiDir
