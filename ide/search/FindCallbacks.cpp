/*
 * Gives both callbacks a callable default, so neither starts out empty.
 */
#include "ide/search/FindCallbacks.h"

namespace RiDir {

FindCallbacks::FindCallbacks() : openFindBar([] { return false; }), findNextMatch([] { return false; }) {}

}  // namespace RiDir
