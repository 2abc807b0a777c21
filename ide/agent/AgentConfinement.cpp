#include "ide/agent/AgentConfinement.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "foundation/io/File.h"
#include "foundation/io/ConfinedFolder.h"
#include "foundation/lang/Exception.h"
#include "foundation/process/Environment.h"
#include "foundation/process/WriteSandbox.h"
#include "ide/program/Program.h"

namespace RiDir {

using Vx::Lang::String;

namespace {

std::string realOf(const std::string& path) { return Vx::IO::File::realPathOf(path); }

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

// This user's entry in the password database ("" when there is none): its home folder or its
// name. The tools and the IDE's git ask from threads of their own, so the reentrant form.
std::string ownAccount(bool home) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return {};
    return home ? found->pw_dir : found->pw_name;
}

std::string variable(const char* name) {
    auto value = Vx::Lang::Environment::get(String::fromUtf8(name));
    return value ? std::string(value->view()) : std::string();
}

// The names in a folder, "." and ".." left out.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

// Whether the place covers this real path.
bool covers(const AgentConfinement::Place& place, const std::string& real) {
    if (!place.dotEntries) return AgentConfinement::within(real, place.path);
    if (real == place.path || !AgentConfinement::within(real, place.path)) return false;
    const size_t name = place.path == "/" ? 1 : place.path.size() + 1;
    return name < real.size() && real[name] == '.';
}

// The user's keys and credentials: private keys, the files that hold tokens and passwords, the
// keyrings and password stores, the browsers' and mail programs' profiles, the display's and
// the session manager's cookies. Each is a path beneath a base folder; ~/.ssh is searched for
// private keys by what its files hold as well (sshKeys).
enum class Base { Home, Config, Data };
struct Secret {
    Base base;
    const char* path;
};
constexpr Secret userSecrets[] = {
    {Base::Home, ".gnupg/private-keys-v1.d"}, {Base::Home, ".gnupg/secring.gpg"},
    {Base::Home, ".aws/credentials"},         {Base::Home, ".aws/sso/cache"},
    {Base::Home, ".aws/cli/cache"},           {Base::Home, ".netrc"},
    {Base::Home, ".git-credentials"},         {Base::Config, "git/credentials"},
    {Base::Config, "gh/hosts.yml"},           {Base::Config, "hub"},
    {Base::Config, "glab-cli/config.yml"},    {Base::Home, ".docker/config.json"},
    {Base::Home, ".kube/config"},             {Base::Data, "keyrings"},
    {Base::Home, ".gnome2/keyrings"},         {Base::Data, "kwalletd"},
    {Base::Home, ".password-store"},          {Base::Home, ".pgpass"},
    {Base::Home, ".my.cnf"},                  {Base::Home, ".npmrc"},
    {Base::Home, ".pypirc"},                  {Base::Home, ".cargo/credentials"},
    {Base::Home, ".cargo/credentials.toml"},  {Base::Home, ".gem/credentials"},
    {Base::Home, ".vault-token"},             {Base::Home, ".terraform.d/credentials.tfrc.json"},
    {Base::Config, "gcloud"},                 {Base::Home, ".azure"},
    {Base::Config, "rclone/rclone.conf"},     {Base::Home, ".s3cfg"},
    {Base::Home, ".mozilla"},                 {Base::Home, ".thunderbird"},
    {Base::Config, "google-chrome"},          {Base::Config, "chromium"},
    {Base::Config, "BraveSoftware"},          {Base::Config, "microsoft-edge"},
    {Base::Config, "vivaldi"},                {Base::Config, "opera"},
    {Base::Home, "snap/firefox"},             {Base::Home, "snap/chromium"},
    {Base::Home, ".var/app/org.mozilla.firefox"}, {Base::Home, ".var/app/org.chromium.Chromium"},
    {Base::Home, ".Xauthority"},              {Base::Home, ".ICEauthority"},
    {Base::Home, ".m2/settings.xml"},         {Base::Home, ".m2/settings-security.xml"},
    {Base::Home, ".gradle/gradle.properties"}, {Base::Config, "composer/auth.json"},
    {Base::Home, ".pki/nssdb"},               {Base::Config, "op"},
};
// Variables that name a file or folder of the same kind.
constexpr const char* secretVariables[] = {"XAUTHORITY", "AWS_SHARED_CREDENTIALS_FILE", "NETRC", "PASSWORD_STORE_DIR",
                                           "DOCKER_CONFIG", "KUBECONFIG"};

// Whether the first bytes of a file are those of a private key.
bool holdsPrivateKey(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    char head[4096];
    ssize_t n = ::read(fd, head, sizeof head - 1);
    ::close(fd);
    if (n <= 0) return false;
    std::string text(head, static_cast<size_t>(n));
    if (text.rfind("PuTTY-User-Key-File-", 0) == 0 || text.rfind("SSH PRIVATE KEY FILE FORMAT", 0) == 0) return true;
    size_t begin = text.find("-----BEGIN ");
    size_t line = begin == std::string::npos ? std::string::npos : text.find('\n', begin);
    return begin != std::string::npos && text.substr(begin, line - begin).find("PRIVATE KEY-----") != std::string::npos;
}

// The private keys in an ssh folder (two levels down) and those its configuration names.
void sshKeys(const std::string& ssh, const std::string& home, std::vector<std::string>& keys) {
    std::vector<std::pair<std::string, int>> folders{{ssh, 0}};
    for (size_t next = 0; next < folders.size() && next < 64; next++) {
        const auto [folder, level] = folders[next];
        for (const std::string& name : namesIn(folder)) {
            const std::string path = join(folder, name);
            struct stat st {};
            if (stat(path.c_str(), &st) != 0) continue;
            if (S_ISDIR(st.st_mode) && level < 2) folders.emplace_back(path, level + 1);
            else if (S_ISREG(st.st_mode) && st.st_size < (1 << 20) && holdsPrivateKey(path)) keys.push_back(realOf(path));
        }
    }
    std::ifstream config(join(ssh, "config"));
    std::string line;
    while (std::getline(config, line)) {
        size_t at = line.find_first_not_of(" \t");
        if (at == std::string::npos) continue;
        std::string lower;
        for (size_t i = at; i < line.size() && i < at + 12; i++) lower += static_cast<char>(std::tolower(line[i]));
        if (lower != "identityfile" || line.size() <= at + 12 || std::string(" \t=").find(line[at + 12]) == std::string::npos)
            continue;
        std::string file = line.substr(line.find_first_not_of(" \t=", at + 12) == std::string::npos
                                           ? line.size()
                                           : line.find_first_not_of(" \t=", at + 12));
        while (!file.empty() && (file.back() == '\r' || file.back() == ' ')) file.pop_back();
        if (file.size() > 1 && file.front() == '"' && file.back() == '"') file = file.substr(1, file.size() - 2);
        if (file.rfind("~/", 0) == 0) file = join(home, file.substr(2));
        else if (!file.empty() && file[0] != '/') file = join(ssh, file);
        std::string real = realOf(file);
        if (!real.empty()) keys.push_back(real);
    }
}

}  // namespace

bool AgentConfinement::within(const std::string& inner, const std::string& outer) {
    return Vx::IO::File::isWithin(inner, outer);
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
    const std::string programWhat = "the folder of the IDE's own program and its helpers";
    if (!program.empty() && !workspace_.empty() && workspace_ != program && within(workspace_, program)) {
        // A workspace beneath it: everything of the folder but the folders that lead to the
        // workspace, which commands cannot change anyway (they write only in the workspace).
        for (std::string folder = program; folder != workspace_;) {
            const size_t end = workspace_.find('/', folder.size() + 1);
            const std::string next = workspace_.substr(0, end);
            for (const std::string& name : namesIn(folder))
                if (join(folder, name) != next) places_.push_back({join(folder, name), Keep::ReadOnly, false, programWhat});
            folder = next;
        }
    } else if (!program.empty()) {
        places_.push_back({program, Keep::ReadOnly, false, programWhat});
    }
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
    addUserPlaces();
}

void AgentConfinement::addUserPlaces() {
    for (const std::string& home : {variable("HOME"), ownAccount(true)}) {
        std::string real = home.empty() || home[0] != '/' ? std::string() : realOf(home);
        if (!real.empty() && isFolder(real) && std::find(homes_.begin(), homes_.end(), real) == homes_.end())
            homes_.push_back(real);
    }
    const std::string settings = "the user's own settings";
    const std::string secrets = "the user's keys and credentials";
    // Without Landlock nothing else keeps commands from the home folder's settings.
    const bool unguarded = Vx::Lang::WriteSandbox::abiVersion() == 0;
    std::vector<std::string> named;
    for (const std::string& home : homes_) {
        const Place dots{home, Keep::ReadOnly, false, settings, true};
        if (!workspace_.empty() && (within(home, workspace_) || (unguarded && !covers(dots, workspace_))))
            places_.push_back(dots);
        // What its dot entries lead to, and the user's git configuration, where commands may
        // write it: in the workspace, or anywhere the user may without Landlock.
        for (const std::string& name : namesIn(home)) {
            struct stat st {};
            if (name[0] == '.' && lstat(join(home, name).c_str(), &st) == 0 && S_ISLNK(st.st_mode))
                named.push_back(join(home, name));
        }
        named.push_back(join(home, ".gitconfig"));
        named.push_back(join(home, ".config/git/config"));
    }
    const std::string configHome = variable("XDG_CONFIG_HOME");
    if (!configHome.empty() && configHome[0] == '/') named.push_back(join(configHome, "git/config"));
    for (const std::string& path : named) {
        std::string real = realOf(path);
        if (!real.empty() && !workspace_.empty() && commandsMayWrite(real) && !within(workspace_, real))
            places_.push_back({real, Keep::ReadOnly, false, settings});
    }
    // Settings moved by the environment where commands may write: kept there, made when missing
    // in the workspace.
    for (const auto& [name, folder] : {std::pair<const char*, bool>{"XDG_CONFIG_HOME", true}, {"GIT_CONFIG_GLOBAL", false},
                                      {"GIT_CONFIG_SYSTEM", false}}) {
        const std::string value = variable(name);
        if (value.empty() || value[0] != '/') continue;
        const std::string path = locationOf(value);
        if (path.empty() || workspace_.empty() || !commandsMayWrite(path) || within(workspace_, path)) continue;
        places_.push_back({path, Keep::ReadOnly, false, settings});
        if (!exists(path)) settingsToMake_.emplace_back(path, folder);
    }
    // The keys and credentials, wherever the workspace is.
    std::vector<std::string> found;
    for (const std::string& home : homes_) {
        std::string config = configHome.empty() || configHome[0] != '/' ? join(home, ".config") : configHome;
        std::string data = variable("XDG_DATA_HOME");
        if (data.empty() || data[0] != '/') data = join(home, ".local/share");
        for (const Secret& secret : userSecrets) {
            const std::string& base = secret.base == Base::Home ? home : secret.base == Base::Config ? config : data;
            found.push_back(join(base, secret.path));
        }
        sshKeys(join(home, ".ssh"), home, found);
    }
    for (const char* name : secretVariables) {
        std::string value = variable(name);
        for (size_t start = 0; start < value.size();) {
            size_t end = std::string(name) == "KUBECONFIG" ? value.find(':', start) : std::string::npos;
            std::string path = value.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (std::string(name) == "DOCKER_CONFIG") path = join(path, "config.json");
            if (!path.empty() && path[0] == '/') found.push_back(path);
            start = end == std::string::npos ? value.size() : end + 1;
        }
    }
    const std::string gnupg = variable("GNUPGHOME");
    if (!gnupg.empty() && gnupg[0] == '/') {
        found.push_back(join(gnupg, "private-keys-v1.d"));
        found.push_back(join(gnupg, "secring.gpg"));
    }
    for (const std::string& path : found) {
        // By its name, and where a link there leads.
        for (const std::string& one : {path, realOf(path)})
            if (!one.empty() && exists(one)) places_.push_back({one, Keep::Hidden, false, secrets});
    }
}

const AgentConfinement::Place* AgentConfinement::refusingRead(const std::string& real) const {
    for (const Place& place : places_)
        if (!place.toolsRead && covers(place, real)) return &place;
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
        if (covers(place, real) && !(ownSkill && place.path == join(workspace_, ".dovra"))) return &place;
    return ownSkill ? nullptr : refusingRead(real);
}

bool AgentConfinement::commandsMayWrite(const std::string& real) const {
    for (const Place& place : places_)
        if (covers(place, real)) return false;
    if (Vx::Lang::WriteSandbox::abiVersion() > 0) return within(real, workspace_);
    // Without Landlock, wherever the user may write.
    if (access(real.c_str(), W_OK) == 0) return true;
    return errno == ENOENT && access(parentOf(real).c_str(), W_OK) == 0;
}

const AgentConfinement::Place* AgentConfinement::keptNameOf(const struct stat& file, bool& unsearched) const {
    unsearched = false;
    if (file.st_nlink <= 1) return nullptr;
    int seen = 0;
    for (const Place& place : places_) {
        if ((place.toolsRead && place.keep != Keep::Hidden) || place.dotEntries) continue;
        std::vector<std::string> paths{place.path};
        for (size_t next = 0; next < paths.size(); next++) {
            struct stat st {};
            // A hard link never crosses a device: another file system beneath is not gone into.
            if (lstat(paths[next].c_str(), &st) != 0 || st.st_dev != file.st_dev) continue;
            if (++seen > keptNameSearchLimit) {
                unsearched = true;
                return &place;
            }
            if (st.st_ino == file.st_ino) return &place;
            if (S_ISDIR(st.st_mode))
                for (const std::string& name : namesIn(paths[next])) paths.push_back(join(paths[next], name));
        }
    }
    return nullptr;
}

void AgentConfinement::planUserPlaces(Vx::Lang::ConfinementPlan& plan) {
    for (const Place& place : places_) {
        if (!place.dotEntries) continue;
        // The home folder's top level read-only, and what is not a dot entry as it was; a dot
        // entry that is a mount of its own is bound read-only by itself.
        plan.readOnly.push_back(place.path);
        struct stat home {};
        if (stat(place.path.c_str(), &home) != 0) continue;
        for (const std::string& name : namesIn(place.path)) {
            const std::string path = join(place.path, name);
            struct stat st {};
            if (lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
            if (name[0] != '.') plan.writable.push_back(path);
            else if (st.st_dev != home.st_dev) plan.readOnly.push_back(path);
        }
        if (place.path == workspace_)
            readOnlyWorkspace_ = "the workspace '" + workspace_ +
                                 "' is a home folder, whose own settings commands may not change: its top level is "
                                 "read-only for them (nothing there can be made, removed or renamed) and so is every "
                                 "entry whose name begins with '.', while everything inside its other folders can be "
                                 "changed";
    }
}

void AgentConfinement::planSessionSockets(Vx::Lang::ConfinementPlan& plan, const std::string& homeFolder) {
    auto hide = [&](const std::string& path, bool alone) {
        if (path.empty() || path[0] != '/') return;
        std::string folder = parentOf(path);
        bool shared = alone || folder == "/" || folder == "/tmp" || folder == "/var/tmp" || folder == "/run" ||
                      folder == "/var/run" || folder == "/dev/shm" || folder == homeFolder ||
                      within(workspace_, folder) || within(realOf(folder), workspace_);
        std::string hidden = realOf(shared ? path : folder);
        if (hidden.empty()) return;
        if (within(workspace_, hidden)) reachable_.push_back(hidden);
        else plan.hidden.push_back(hidden);
    };
    auto socketOf = [](std::string address) {
        // "unix://path", "unix:path", or a path.
        if (address.rfind("unix://", 0) == 0) address = address.substr(7);
        else if (address.rfind("unix:", 0) == 0) address = address.substr(5);
        return address;
    };
    const std::string uid = std::to_string(geteuid());
    // tmux: the server the session names, and the folder of the user's servers.
    std::string tmux = variable("TMUX");
    hide(tmux.substr(0, tmux.find(',')), false);
    std::string tmuxFolder = variable("TMUX_TMPDIR");
    hide(join(tmuxFolder.empty() ? "/tmp" : tmuxFolder, "tmux-" + uid), true);
    // screen: its folder and the session's.
    const std::string user = ownAccount(false);
    std::vector<std::string> screens{variable("SCREENDIR"), join(homeFolder, ".screen")};
    if (!user.empty())
        for (const char* base : {"/run/screen", "/var/run/screen", "/tmp/screens", "/tmp/uscreens"})
            screens.push_back(join(base, "S-" + user));
    for (const std::string& folder : screens)
        if (!folder.empty() && exists(folder)) hide(folder, true);
    // The terminals and editors that take commands from outside, the window managers and the
    // sound servers, by what their variables name.
    for (std::string_view name : Vx::Lang::Environment::socketNames)
        hide(socketOf(variable(std::string(name).c_str())), false);
    // The container engines: a user of their group is root.
    for (std::string_view name : Vx::Lang::Environment::containerEngineNames)
        hide(socketOf(variable(std::string(name).c_str())), true);
    for (const char* socket : {"/run/docker.sock", "/var/run/docker.sock", "/run/podman/podman.sock",
                               "/run/containerd/containerd.sock", "/run/crio/crio.sock", "/run/buildkit/buildkitd.sock",
                               "/var/snap/lxd/common/lxd/unix.socket", "/var/lib/lxd/unix.socket", "/run/incus/unix.socket"})
        if (exists(socket)) hide(socket, true);
    // The Kerberos ticket cache, a credential: where KRB5CCNAME names a file or a folder of them,
    // and its default place.
    std::string tickets = variable("KRB5CCNAME");
    for (const char* kind : {"FILE:", "DIR:"})
        if (tickets.rfind(kind, 0) == 0) tickets = tickets.substr(std::string(kind).size());
    hide(tickets, true);
    if (exists("/tmp/krb5cc_" + uid)) hide("/tmp/krb5cc_" + uid, true);
    // Where Landlock cannot hold back a socket reached by its path, /tmp (where most servers of
    // the session put theirs) is a private one, in which the workspace stays where it lies.
    const std::string tmp = realOf("/tmp");
    if (!Vx::Lang::WriteSandbox::socketPathsHeld() && !tmp.empty() && !within(tmp, workspace_)) {
        plan.privateFolders.push_back(tmp);
        plan.carried.push_back(workspace_);
    }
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
    auto ownFolder = [&](const std::string& path) {
        struct stat st {};
        return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    };
    const std::string swappable =
        " is no folder of its own that could be made read-only for them (a link or a file there could be replaced)";
    if (!startup_.empty() && within(startup_, workspace_))
        for (const char* name : {"config", "extensions", "skills"}) {
            const std::string path = join(startup_, name);
            if (exists(path) && !ownFolder(path)) {
                refusal = "commands are not run: the '" + std::string(name) + "' of the IDE's start-up folder '" + startup_ +
                          "', which the workspace holds," + swappable +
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
        refusal = "commands are not run: the workspace's '.dovra' folder cannot be made (" +
                  std::string(Vx::IO::ConfinedFolder::describe(made)->view()) + ") in '" + workspace_ + "'";
        return plan;
    }
    if (!unwritable && !ownFolder(dovra)) {
        refusal = "commands are not run: the workspace's '.dovra'" + swappable + "; remove '" + dovra +
                  "', and the IDE makes a folder there";
        return plan;
    }
    // A setting the environment names in the workspace, made where nothing is yet so that no
    // command can make it.
    for (const auto& [path, folder] : settingsToMake_) {
        std::string relative;
        if (!beneath->relativeOf(path, relative)) continue;
        if (folder) beneath->makeFolder(relative, 0700);
        else if (int made = beneath->open(relative, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600); made >= 0) ::close(made);
    }
    readOnlyWorkspace_.clear();
    for (const Place& place : places_) {
        if (place.dotEntries) continue;
        if (place.keep == Keep::ReadOnly && within(workspace_, place.path) && readOnlyWorkspace_.empty())
            readOnlyWorkspace_ = "the workspace '" + workspace_ + "' lies in " + place.what +
                                 ", which commands may not change, so it is read-only for them";
        if (place.keep == Keep::Hidden) {
            if (within(workspace_, place.path)) {
                refusal = "commands are not run: the workspace lies in " + place.what + ", which commands never see ('" +
                          place.path + "' holds '" + workspace_ + "')";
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
    planSessionSockets(plan, homeFolder);
    planUserPlaces(plan);
    // Every folder between the workspace and a kept place in it, so that none can be moved away.
    for (const std::vector<std::string>* kept : {&plan.readOnly, &plan.hidden})
        for (const std::string& path : *kept) {
            if (!within(path, workspace_) || path == workspace_) continue;
            for (std::string at = parentOf(path); at != workspace_ && within(at, workspace_); at = parentOf(at))
                plan.pinned.push_back(at);
        }
    for (std::vector<std::string>* list : {&plan.readOnly, &plan.hidden, &plan.pinned, &plan.writable}) {
        std::sort(list->begin(), list->end());
        list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    std::erase_if(plan.pinned, [&](const std::string& path) {
        return std::binary_search(plan.readOnly.begin(), plan.readOnly.end(), path) ||
               std::binary_search(plan.hidden.begin(), plan.hidden.end(), path) ||
               std::binary_search(plan.writable.begin(), plan.writable.end(), path);
    });
    return plan;
}

}  // namespace RiDir
