/*
 * Starts both callbacks as lambdas returning false, so neither is empty.
 */
#include "ide/git/FindCallbacks.h"

namespace RiDir {

FindCallbacks::FindCallbacks() : openFindBar([] { return false; }), findNextMatch([] { return false; }) {}

}  // namespace RiDir
