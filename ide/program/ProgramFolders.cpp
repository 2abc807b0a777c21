// The start-up folder and the Amiga assign: where the IDE runs.
#include <cstdio>
#include <string>

#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "foundation/lang/Runtime.h"
#include "foundation/process/Process.h"
#include "ide/program/Program.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

// Records the working folder once: a later call keeps the first non-empty result, so
// fromStartupDir goes on joining to the same base.
void Program::captureStartupDir() {
    if (startupDir && !startupDir->isEmpty()) return;
    try {
        Ref<String> folder = Vx::Lang::Process::canonicalPath(String::empty());
        if (folder && !folder->isEmpty()) startupDir = folder;
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        // Without a recorded folder, paths stay relative to the working folder.
    }
}

// Expects a relative path, since it is joined without a check for a root. With no recorded folder
// the path comes back unchanged; a null or empty path gives the folder itself.
Program::StringRef Program::fromStartupDir(const StringRef& path) {
    if (!startupDir || startupDir->isEmpty()) return path;
    if (!path || path->isEmpty()) return startupDir;
    // A volume root takes no slash: "Work:" and "src" give "Work:src", while "/opt/ide" and "src"
    // give "/opt/ide/src".
    if (startupDir->endsWith(VX_STR("/")) || startupDir->endsWith(VX_STR(":")))
        return String::concat({startupDir.get(), path.get()});
    return String::concat({startupDir.get(), VX_STR("/").get(), path.get()});
}

void Program::ensureOstrelAssign() {
    try {
        Ref<String> platform = Vx::Lang::Runtime::getPlatform();
        if (!platform || !(platform->startsWith(VX_STR("amigaos")) || platform->startsWith(VX_STR("morphos")) ||
                           platform->startsWith(VX_STR("aros"))))
            return;
        // Status 0 counts as already assigned, and the existing assign is kept wherever it points.
        if (Vx::Lang::Process::run(VX_STR("Assign >NIL: ostrel: EXISTS")) == 0) return;
        // Asked afresh, so this step does not depend on captureStartupDir having recorded a
        // folder.
        Ref<String> folder = Vx::Lang::Process::canonicalPath(String::empty());
        if (!folder || folder->isEmpty()) {
            std::printf("[startup] ostrel: assign missing and cwd unknown -- leaving it\n");
            std::fflush(stdout);
            return;
        }
        // The status is only logged; a non-zero one does not stop start-up.
        int32_t rc = Vx::Lang::Process::run(
            String::concat({VX_STR("Assign ostrel: ").get(), Vx::Lang::Process::amigaShellQuote(folder).get()}));
        std::printf("[startup] ostrel: assign was missing; assigned to %s (rc=%d)\n",
                    Vx::Lang::LogLine::escape(folder->view()).c_str(), rc);
        std::fflush(stdout);
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        Ref<String> text = e.exception()->toString();
        std::printf("[startup] ensureOstrelAssign failed: %s\n",
                    Vx::Lang::LogLine::escape(text ? text->view() : "").c_str());
        std::fflush(stdout);
    }
}

}  // namespace RiDir
