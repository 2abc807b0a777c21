#include "ide/agent/AgentConfinement.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "foundation/io/ConfinedFolder.h"
#include "foundation/lang/Exception.h"
#include "foundation/process/Environment.h"
#include "ide/program/Program.h"

namespace RiDir {

using Vx::Lang::String;

namespace {

std::string realOf(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return {};
    std::string text(real);
    std::free(real);
    return text;
}

// The real location of a path whose last parts may not exist yet (a relative one from the
// working folder).
std::string locationOf(const std::string& path) {
    std::string real = realOf(path);
    if (!real.empty()) return real;
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        std::string here = realOf(".");
        return here.empty() ? std::string() : (here == "/" ? "/" : here + "/") + path;
    }
    if (slash == 0) return path;
    std::string parent = locationOf(path.substr(0, slash));
    return parent.empty() ? std::string() : (parent == "/" ? "" : parent) + path.substr(slash);
}

std::string join(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string parentOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// A folder git uses as a repository's own: named .git, or holding what one holds.
bool isGitFolder(const std::string& folder) {
    size_t slash = folder.rfind('/');
    if (folder.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos, ".git") == 0) return true;
    struct stat st {};
    return stat(join(folder, "HEAD").c_str(), &st) == 0 && S_ISREG(st.st_mode) && isFolder(join(folder, "objects")) &&
           isFolder(join(folder, "refs"));
}

}  // namespace

bool AgentConfinement::within(const std::string& inner, const std::string& outer) {
    if (outer.empty() || inner.empty()) return false;
    if (outer == "/") return true;
    return inner.compare(0, outer.size(), outer) == 0 && (inner.size() == outer.size() || inner[outer.size()] == '/');
}

AgentConfinement::AgentConfinement(std::string workspace) : workspace_(std::move(workspace)) {
    startup_ = realOf(std::string(Program::fromStartupDir(VX_STR("."))->view()));
    const std::string own = "the IDE's own files";
    for (const char* name : {"config", "extensions", "skills"}) {
        std::string path = locationOf(std::string(Program::fromStartupDir(String::fromUtf8(name))->view()));
        if (!path.empty())
            places_.push_back({path, std::string(name) == "config" ? Keep::Hidden : Keep::ReadOnly, false, own});
    }
    const std::string program = Vx::Lang::Confinement::programFolder();
    if (!program.empty())
        places_.push_back({program, Keep::ReadOnly, false, "the folder of the IDE's own program and its helpers"});
    // Where the workspace lies in the start-up folder, the start-up folder's own data; else the
    // whole of it (also for a command of a kernel without Landlock, which nothing else would keep
    // from writing there).
    if (!startup_.empty() && (workspace_ == startup_ || !within(workspace_, startup_))) {
        places_.push_back({startup_, Keep::ReadOnly, true, "the IDE's start-up folder"});
    } else if (!startup_.empty()) {
        for (const char* name : {"help", "workspace-templates", "extension-templates", "syntax", "images"})
            places_.push_back({join(startup_, name), Keep::ReadOnly, true, "the IDE's start-up folder"});
    }
    if (!workspace_.empty()) {
        // By its name, and where a link there leads: what the IDE reads through it.
        const std::string dovra = join(workspace_, ".dovra");
        for (const std::string& path : {dovra, realOf(dovra)})
            if (!path.empty() && (path == dovra || path != places_.back().path))
                places_.push_back({path, Keep::ReadOnly, false,
                                   "the workspace's .dovra folder, which holds the IDE's own settings for it"});
    }
}

const AgentConfinement::Place* AgentConfinement::refusingRead(const std::string& real) const {
    for (const Place& place : places_)
        if (!place.toolsRead && within(real, place.path)) return &place;
    // A repository's own folder, or a ".git" file that names one, anywhere in the workspace.
    static const Place gitPlace{"", Keep::ReadOnly, false, "a repository's own git folder"};
    if (!within(real, workspace_)) return nullptr;
    for (std::string at = real; within(at, workspace_); at = parentOf(at)) {
        size_t slash = at.rfind('/');
        if (at.compare(slash + 1, std::string::npos, ".git") == 0) return &gitPlace;
        if (isGitFolder(at)) return &gitPlace;
        if (at == workspace_) break;
    }
    return nullptr;
}

const AgentConfinement::Place* AgentConfinement::refusingWrite(const std::string& real, bool workspaceSkills) const {
    const std::string skills = join(join(workspace_, ".dovra"), "skills");
    const bool ownSkill = workspaceSkills && !workspace_.empty() && within(real, skills) && real != skills;
    for (const Place& place : places_)
        if (within(real, place.path) && !(ownSkill && place.path == join(workspace_, ".dovra"))) return &place;
    return ownSkill ? nullptr : refusingRead(real);
}

Vx::Lang::ConfinementPlan AgentConfinement::commandPlan(std::string& refusal) {
    Vx::Lang::ConfinementPlan plan;
    reachable_.clear();
    Vx::Ref<Vx::IO::ConfinedFolder> beneath;
    try {
        beneath = Vx::make<Vx::IO::ConfinedFolder>(String::fromUtf8(workspace_));
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        refusal = "commands are not run: the workspace folder '" + workspace_ + "' cannot be opened";
        return plan;
    }
    // A folder the IDE reads from must be one a command cannot swap: no link, nor a file that a
    // command could replace by a folder of its own.
    auto ownFolder = [&](const std::string& path, const std::string& name) {
        struct stat st {};
        if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
        refusal = "its '" + name +
                  "' is no folder of its own that could be made read-only for them (a link or a file there could be "
                  "replaced)";
        return false;
    };
    if (!startup_.empty() && within(startup_, workspace_))
        for (const char* name : {"config", "extensions", "skills"}) {
            const std::string path = join(startup_, name);
            if (exists(path) && !ownFolder(path, name)) {
                refusal = "commands are not run while the workspace holds the IDE's start-up folder '" + startup_ + "': " +
                          refusal +
                          ". Open a project folder that does not hold the IDE's start-up folder (or start the IDE "
                          "from a folder outside the project) to run commands.";
                return plan;
            }
        }
    const std::string dovra = join(workspace_, ".dovra");
    const int made = exists(dovra) ? EEXIST : beneath->makeFolder(".dovra");
    // A workspace this user may not write: no command can make .dovra/ there either, so there
    // is nothing to keep.
    const bool unwritable = made == EROFS || made == EACCES || made == EPERM;
    if (made != 0 && made != EEXIST && !unwritable) {
        refusal = "commands are not run in the workspace '" + workspace_ + "': its '.dovra' folder cannot be made (" +
                  std::string(Vx::IO::ConfinedFolder::describe(made)->view()) + ")";
        return plan;
    }
    if (!unwritable && !ownFolder(dovra, ".dovra")) {
        refusal = "commands are not run in the workspace '" + workspace_ + "': " + refusal +
                  "; remove it, and the IDE makes a folder there";
        return plan;
    }
    for (const Place& place : places_) {
        if (place.keep == Keep::Hidden) {
            if (within(workspace_, place.path)) {
                refusal = "commands are not run in the workspace '" + workspace_ + "': it lies in " + place.what +
                          ", which commands never see";
                return plan;
            }
            if (exists(place.path)) plan.hidden.push_back(place.path);
        } else if (exists(place.path)) {
            plan.readOnly.push_back(place.path);
        }
    }
    // The desktop session: sockets by path. One of its own folder is hidden with the folder; one
    // in a folder others share (or that holds the workspace, or lies in it), alone.
    auto home = Vx::Lang::Environment::get(VX_STR("HOME"));
    const std::string homeFolder = home ? std::string(home->view()) : "";
    auto hideSocket = [&](std::string path) {
        if (path.empty() || path[0] != '/') return;
        std::string folder = parentOf(path);
        bool shared = folder == "/" || folder == "/tmp" || folder == "/var/tmp" || folder == "/run" || folder == "/dev/shm" ||
                      folder == homeFolder || within(workspace_, folder) || within(realOf(folder), workspace_);
        std::string hidden = realOf(shared ? path : folder);
        if (!hidden.empty() && !within(workspace_, hidden)) plan.hidden.push_back(hidden);
    };
    auto variable = [](const char* name) {
        auto value = Vx::Lang::Environment::get(String::fromUtf8(name));
        return value ? std::string(value->view()) : std::string();
    };
    for (const std::string& folder : {std::string("/tmp/.X11-unix"), variable("XDG_RUNTIME_DIR"),
                                      "/run/user/" + std::to_string(geteuid())}) {
        std::string real = folder.empty() || folder[0] != '/' ? std::string() : realOf(folder);
        if (real.empty() || !isFolder(real)) continue;
        // A folder that holds the workspace cannot be hidden without it.
        if (within(workspace_, real)) reachable_.push_back(real);
        else plan.hidden.push_back(real);
    }
    hideSocket(variable("SSH_AUTH_SOCK"));
    hideSocket(variable("WAYLAND_DISPLAY"));
    std::string agent = variable("GPG_AGENT_INFO");
    hideSocket(agent.substr(0, agent.find(':')));
    std::string bus = variable("DBUS_SESSION_BUS_ADDRESS");
    for (size_t at = bus.find("unix:"); at != std::string::npos; at = bus.find("unix:", at + 5)) {
        size_t end = bus.find(';', at);
        std::string address = bus.substr(at, end == std::string::npos ? std::string::npos : end - at);
        size_t key = address.find("path=");
        if (key == std::string::npos) continue;
        std::string path = address.substr(key + 5);
        hideSocket(path.substr(0, path.find(',')));
    }
    if (!homeFolder.empty())
        for (const char* socket : {"S.gpg-agent", "S.gpg-agent.ssh", "S.gpg-agent.extra", "S.gpg-agent.browser"})
            if (exists(join(join(homeFolder, ".gnupg"), socket))) hideSocket(join(join(homeFolder, ".gnupg"), socket));
    // Every folder between the workspace and a kept place in it, so that none can be moved away.
    for (const std::vector<std::string>* kept : {&plan.readOnly, &plan.hidden})
        for (const std::string& path : *kept) {
            if (!within(path, workspace_) || path == workspace_) continue;
            for (std::string at = parentOf(path); at != workspace_ && within(at, workspace_); at = parentOf(at))
                plan.pinned.push_back(at);
        }
    for (std::vector<std::string>* list : {&plan.readOnly, &plan.hidden, &plan.pinned}) {
        std::sort(list->begin(), list->end());
        list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    std::erase_if(plan.pinned, [&](const std::string& path) {
        return std::binary_search(plan.readOnly.begin(), plan.readOnly.end(), path) ||
               std::binary_search(plan.hidden.begin(), plan.hidden.end(), path);
    });
    return plan;
}

}  // namespace RiDir
