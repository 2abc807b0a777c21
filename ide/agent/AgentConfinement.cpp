#include "ide/agent/AgentConfinement.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fnmatch.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "foundation/io/File.h"
#include "foundation/io/ConfinedFolder.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "foundation/process/Environment.h"
#include "foundation/process/WriteSandbox.h"
#include "ide/program/Program.h"
#include "script/vm/ScriptRuntime.h"

namespace RiDir {

using Vx::Lang::String;

namespace {

// ---- what working out the places read ----

// What lstat finds at a path (and, for a link, what stat finds where it leads): a folder's times
// change with its entries, a file's with what it holds, a link's identity when it is made again.
struct Looked {
    int error = 0;
    struct stat st {};
    int targetError = 0;
    struct stat target {};
};

// At a path, or at a name in the folder `at` holds open (AT_FDCWD: the path alone).
Looked lookAt(const std::string& path, int at = AT_FDCWD) {
    Looked looked;
    if (fstatat(at, path.c_str(), &looked.st, AT_SYMLINK_NOFOLLOW) != 0) looked.error = errno;
    else if (S_ISLNK(looked.st.st_mode) && fstatat(at, path.c_str(), &looked.target, 0) != 0) looked.targetError = errno;
    return looked;
}

bool sameStat(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mode == b.st_mode && a.st_uid == b.st_uid &&
           a.st_gid == b.st_gid && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

bool sameLook(const Looked& a, const Looked& b) {
    if (a.error != b.error) return false;
    if (a.error != 0) return true;
    if (!sameStat(a.st, b.st)) return false;
    if (!S_ISLNK(a.st.st_mode)) return true;
    return a.targetError == b.targetError && (a.targetError != 0 || sameStat(a.target, b.target));
}

int64_t nanosOf(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

// The values and paths that working out the places read. The places hold while each reads the
// same; one that changed just before it was read (within settledMillis) could change again
// under the same time stamp, so places that read one are used once and not kept.
class Reads {
public:
    Reads() {
        struct timespec now {};
        clock_gettime(CLOCK_REALTIME, &now);
        settledBefore_ = nanosOf(now) - AgentConfinement::settledMillis * 1000000;
    }
    void path(const std::string& path) {
        if (!seen_.insert(path).second) return;
        Looked looked = lookAt(path);
        // What is not there can appear only where the nearest folder that is there gains an
        // entry, so that folder stands for it (one for the many keys that lie nowhere).
        const size_t slash = path.rfind('/');
        if ((looked.error == ENOENT || looked.error == ENOTDIR) && slash != std::string::npos && slash > 0) {
            this->path(path.substr(0, slash));
            return;
        }
        if (looked.error == 0)
            for (const struct stat* st : {&looked.st, &looked.target})
                if (nanosOf(st->st_ctim) >= settledBefore_ || nanosOf(st->st_mtim) >= settledBefore_) settled_ = false;
        const std::string folder = slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
        auto& names = folders_[folder];
        names.emplace_back(folder.empty() ? path : path.substr(slash + 1), looked);
    }
    // A value read by `read` from `name`.
    using Reader = std::string (*)(const std::string& name);
    void value(Reader read, const std::string& name, const std::string& value) {
        for (const Value& known : values_)
            if (known.read == read && known.name == name) return;
        values_.push_back({read, name, value});
    }
    bool settled() const { return settled_; }
    bool unchanged() const {
        for (const Value& value : values_)
            if (value.read(value.name) != value.value) return false;
        // Each folder is gone to once, and its names looked at in it, as their paths would be
        // (a folder that is a link followed, as a path's folders are).
        for (const auto& [folder, names] : folders_) {
            const int at = folder.empty() || names.size() == 1 ? -1 : ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            bool same = true;
            for (const auto& [name, looked] : names) {
                same = sameLook(at >= 0 ? lookAt(name, at) : lookAt(folder.empty() ? name : folder + "/" + name), looked);
                if (!same) break;
            }
            if (at >= 0) ::close(at);
            if (!same) return false;
        }
        return true;
    }

private:
    struct Value {
        Reader read;
        std::string name;
        std::string value;
    };
    int64_t settledBefore_ = 0;
    bool settled_ = true;
    std::unordered_set<std::string> seen_;
    // By folder ("" for a path without one), each name with what was found there.
    std::unordered_map<std::string, std::vector<std::pair<std::string, Looked>>> folders_;
    std::vector<Value> values_;
};

// The reads of the places being worked out on this thread, null when none are.
thread_local Reads* reading = nullptr;

void noteRead(const std::string& path) {
    if (reading && !path.empty()) reading->path(path);
}

std::string realOf(const std::string& path) {
    noteRead(path);
    return Vx::IO::File::realPathOf(path);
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
    noteRead(path);
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
    noteRead(path);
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
std::string accountEntry(const std::string& part) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return {};
    return part == "home" ? found->pw_dir : found->pw_name;
}

std::string ownAccount(bool home) {
    const std::string part = home ? "home" : "name";
    std::string value = accountEntry(part);
    if (reading) reading->value(accountEntry, part, value);
    return value;
}

std::string variableValue(const std::string& name) {
    auto value = Vx::Lang::Environment::get(String::fromUtf8(name));
    return value ? std::string(value->view()) : std::string();
}

std::string variable(const char* name) {
    std::string value = variableValue(name);
    if (reading) reading->value(variableValue, name, value);
    return value;
}

// The names in a folder, "." and ".." left out.
std::vector<std::string> namesIn(const std::string& folder) {
    noteRead(folder);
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

// Whether the place covers this real path, for a read or for a write. What a place shows is read,
// never written.
bool covers(const AgentConfinement::Place& place, const std::string& real, bool forRead = false) {
    if (!place.dotEntries) {
        if (!AgentConfinement::within(real, place.path)) return false;
        if (forRead)
            for (const std::string& shown : place.shown)
                if (AgentConfinement::within(shown, real)) return false;
        return true;
    }
    if (real == place.path || !AgentConfinement::within(real, place.path)) return false;
    const size_t name = place.path == "/" ? 1 : place.path.size() + 1;
    return name < real.size() && real[name] == '.';
}

// The user's keys and credentials: private keys, the files that hold tokens and passwords, the
// keyrings and password stores, the browsers' and mail programs' profiles, the editors' stored
// tokens, the display's and the session manager's cookies. Each is a path beneath a base folder;
// ~/.ssh is hidden but for what ssh reads there without a key (sshFolder), and what its
// configuration names elsewhere for keys is hidden too (sshConfiguration).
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
    {Base::Config, "containers/auth.json"},   {Base::Home, ".subversion/auth"},
    {Base::Home, ".yarnrc.yml"},              {Base::Home, ".yarnrc"},
    {Base::Config, "pip/pip.conf"},           {Base::Home, ".pip/pip.conf"},
    {Base::Config, "hcloud/cli.toml"},        {Base::Config, "doctl/config.yaml"},
    {Base::Home, ".oci"},
    // The editors of the one family that keep their sign-ins' tokens in their state database
    // where no keyring answers.
    {Base::Config, "Code/User/globalStorage/state.vscdb"},
    {Base::Config, "Code/User/globalStorage/state.vscdb.backup"},
    {Base::Config, "Code - OSS/User/globalStorage/state.vscdb"},
    {Base::Config, "Code - OSS/User/globalStorage/state.vscdb.backup"},
    {Base::Config, "Code - Insiders/User/globalStorage/state.vscdb"},
    {Base::Config, "Code - Insiders/User/globalStorage/state.vscdb.backup"},
    {Base::Config, "VSCodium/User/globalStorage/state.vscdb"},
    {Base::Config, "VSCodium/User/globalStorage/state.vscdb.backup"},
    {Base::Config, "Cursor/User/globalStorage/state.vscdb"},
    {Base::Config, "Cursor/User/globalStorage/state.vscdb.backup"},
};
// Variables that name a file or folder of the same kind.
constexpr const char* secretVariables[] = {"XAUTHORITY", "AWS_SHARED_CREDENTIALS_FILE", "NETRC", "PASSWORD_STORE_DIR",
                                           "DOCKER_CONFIG", "KUBECONFIG", "REGISTRY_AUTH_FILE", "PIP_CONFIG_FILE",
                                           "HCLOUD_CONFIG", "OCI_CLI_CONFIG_FILE"};

// Whether the first bytes of a file are those of a private key: a PEM or OpenSSH block whose
// BEGIN line names a private key, PGP's armoured one ("-----BEGIN PGP PRIVATE KEY BLOCK-----"),
// or PuTTY's and the commercial ssh's formats.
bool holdsPrivateKey(const std::string& path) {
    noteRead(path);
    // Only a regular file is opened: a device among the user's files could act on an open.
    Vx::IO::ConfinedFolder::Descriptor file;
    if (Vx::IO::ConfinedFolder::openFileAnywhere(path, file) != 0) return false;
    char head[4096];
    ssize_t n = ::read(file.get(), head, sizeof head);
    if (n <= 0) return false;
    std::string text(head, static_cast<size_t>(n));
    if (text.rfind("PuTTY-User-Key-File-", 0) == 0 || text.rfind("---- BEGIN SSH2 ENCRYPTED PRIVATE KEY ----", 0) == 0 ||
        text.rfind("SSH PRIVATE KEY FILE FORMAT", 0) == 0)
        return true;
    for (size_t begin = text.find("-----BEGIN "); begin != std::string::npos; begin = text.find("-----BEGIN ", begin + 1)) {
        const size_t end = text.find('\n', begin);
        if (text.substr(begin, end == std::string::npos ? std::string::npos : end - begin).find("PRIVATE KEY") !=
            std::string::npos)
            return true;
    }
    return false;
}

bool endsWith(const std::string& text, std::string_view end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The last part of a path, and the path with its folder resolved (the last part as it is).
std::string nameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }
std::string byFolder(const std::string& path) {
    const std::string folder = realOf(parentOf(path));
    return folder.empty() ? path : join(folder, nameOf(path));
}

// The paths a pattern of ssh's configuration (an Include, IdentityFile or ControlPath argument)
// can name: "~" and "%d" are the home folder, "%u" the user, "%i" the user id, "%%" a "%" and
// "${NAME}" a variable, while every other token stands for any text ("%h", a key per host), so
// the pattern covers each file it could name for any host. A relative one lies in `base`.
// Wildcards are followed through the folders they stand in (at most 256 paths), and what does
// not exist is left out.
std::vector<std::string> sshPaths(const std::string& pattern, const std::string& home, const std::string& base) {
    std::string path;
    bool wild = false;
    for (size_t i = 0; i < pattern.size(); i++) {
        const char c = pattern[i];
        if (c == '~' && i == 0 && (pattern.size() == 1 || pattern[1] == '/')) {
            path += home;
        } else if (c == '%' && i + 1 < pattern.size()) {
            const char token = pattern[++i];
            if (token == '%') path += '%';
            else if (token == 'd') path += home;
            else if (token == 'u') path += ownAccount(false);
            else if (token == 'i') path += std::to_string(geteuid());
            else path += '*', wild = true;
        } else if (c == '$' && i + 1 < pattern.size() && pattern[i + 1] == '{' && pattern.find('}', i) != std::string::npos) {
            const size_t close = pattern.find('}', i);
            path += variable(pattern.substr(i + 2, close - i - 2).c_str());
            i = close;
        } else {
            wild = wild || c == '*' || c == '?' || c == '[';
            path += c;
        }
    }
    if (path.empty()) return {};
    if (path[0] != '/') path = join(base, path);
    if (!wild) return exists(path) ? std::vector<std::string>{path} : std::vector<std::string>{};
    std::vector<std::string> found{"/"};
    for (size_t start = 1; start < path.size() && !found.empty();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty()) continue;
        std::vector<std::string> next;
        const bool partWild = part.find_first_of("*?[") != std::string::npos;
        for (const std::string& folder : found) {
            if (!partWild) {
                next.push_back(join(folder, part));
                continue;
            }
            for (const std::string& name : namesIn(folder))
                if (next.size() < 256 && fnmatch(part.c_str(), name.c_str(), FNM_PERIOD) == 0)
                    next.push_back(join(folder, name));
        }
        found = std::move(next);
    }
    std::erase_if(found, [](const std::string& one) { return !exists(one); });
    return found;
}

// The words of a line of ssh's configuration: its keyword (lower-cased; "=" may end it) and its
// arguments, double quotes keeping spaces in one; a word that begins with "#" ends the line.
std::vector<std::string> sshWords(const std::string& line) {
    std::vector<std::string> words;
    for (size_t at = 0; at < line.size();) {
        if (line[at] == ' ' || line[at] == '\t' || line[at] == '\r' || (line[at] == '=' && words.size() == 1)) {
            at++;
            continue;
        }
        if (line[at] == '#') break;
        std::string word;
        if (line[at] == '"') {
            const size_t close = line.find('"', at + 1);
            word = line.substr(at + 1, close == std::string::npos ? std::string::npos : close - at - 1);
            at = close == std::string::npos ? line.size() : close + 1;
        } else {
            const size_t end = line.find_first_of(words.empty() ? " \t\r=" : " \t\r", at);
            word = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? line.size() : end;
        }
        if (words.empty())
            for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        words.push_back(word);
    }
    return words;
}

// What ssh's configuration (the user's ~/.ssh/config and the system's, with the files they
// include, Host and Match blocks alike) names: the keys and the agents' and master connections'
// sockets, wherever they lie, and the files it reads without a key (those it includes, the known
// hosts and certificates it names).
struct SshNamed {
    std::vector<std::string> keys;
    std::vector<std::string> readable;
};

void sshConfiguration(const std::string& home, SshNamed& named) {
    const std::string ssh = join(home, ".ssh");
    // A file to read, the folder its relative includes lie in, and how deep in includes it is.
    struct File {
        std::string path;
        std::string base;
        int depth;
    };
    std::vector<File> files{{join(ssh, "config"), ssh, 0}, {"/etc/ssh/ssh_config", "/etc/ssh", 0}};
    // ssh's own bound on include depth; and a bound on the files read in all.
    constexpr int deepest = 16;
    constexpr size_t mostFiles = 256;
    for (size_t next = 0; next < files.size() && next < mostFiles; next++) {
        const File file = files[next];
        noteRead(file.path);
        // A regular file only, read through its descriptor: a pipe put in its place is not opened.
        std::string text;
        if (Vx::IO::ConfinedFolder::readFileAnywhere(file.path, text, 1 << 20) != 0) continue;
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            std::vector<std::string> words = sshWords(line);
            if (words.size() < 2) continue;
            const std::string& keyword = words[0];
            const bool key = keyword == "identityfile", socket = keyword == "identityagent" || keyword == "controlpath";
            const bool shown = keyword == "include" || keyword == "userknownhostsfile" ||
                               keyword == "globalknownhostsfile" || keyword == "certificatefile";
            if (!key && !socket && !shown) continue;
            for (size_t i = 1; i < words.size(); i++) {
                const std::string& word = words[i];
                // ssh takes a relative key or socket from ~/.ssh, an include from the folder of
                // the configuration that names it.
                for (const std::string& path : sshPaths(word, home, keyword == "include" ? file.base : ssh)) {
                    if (key || socket) named.keys.push_back(path);
                    else named.readable.push_back(path);
                    if (keyword == "include" && file.depth < deepest) files.push_back({path, file.base, file.depth + 1});
                }
            }
        }
    }
}

// ~/.ssh (`folder`, a real path), hidden but for what ssh and git read there without a key:
// known-hosts files, public keys and certificates (".pub") at any depth, the configuration and
// what it names to read. None of them may hold a private key. At most 4,096 entries are looked
// at; past them the rest stays hidden.
std::vector<std::string> sshShown(const std::string& folder, const std::vector<std::string>& readable) {
    std::unordered_set<std::string> named;
    for (const std::string& path : readable) named.insert(byFolder(path));
    std::vector<std::string> shown;
    std::vector<std::string> folders{folder};
    size_t entries = 0;
    for (size_t next = 0; next < folders.size() && entries < 4096; next++) {
        for (const std::string& name : namesIn(folders[next])) {
            if (++entries > 4096) break;
            // Only the folders and what is read are noted: whatever else is there stays hidden.
            const std::string path = join(folders[next], name);
            struct stat st {};
            if (lstat(path.c_str(), &st) != 0) continue;
            if (S_ISDIR(st.st_mode)) {
                folders.push_back(path);
                continue;
            }
            const bool readsWithoutKey = name.rfind("known_hosts", 0) == 0 || endsWith(name, ".pub") ||
                                         (next == 0 && name == "config") || named.count(path) > 0;
            // A link is shown where it leads to a regular file (so no socket or device).
            struct stat target {};
            if (readsWithoutKey && stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode) && !holdsPrivateKey(path))
                shown.push_back(path);
        }
    }
    return shown;
}

// A socket and the other sockets in its folder (of the first 1,000 entries there): a folder the
// session's servers keep to themselves holds the same server's sockets, as a rule. The folder
// itself is never hidden for them: it may hold what ordinary work reads (~/.ssh's known hosts,
// ~/.gnupg's public keys).
std::vector<std::string> socketsBeside(const std::string& socket) {
    std::vector<std::string> sockets{socket};
    const std::string folder = parentOf(socket);
    int looked = 0;
    for (const std::string& name : namesIn(folder)) {
        if (++looked > 1000) break;
        const std::string path = join(folder, name);
        struct stat st {};
        if (path != socket && lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) sockets.push_back(path);
    }
    return sockets;
}

}  // namespace

bool AgentConfinement::within(const std::string& inner, const std::string& outer) {
    return Vx::IO::File::isWithin(inner, outer);
}

namespace {

std::string startupValue(const std::string& name) { return std::string(Program::fromStartupDir(String::fromUtf8(name))->view()); }
std::string programFolderValue(const std::string&) { return Vx::Lang::Confinement::programFolder(); }
std::string landlockValue(const std::string&) { return std::to_string(Vx::Lang::WriteSandbox::abiVersion()); }

// The places worked out for a workspace, by a user, with what that read; the newest few.
struct Worked {
    std::string workspace;
    uid_t uid;
    gid_t gid;
    Reads reads;
    AgentConfinement places;
};
std::mutex workedLock;
std::vector<std::shared_ptr<const Worked>> worked;
constexpr size_t workedKept = 8;

}  // namespace

AgentConfinement::AgentConfinement(std::string workspace) : workspace_(std::move(workspace)) {
    std::shared_ptr<const Worked> before;
    {
        std::lock_guard<std::mutex> guard(workedLock);
        for (const std::shared_ptr<const Worked>& one : worked)
            if (one->workspace == workspace_ && one->uid == geteuid() && one->gid == getegid()) before = one;
    }
    if (before && before->reads.unchanged()) {
        *this = before->places;
        return;
    }
    Reads reads;
    Reads* const outer = reading;
    reading = &reads;
    workOut();
    reading = outer;
    std::lock_guard<std::mutex> guard(workedLock);
    std::erase_if(worked, [&](const std::shared_ptr<const Worked>& one) { return one == before; });
    if (!reads.settled() || outer) return;
    if (worked.size() >= workedKept) worked.erase(worked.begin());
    worked.push_back(std::make_shared<const Worked>(Worked{workspace_, geteuid(), getegid(), std::move(reads), *this}));
}

void AgentConfinement::workOut() {
    if (reading) {
        reading->value(startupValue, ".", startupValue("."));
        reading->value(programFolderValue, "", programFolderValue(""));
        reading->value(landlockValue, "", landlockValue(""));
    }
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
    addLinkTargets();
    addUserPlaces();
    // The compiled-script cache, whose programs the IDE runs in place of compiling a source:
    // kept wherever commands could write it (in the workspace, or anywhere the user may where no
    // Landlock holds commands back), and made first where it is missing, so that no command can
    // make it. A cache beneath a kept place (the home folder's .cache) is kept with it.
    cacheToMake_.clear();
    const std::string cache = Vx::Script::ScriptRuntime::cacheFolderFor(variable("XDG_CACHE_HOME"), variable("HOME"));
    const std::string cachePath = cache.empty() || workspace_.empty() ? std::string() : locationOf(cache);
    // Where it is not there yet, a command could make it where the nearest folder that is there
    // may be written.
    std::string nearest = cachePath;
    while (!nearest.empty() && nearest != "/" && !exists(nearest)) nearest = parentOf(nearest);
    bool kept = false;
    for (const Place& place : places_) kept = kept || covers(place, cachePath);
    if (!cachePath.empty() && !kept && commandsMayWrite(nearest)) {
        places_.push_back({cachePath, Keep::ReadOnly, false, "the IDE's compiled-script cache"});
        if (cachePath != nearest) cacheToMake_ = cachePath;
    }
}

void AgentConfinement::addLinkTargets() {
    // The IDE's own folders that it reads or runs files of, each with the place it lies in.
    std::vector<std::pair<std::string, size_t>> folders;
    auto placeOf = [&](const std::string& path) {
        for (size_t i = 0; i < places_.size(); i++)
            if (covers(places_[i], path)) return i;
        return places_.size();
    };
    // Whether a place keeps this path at least as the given one would.
    auto keptAlready = [&](const std::string& path, const Place& as) {
        for (const Place& place : places_)
            if (covers(place, path) && (place.keep == Keep::Hidden || as.keep != Keep::Hidden) &&
                (!place.toolsRead || as.toolsRead))
                return true;
        return false;
    };
    for (const char* name : {"config", "extensions", "skills", "help", "workspace-templates", "extension-templates",
                             "syntax", "images"})
        if (!startup_.empty()) folders.emplace_back(join(startup_, name), placeOf(join(startup_, name)));
    if (!workspace_.empty()) {
        const std::string dovra = join(workspace_, ".dovra");
        folders.emplace_back(dovra, placeOf(dovra));
    }
    std::erase_if(folders, [&](const auto& folder) { return folder.second == places_.size(); });
    int looked = 0;
    for (size_t next = 0; next < folders.size(); next++) {
        // Copies: the places grow below.
        const std::string folder = folders[next].first;
        const Place place = places_[folders[next].second];
        const std::string real = realOf(folder);
        if (real.empty() || !isFolder(real)) continue;
        // The folders of this one, each looked through once, links not followed.
        std::vector<std::string> inner{real};
        for (size_t at = 0; at < inner.size(); at++) {
            for (const std::string& name : namesIn(inner[at])) {
                if (++looked > linkSearchLimit) {
                    static std::once_flag told;
                    std::call_once(told, [&] {
                        Vx::Lang::LogLine::print(String::fromUtf8(
                            "agent confinement: more than " + std::to_string(linkSearchLimit) +
                            " entries in the IDE's own folders; links past them are not looked for (the first "
                            "left out is in '" + inner[at] + "')"));
                    });
                    return;
                }
                const std::string path = join(inner[at], name);
                struct stat st {};
                if (lstat(path.c_str(), &st) != 0) continue;
                if (S_ISDIR(st.st_mode)) inner.push_back(path);
                if (!S_ISLNK(st.st_mode)) continue;
                // What the link leads to, where it lies outside the folder: kept as the link's
                // place is, and looked through in turn where it is a folder.
                const std::string target = realOf(path);
                if (target.empty() || within(target, real) || keptAlready(target, place)) continue;
                // Named as the user finds it: in the workspace, in the start-up folder, or whole.
                const std::string& from = !workspace_.empty() && within(path, workspace_) ? workspace_ : startup_;
                const std::string named = path.substr(from.empty() || from == "/" || !within(path, from) ? 0 : from.size() + 1);
                places_.push_back({target, place.keep, place.toolsRead,
                                   place.what + " (where the link '" + named + "' leads)", false, {}});
                if (isFolder(target)) folders.emplace_back(target, places_.size() - 1);
            }
        }
    }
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
    std::vector<Place> sshFolders;
    for (const std::string& home : homes_) {
        std::string config = configHome.empty() || configHome[0] != '/' ? join(home, ".config") : configHome;
        std::string data = variable("XDG_DATA_HOME");
        if (data.empty() || data[0] != '/') data = join(home, ".local/share");
        for (const Secret& secret : userSecrets) {
            const std::string& base = secret.base == Base::Home ? home : secret.base == Base::Config ? config : data;
            found.push_back(join(base, secret.path));
        }
        // ssh's own folder shows only what ssh reads without a key; what its configuration names
        // elsewhere for keys, agents and master connections is hidden there.
        SshNamed ssh;
        sshConfiguration(home, ssh);
        found.insert(found.end(), ssh.keys.begin(), ssh.keys.end());
        const std::string folder = realOf(join(home, ".ssh"));
        if (!folder.empty() && isFolder(folder))
            sshFolders.push_back({folder, Keep::Hidden, false, secrets, false, sshShown(folder, ssh.readable)});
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
    places_.insert(places_.end(), sshFolders.begin(), sshFolders.end());
    // Nothing shown leads into a hidden place (a known_hosts that is a link to a key).
    for (Place& folder : places_)
        std::erase_if(folder.shown, [&](const std::string& path) {
            const std::string real = realOf(path);
            if (real.empty()) return true;
            for (const Place& place : places_)
                if (place.keep == Keep::Hidden && covers(place, real, true)) return true;
            return false;
        });
}

const AgentConfinement::Place* AgentConfinement::refusingRead(const std::string& real) const {
    for (const Place& place : places_)
        if (!place.toolsRead && covers(place, real, true)) return &place;
    return gitFolderRefusal(real);
}

const AgentConfinement::Place* AgentConfinement::gitFolderRefusal(const std::string& real) const {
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
    if (!workspaceSkills || workspace_.empty()) {
        for (const Place& place : places_)
            if (covers(place, real)) return &place;
        return refusingRead(real);
    }
    const std::string dovra = join(workspace_, ".dovra");
    const std::string skills = join(dovra, "skills");
    const bool own = within(real, skills) && real != skills;
    // Where a link there leads, when that lies in the workspace (a link in .dovra/ makes it a
    // place of .dovra's own): written as skills only when it is a place of that link alone, never
    // .dovra itself, a folder in it, a git folder or another kept place.
    const std::string linked = realOf(skills);
    bool throughLink = !linked.empty() && linked != skills && within(linked, workspace_) && !within(linked, dovra) &&
                       within(real, linked) && real != linked;
    if (throughLink)
        for (const Place& place : places_)
            if (place.path != linked && covers(place, linked)) throughLink = false;
    for (const Place& place : places_)
        if (covers(place, real) && !(own && place.path == dovra) && !(throughLink && place.path == linked))
            return &place;
    if (own) return nullptr;
    if (throughLink) {
        // The git folders of the workspace stay the repositories' own, through the link too.
        return gitFolderRefusal(real);
    }
    return refusingRead(real);
}

bool AgentConfinement::commandsMayWrite(const std::string& real) const {
    for (const Place& place : places_)
        if (covers(place, real)) return false;
    if (Vx::Lang::WriteSandbox::abiVersion() > 0) return within(real, workspace_);
    // Without Landlock, wherever the user may write.
    noteRead(real);
    noteRead(parentOf(real));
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
            // What a place shows (~/.ssh's known hosts) may have another name.
            if (st.st_ino == file.st_ino && covers(place, paths[next], true)) return &place;
            if (S_ISDIR(st.st_mode))
                for (const std::string& name : namesIn(paths[next])) paths.push_back(join(paths[next], name));
        }
    }
    return nullptr;
}

void AgentConfinement::planUserPlaces(Vx::Lang::ConfinementPlan& plan) {
    grantedEntries_.clear();
    for (const Place& place : places_) {
        if (!place.dotEntries) continue;
        // The home folder's top level read-only, and what is not a dot entry as it was. Where
        // the home folder is the workspace and Landlock holds every write right, the write
        // sandbox does it: it grants the other entries one by one instead of the workspace, so
        // nothing at the top can be made, removed or renamed, and each dot entry is bound
        // read-only by itself (its modes and times too, which Landlock does not hold). The cost
        // of a command then stays flat in the number of entries, where a bind of each would
        // cost a mount (and its copy in every namespace) per entry. Elsewhere the home folder is
        // bound read-only and every other entry bound back writable; a dot entry that is a
        // mount of its own is bound read-only by itself.
        const bool bySandbox =
            place.path == workspace_ && Vx::Lang::WriteSandbox::strength() == Vx::Lang::WriteSandbox::Strength::Full;
        if (!bySandbox) plan.readOnly.push_back(place.path);
        struct stat home {};
        DIR* dir = opendir(place.path.c_str());
        if (!dir) continue;
        if (fstat(dirfd(dir), &home) != 0) {
            closedir(dir);
            continue;
        }
        // The kind of each entry as the folder tells it: a home folder may hold many.
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            struct stat st {};
            const bool dot = name[0] == '.';
            if (entry->d_type == DT_UNKNOWN || (dot && !bySandbox && entry->d_type != DT_LNK)) {
                if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            } else {
                st.st_mode = entry->d_type == DT_LNK ? S_IFLNK : 0;
                st.st_dev = home.st_dev;
            }
            if (S_ISLNK(st.st_mode)) continue;
            const std::string path = join(place.path, name);
            if (!dot) (bySandbox ? grantedEntries_ : plan.writable).push_back(path);
            else if (bySandbox || st.st_dev != home.st_dev) plan.readOnly.push_back(path);
        }
        closedir(dir);
        if (place.path == workspace_)
            readOnlyWorkspace_ = "the workspace '" + workspace_ +
                                 "' is a home folder, whose own settings commands may not change: its top level is "
                                 "read-only for them (nothing there can be made, removed or renamed) and so is every "
                                 "entry whose name begins with '.', while everything inside its other folders can be "
                                 "changed";
    }
}

void AgentConfinement::planShownEntries(Vx::Lang::ConfinementPlan& plan) {
    for (const Place& place : places_) {
        if (place.keep != Keep::Hidden || place.shown.empty() || !isFolder(place.path)) continue;
        // A fresh folder of the command's own in its place, holding what is shown, bound from
        // where it lies, and made read-only itself.
        plan.privateFolders.push_back(place.path);
        plan.readOnly.push_back(place.path);
        plan.readOnly.insert(plan.readOnly.end(), place.shown.begin(), place.shown.end());
    }
}

void AgentConfinement::planSessionSockets(Vx::Lang::ConfinementPlan& plan, const std::string& homeFolder) {
    // A named folder is hidden itself; a socket by itself, and in a folder of its server's own
    // with the other sockets there.
    auto hide = [&](const std::string& path, bool alone) {
        if (path.empty() || path[0] != '/') return;
        std::string folder = parentOf(path);
        bool shared = alone || folder == "/" || folder == "/tmp" || folder == "/var/tmp" || folder == "/run" ||
                      folder == "/var/run" || folder == "/dev/shm" || folder == homeFolder ||
                      within(workspace_, folder) || within(realOf(folder), workspace_);
        for (const std::string& socket : shared ? std::vector<std::string>{path} : socketsBeside(path)) {
            std::string hidden = realOf(socket);
            if (hidden.empty()) continue;
            if (within(workspace_, hidden)) reachable_.push_back(hidden);
            else plan.hidden.push_back(hidden);
        }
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
    if (!cacheToMake_.empty() && !exists(cacheToMake_)) {
        std::string relative;
        if (beneath->relativeOf(cacheToMake_, relative)) {
            for (size_t slash = relative.find('/');; slash = relative.find('/', slash + 1)) {
                beneath->makeFolder(relative.substr(0, slash), 0700);
                if (slash == std::string::npos) break;
            }
        } else {
            Vx::IO::File::createDirectories(String::fromUtf8(cacheToMake_));
        }
        if (!isFolder(cacheToMake_)) {
            refusal = "commands are not run: the IDE's compiled-script cache folder '" + cacheToMake_ +
                      "' cannot be made, so it could not be kept from them (a command could put a compiled script "
                      "there that the IDE would run)";
            return plan;
        }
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
            if (exists(place.path) && place.shown.empty()) plan.hidden.push_back(place.path);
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
        for (const std::string& socket : shared ? std::vector<std::string>{path} : socketsBeside(path)) {
            std::string hidden = realOf(socket);
            if (!hidden.empty() && !within(workspace_, hidden)) plan.hidden.push_back(hidden);
        }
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
    planShownEntries(plan);
    // Every folder between the workspace and a kept place in it, so that none can be moved away.
    for (const std::vector<std::string>* kept : {&plan.readOnly, &plan.hidden})
        for (const std::string& path : *kept) {
            if (!within(path, workspace_) || path == workspace_) continue;
            for (std::string at = parentOf(path); at != workspace_ && within(at, workspace_); at = parentOf(at))
                plan.pinned.push_back(at);
        }
    // A private folder in another is made after it (sorted, the outer comes first).
    for (std::vector<std::string>* list : {&plan.readOnly, &plan.hidden, &plan.pinned, &plan.writable, &plan.privateFolders}) {
        std::sort(list->begin(), list->end());
        list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    std::erase_if(plan.pinned, [&](const std::string& path) {
        return std::binary_search(plan.readOnly.begin(), plan.readOnly.end(), path) ||
               std::binary_search(plan.hidden.begin(), plan.hidden.end(), path) ||
               std::binary_search(plan.writable.begin(), plan.writable.end(), path);
    });
    // No disk, partition or memory device reaches a command.
    plan.ownDevices = true;
    refusal = mountBoundRefusal(plan);
    return plan;
}

std::string AgentConfinement::mountBoundRefusal(const Vx::Lang::ConfinementPlan& plan) const {
    // Each place is a mount in the command's namespaces, beside the machine's own and the /dev,
    // /tmp and /proc of the command's own; the kernel bounds the mounts of one namespace.
    std::ifstream setting("/proc/sys/fs/mount-max");
    size_t bound = 0;
    if (!(setting >> bound) || bound == 0) return {};
    std::ifstream mounts("/proc/self/mountinfo");
    size_t now = 0;
    for (std::string line; std::getline(mounts, line);) now++;
    constexpr size_t ownMounts = 16;
    const size_t places = plan.readOnly.size() + plan.hidden.size() + plan.pinned.size() + plan.writable.size() +
                          plan.carried.size();
    if (now + ownMounts + places <= bound) return {};
    std::string why = "commands are not run: keeping what they may not change takes " + std::to_string(places) +
                      " mounts in their namespace, and with the " + std::to_string(now) +
                      " this system has already that is more than it allows in one namespace (the setting "
                      "fs.mount-max is " +
                      std::to_string(bound) + ")";
    if (plan.writable.size() > places / 2)
        why += ": each of the " + std::to_string(plan.writable.size()) +
               " entries of a home folder that commands may change is bound by itself (not so where the home folder is "
               "the workspace and Landlock holds every write right)";
    return why;
}

}  // namespace RiDir
