/*
 * Builds a judge from the open workspace and the recent folders, all as real paths, which answers
 * a program's real path with the reason to refuse it, or with an empty string.
 */
#include "ide/agent/ProgramPlaces.h"

#include <memory>
#include <string>
#include <vector>

#include "foundation/io/File.h"
#include "ide/agent/AgentConfinement.h"
#include "ide/program/Program.h"
#include "ide/settings/Settings.h"
#include "ide/workspace/RecentFolders.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

Vx::Lang::ProgramSearch::Judge ProgramPlaces::judge() {
    Ref<Settings> settings = Settings::current;
    std::string workspace;
    if (settings && !String::isNullOrEmpty(settings->workspaceFolder))
        workspace = Vx::IO::File::realPathOf(settings->workspaceFolder->toStdString());
    std::vector<std::string> earlier;
    RecentFolders recent(Program::fromStartupDir(Program::workspacesFile));
    recent.load();
    for (int32_t i = 0; i < recent.getSize(); i++) {
        const Ref<String>& folder = recent.getAll()->get(i);
        // A null entry becomes an empty string, which the next line drops along with the open
        // workspace, so `earlier` holds other folders only.
        std::string real = folder ? Vx::IO::File::realPathOf(folder->toStdString()) : std::string();
        if (!real.empty() && real != workspace) earlier.push_back(real);
    }
    // Shared, so copies of the returned judge use one confinement object, which lives as long as
    // the last of them.
    auto confinement = std::make_shared<const AgentConfinement>(workspace);
    // Captured by value, since the judge outlives these locals; later changes to the settings or
    // the recent list don't reach it.
    return [workspace, earlier, confinement](const std::string& real) -> std::string {
        // The first match gives the reason, so the open workspace is named before an earlier one
        // that also holds the path.
        if (AgentConfinement::within(real, workspace)) return "is in the workspace, where the agent's tools and commands write";
        for (const std::string& folder : earlier)
            if (AgentConfinement::within(real, folder))
                return "is in a workspace opened before (" + folder + "), where the agent's tools and commands may have written";
        if (confinement->commandsMayWrite(real)) return "may be written by the agent's commands";
        return {};
    };
}

// Passes the function, not a judge: settings are read when the maker is called, not here.
void ProgramPlaces::install() { Vx::Lang::ProgramSearch::setJudgeMaker(&ProgramPlaces::judge); }

}  // namespace RiDir
