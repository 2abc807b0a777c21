/*
 * Keeps one callback in a function-local static, built on first use; running it calls a copy, so
 * it may install another.
 */
#include "ide/cli/ExtensionsMenuRebuildHook.h"

namespace RiDir {

ExtensionsMenuRebuildHook::Rebuild& ExtensionsMenuRebuildHook::installed() {
    static Rebuild rebuild;
    return rebuild;
}

bool ExtensionsMenuRebuildHook::run() {
    Rebuild rebuild = installed();
    return rebuild ? rebuild() : false;
}

void ExtensionsMenuRebuildHook::install(Rebuild rebuild) { installed() = std::move(rebuild); }

}  // namespace RiDir
