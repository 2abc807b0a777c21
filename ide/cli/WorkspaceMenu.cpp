/*
 * Keeps the three references as given, with no check, so a null field stays null for readers to
 * handle.
 */
#include "ide/cli/WorkspaceMenu.h"

namespace RiDir {

WorkspaceMenu::WorkspaceMenu(const Vx::Ref<Vx::Lang::String>& name,
                             const Vx::Ref<Vx::Lang::String>& command,
                             const Vx::Ref<Vx::Lang::String>& workingDir)
    : name(name), command(command), workingDir(workingDir) {}

}  // namespace RiDir
