#include "ide/git/GitHelper.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>

#include "foundation/io/AtomicFileWriter.h"
#include "foundation/io/ConfinedFolder.h"
#include "foundation/io/File.h"
#include "foundation/io/FolderEntry.h"
#include "foundation/io/StringFiles.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/Runtime.h"
#include "foundation/process/Environment.h"
#include "foundation/process/Process.h"
#include "foundation/process/ProgramRun.h"
#include "foundation/process/ProgramSearch.h"
#include "foundation/process/RunningProcess.h"
#include "foundation/threading/Thread.h"
#include "ide/agent/AgentConfinement.h"
#include "ide/aminet/ArcfindBridge.h"
#include "ide/editing/TextFileFormat.h"
#include "ide/git/GitFolderGrants.h"
#include "ide/git/RepositoryTurns.h"
#include "ide/settings/Settings.h"

namespace RiDir {

using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
using StringRef = GitHelper::StringRef;
using ArgArray = Vx::Lang::Array<StringRef>;

namespace {

StringRef utf8(std::string_view text) { return String::fromUtf8(text); }

bool isAmigaShell(const StringRef& platform) {
    return platform && (platform->startsWith(VX_STR("amigaos")) || platform->startsWith(VX_STR("morphos")));
}

// The text of a run that was stopped at its time limit; looksLikeError reads it as a failure.
StringRef stoppedText(const char* verb, int64_t millis, const std::string& output) {
    std::string text = "error: git ";
    text += verb;
    text += " did not finish within ";
    text += std::to_string(millis / 1000);
    text += " seconds and was stopped.";
    if (!output.empty()) {
        text += "\n";
        text += output;
    }
    return utf8(text);
}

StringRef remote(const StringRef& repoDir, const char* verb) {
    VX_FRAME();
    if (String::isNullOrEmpty(repoDir) || !GitHelper::isConfigured()) return String::empty();
    try {
        RepositoryTurns::Git turn(repoDir->toStdString(), std::string_view(verb) == "push" ? "pushing" : "pulling");
        // The ssh that git starts for the remote by its absolute path, whatever the settings say.
        auto args = GitHelper::gitArgs(repoDir, {utf8(verb)}, {"core.sshcommand"});
        if (isAmigaShell(GitHelper::platformName()))
            return GitHelper::captureViaRunningProcess(args, repoDir);
        Ref<Vx::Lang::ProgramRun> result =
            GitHelper::capture(args, repoDir, GitHelper::withStderr(), GitHelper::remoteTimeoutMillis);
        if (result->timedOut) return stoppedText(verb, GitHelper::remoteTimeoutMillis, result->outputBytes);
        if (result->exitStatus == 127 && result->outputBytes.empty())
            return utf8(std::string("error: git ") + verb + ": the git program could not be run.");
        StringRef text = result->outputText();
        if (result->outputBytes.find("transport 'file' not allowed") != std::string::npos)
            text = String::concat({text.get(), VX_STR("The Git side bar does not pull from or push to a repository on this "
                                                      "computer: that repository's own hooks would run. Use git in a "
                                                      "command line (Tools > New CLI) for this remote.\n").get()});
        // A failure whose words the verdict does not know ("There is no tracking information
        // ...") still reads as one: git said so by its exit status.
        if (result->exitStatus != 0 && !GitHelper::looksLikeError(text))
            return String::concat({utf8(std::string("error: git ") + verb + " failed (exit status " +
                                        std::to_string(result->exitStatus) + ")\n").get(),
                                   text.get()});
        return text;
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        return String::concat({VX_STR("error: ").get(), e->message.get()});
    }
}

}  // namespace

StringRef GitHelper::gitBin() {
    // A counted copy: the git worker asks too.
    Ref<Settings> settings = Settings::current;
    if (!settings || !settings->gitPath) return String::empty();
    return settings->gitPath;
}

bool GitHelper::isConfigured() { return !gitBin()->isEmpty(); }

namespace {

// The user's yes to a git program at a place the agent may write: the settings' text, and the
// real path with the file's identity and stamps it had then, for this run of the IDE. The file
// written over or replaced since (by a command, say) is another program, asked about again.
std::mutex programYesLock;
std::set<std::pair<std::string, std::string>> programYes;

std::pair<std::string, std::string> programNow() {
    std::string named = GitHelper::gitBin()->toStdString();
    std::string real = Vx::IO::File::realPathOf(named);
    struct stat st {};
    if (real.empty() || ::stat(real.c_str(), &st) != 0) return {named, real};
    auto stamp = [](const struct timespec& t) { return std::to_string(t.tv_sec) + "." + std::to_string(t.tv_nsec); };
    return {named, real + "\n" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
                       std::to_string(st.st_size) + ":" + stamp(st.st_mtim) + ":" + stamp(st.st_ctim)};
}

}  // namespace

std::string GitHelper::programPlaceRefusal() {
    std::string named = gitBin()->toStdString();
    // A name is found at a trusted place or not at all; the Amiga family's paths are its own.
    if (named.find('/') == std::string::npos || isAmigaShell(platformName())) return {};
    return Vx::Lang::ProgramSearch::placeRefusal(named);
}

bool GitHelper::programPlaceAllowed() {
    std::lock_guard<std::mutex> hold(programYesLock);
    return programYes.count(programNow()) > 0;
}

void GitHelper::allowProgramPlace() {
    std::lock_guard<std::mutex> hold(programYesLock);
    programYes.insert(programNow());
}

StringRef GitHelper::gitProgram(const StringRef& repoDir) {
    VX_FRAME();
    StringRef named = gitBin();
    if (named->isEmpty()) VX_FAIL("No git program is configured");
    if (isAmigaShell(platformName())) return named;
    const std::string name = named->toStdString();
    if (name.find('/') == std::string::npos) {
        Vx::Lang::ProgramSearch::Result found = Vx::Lang::ProgramSearch::find(
            name, Vx::Lang::ProgramSearch::processPath(), repoDir ? repoDir->toStdString() : std::string());
        if (!found.refusal.empty()) VX_FAIL(utf8("the git program \"" + name + "\" was not run: " + found.refusal));
        // None at all: the run says that git could not be run.
        return found.program.empty() ? named : utf8(found.program);
    }
    std::string why = programPlaceRefusal();
    if (!why.empty() && !programPlaceAllowed())
        VX_FAIL(utf8("git was not run: the git program \"" + name + "\" that the settings name lies where the agent may "
                     "write: " + why + ". The Git side bar runs it once you allow it there."));
    // Run by the real path that was judged, so that a link changed meanwhile leads nowhere else.
    std::string real = Vx::IO::File::realPathOf(name);
    return real.empty() ? named : utf8(real);
}

StringRef GitHelper::platformName() {
    return platformOverride ? platformOverride : Vx::Lang::Runtime::getPlatform();
}

bool GitHelper::withStderr() { return !isAmigaShell(platformName()); }

// --- What a repository's configuration may not make the IDE's git run ----------------------

namespace {

// The settings turned off in every run, whatever the configuration says.
const char* const alwaysOff[] = {
    "core.fsmonitor=false",     "core.hooksPath=/dev/null", "protocol.file.allow=never", "protocol.ext.allow=never",
    "submodule.recurse=false",  "fetch.recurseSubmodules=false", "push.recurseSubmodules=no",
};

// Where the value that turns a setting off comes from.
enum class Off { Value, Ssh, Askpass, NoGitProtocol };

// A program-naming setting, by section, subsection (nullptr: none; "*": any) and name ("*": any;
// all as git's listing writes them: section and name in lower case), and the value that turns it
// off.
struct Guarded {
    const char* section;
    const char* subsection;
    const char* name;
    const char* off;
    Off from = Off::Value;
};

const Guarded guarded[] = {
    {"core", nullptr, "sshcommand", "", Off::Ssh},
    {"core", nullptr, "askpass", "", Off::Askpass},
    {"core", nullptr, "gitproxy", "", Off::NoGitProtocol},
    {"core", nullptr, "pager", "cat"},
    // pager.<command> names the pager of that one command (pager.log for More > Log).
    {"pager", nullptr, "*", "false"},
    {"core", nullptr, "editor", "false"},
    {"sequence", nullptr, "editor", "false"},
    {"core", nullptr, "alternaterefscommand", ""},
    {"diff", nullptr, "external", ""},
    {"diff", "*", "command", ""},
    {"diff", "*", "textconv", ""},
    {"filter", "*", "clean", ""},
    {"filter", "*", "smudge", ""},
    {"filter", "*", "process", ""},
    {"filter", "*", "required", "false"},
    {"merge", "*", "driver", ""},
    {"remote", "*", "uploadpack", "git-upload-pack"},
    {"remote", "*", "receivepack", "git-receive-pack"},
    {"gpg", nullptr, "program", "gpg"},
    {"gpg", "openpgp", "program", "gpg"},
    {"gpg", "x509", "program", "gpgsm"},
    {"gpg", "ssh", "program", "ssh-keygen"},
    {"gpg", "ssh", "defaultkeycommand", ""},
    {"gpg", nullptr, "format", "openpgp"},
    {"commit", nullptr, "gpgsign", "false"},
    {"tag", nullptr, "gpgsign", "false"},
    {"push", nullptr, "gpgsign", "false"},
    {"log", nullptr, "showsignature", "false"},
    {"http", nullptr, "savecookies", "false"},
    {"http", "*", "savecookies", "false"},
    {"http", nullptr, "cookiefile", ""},
    {"http", "*", "cookiefile", ""},
};

struct ConfigEntry {
    std::string scope;
    std::string origin;
    std::string key;
    std::optional<std::string> value;  // none: a name without "=", which reads as true
    // Its file is one an agent's command could have written.
    bool agentWritten = false;
};

// The user's own settings; everything else (local, worktree, what those include, and a file an
// agent's command could have written) belongs to the repository.
bool isUsersOwn(const ConfigEntry& entry) {
    return (entry.scope == "system" || entry.scope == "global" || entry.scope == "command") && !entry.agentWritten;
}

const Guarded* guardOf(const std::string& key) {
    size_t first = key.find('.'), last = key.rfind('.');
    if (first == std::string::npos || first == 0 || last + 1 >= key.size()) return nullptr;
    std::string_view section(key.data(), first), name(key.data() + last + 1, key.size() - last - 1);
    bool hasSubsection = last > first;
    std::string_view subsection = hasSubsection ? std::string_view(key.data() + first + 1, last - first - 1) : "";
    for (const Guarded& g : guarded) {
        if (section != g.section || (name != g.name && std::string_view(g.name) != "*")) continue;
        if (!g.subsection ? !hasSubsection : hasSubsection && (std::string_view(g.subsection) == "*" || subsection == g.subsection))
            return &g;
    }
    return nullptr;
}

std::vector<ConfigEntry> parseListing(const std::string& listing) {
    std::vector<ConfigEntry> entries;
    size_t at = 0;
    while (at < listing.size()) {
        size_t scopeEnd = listing.find('\0', at);
        if (scopeEnd == std::string::npos) break;
        size_t originEnd = listing.find('\0', scopeEnd + 1);
        if (originEnd == std::string::npos) break;
        size_t end = listing.find('\0', originEnd + 1);
        if (end == std::string::npos) end = listing.size();
        ConfigEntry entry;
        entry.scope = listing.substr(at, scopeEnd - at);
        entry.origin = listing.substr(scopeEnd + 1, originEnd - scopeEnd - 1);
        std::string keyValue = listing.substr(originEnd + 1, end - originEnd - 1);
        size_t newline = keyValue.find('\n');
        entry.key = keyValue.substr(0, newline);
        if (newline != std::string::npos) entry.value = keyValue.substr(newline + 1);
        entries.push_back(std::move(entry));
        at = end + 1;
    }
    return entries;
}

std::string environmentValue(const char* name, bool& present) {
    Ref<String> value = Vx::Lang::Environment::get(String::fromUtf8(name));
    present = static_cast<bool>(value);
    return value ? value->toStdString() : std::string();
}

// The ssh command that git is given in place of one it may not take: the environment's GIT_SSH
// program, else ssh by its absolute path at a trusted place (git would look "ssh" up on PATH),
// else the name. False, with the reason, where only places passed over hold ssh; `none` when
// the environment's GIT_SSH_COMMAND is used whatever the configuration says.
bool sshInsteadOf(std::string& off, bool& none, std::string& refusal) {
    bool command = false, program = false;
    environmentValue("GIT_SSH_COMMAND", command);
    std::string ssh = environmentValue("GIT_SSH", program);
    none = command;
    if (command) return true;
    if (program) {
        off = Vx::Lang::Process::shellQuote(String::fromUtf8(ssh))->toStdString();
        return true;
    }
    Vx::Lang::ProgramSearch::Result found = Vx::Lang::ProgramSearch::find("ssh");
    if (!found.refusal.empty()) {
        refusal = "git was not run: the ssh program it would start was not found at a trusted place: " + found.refusal;
        return false;
    }
    off = found.program.empty() ? "ssh" : Vx::Lang::Process::shellQuote(String::fromUtf8(found.program))->toStdString();
    return true;
}

}  // namespace

bool GitHelper::optionsForListing(const std::string& listing, std::vector<std::string>& options, std::string& refusal,
                                  const std::function<bool(const std::string& origin)>& agentWrites,
                                  const std::vector<std::string>& alwaysNamed) {
    std::vector<ConfigEntry> entries = parseListing(listing);
    if (agentWrites)
        for (ConfigEntry& entry : entries) entry.agentWritten = agentWrites(entry.origin);
    auto add = [&](const std::string& key, const std::optional<std::string>& value) {
        // git splits a -c setting at its first "=": a name that holds one cannot be given.
        if (key.find('=') != std::string::npos) {
            refusal = "git was not run: the configuration sets \"" + key +
                      "\", which git cannot be told from its command line to leave alone (the name holds \"=\").";
            return false;
        }
        options.push_back("-c");
        options.push_back(value ? key + "=" + *value : key);
        return true;
    };
    for (const char* setting : alwaysOff) {
        options.push_back("-c");
        options.push_back(setting);
    }
    // Every helper goes; the user's own come back in their order (an empty value clears the
    // list, and later entries, matching their address as before, add to it).
    options.push_back("-c");
    options.push_back("credential.helper=");
    for (const ConfigEntry& entry : entries) {
        size_t last = entry.key.rfind('.');
        bool helper = entry.key.rfind("credential.", 0) == 0 && last != std::string::npos &&
                      entry.key.compare(last + 1, std::string::npos, "helper") == 0;
        if (helper && isUsersOwn(entry) && entry.value && !add(entry.key, entry.value)) return false;
    }
    std::set<std::string> done;
    for (const ConfigEntry& entry : entries) {
        if (isUsersOwn(entry)) continue;
        const Guarded* guard = guardOf(entry.key);
        if (!guard || !done.insert(entry.key).second) continue;
        // The user's own value of the same setting, the last one read, wins over the repository's.
        const ConfigEntry* own = nullptr;
        for (const ConfigEntry& other : entries)
            if (isUsersOwn(other) && other.key == entry.key) own = &other;
        if (own) {
            if (!add(entry.key, own->value)) return false;
            continue;
        }
        std::string off = guard->off;
        if (guard->from == Off::NoGitProtocol) {
            // A proxy command is taken from the first entry that matches the host, the
            // repository's before any given here: git:// is not used at all.
            options.push_back("-c");
            options.push_back("protocol.git.allow=never");
            continue;
        }
        if (guard->from == Off::Ssh) {
            bool none = false;
            if (!sshInsteadOf(off, none, refusal)) return false;
            if (none) continue;
        } else if (guard->from == Off::Askpass) {
            bool present = false;
            off = environmentValue("SSH_ASKPASS", present);
        }
        if (!add(entry.key, off)) return false;
    }
    // Named whatever the configuration says now, for a run that starts after the turn: the
    // user's own value, else git's default (the guard's value for these settings).
    for (const std::string& key : alwaysNamed) {
        if (done.count(key)) continue;
        const ConfigEntry* own = nullptr;
        for (const ConfigEntry& entry : entries)
            if (isUsersOwn(entry) && entry.key == key) own = &entry;
        const Guarded* guard = guardOf(key);
        if (own) {
            if (!add(key, own->value)) return false;
        } else if (guard && guard->from == Off::Ssh) {
            std::string off;
            bool none = false;
            if (!sshInsteadOf(off, none, refusal)) return false;
            if (!none && !add(key, off)) return false;
        } else if (guard && !add(key, guard->off)) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> GitHelper::safetyOptions(const StringRef& repoDir, const std::vector<std::string>& alwaysNamed,
                                                  const StringRef& program) {
    VX_FRAME();
    if (String::isNullOrEmpty(repoDir)) VX_FAIL("git was not run: no repository folder");
    // The caller holds the turn on to the end of its run of git; this one is for the read alone.
    RepositoryTurns::Git turn(repoDir->toStdString());
    auto argv = ArgArray::create(7);
    argv->data()[0] = program ? program : gitProgram(repoDir);
    argv->data()[1] = VX_STR("config");
    argv->data()[2] = VX_STR("--list");
    argv->data()[3] = VX_STR("--show-scope");
    argv->data()[4] = VX_STR("--show-origin");
    argv->data()[5] = VX_STR("--includes");
    argv->data()[6] = VX_STR("-z");
    auto read = prepareRun(argv, repoDir, localTimeoutMillis);
    read->captureStandardError = true;
    read->run();
    if (read->timedOut) VX_FAIL("git was not run: its configuration could not be read in time");
    if (read->exitStatus != 0) {
        std::string said = read->errorBytes;
        while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == ' ')) said.pop_back();
        if (said.empty() && read->exitStatus == 127)
            VX_FAIL(utf8("the git program \"" + gitBin()->toStdString() + "\" could not be run."));
        if (said.empty()) said = "git config failed (exit status " + std::to_string(read->exitStatus) + ")";
        VX_FAIL(utf8("git was not run: its configuration could not be read: " + said));
    }
    // A file of the user's own scopes that lies where the agent's commands write is no more the
    // user's than the repository's own configuration is.
    Ref<Settings> settings = Settings::current;
    AgentConfinement confinement(settings && !String::isNullOrEmpty(settings->workspaceFolder)
                                     ? Vx::IO::File::realPathOf(settings->workspaceFolder->toStdString())
                                     : std::string());
    auto agentWrites = [&](const std::string& origin) {
        if (origin.rfind("file:", 0) != 0) return false;
        std::string path = origin.substr(5);
        if (path.empty()) return false;
        if (path[0] != '/') path = repoDir->toStdString() + "/" + path;
        std::string file = Vx::IO::File::realPathOf(path);
        return confinement.commandsMayWrite(file.empty() ? path : file);
    };
    std::vector<std::string> options;
    std::string refusal;
    if (!optionsForListing(read->outputBytes, options, refusal, agentWrites, alwaysNamed)) VX_FAIL(utf8(refusal));
    // The work tree is the folder that holds the repository, whatever core.worktree names.
    Vx::IO::File dotGit(String::concat({repoDir.get(), sepFor(repoDir).get(), VX_STR(".git").get()}));
    if (dotGit.exists()) options.push_back("--work-tree=.");
    return options;
}

Ref<ArgArray> GitHelper::gitArgs(const StringRef& repoDir, std::initializer_list<StringRef> args,
                                 const std::vector<std::string>& alwaysNamed) {
    VX_FRAME();
    if (!isConfigured()) VX_FAIL("No git program is configured");
    // Not even the configuration is read in a repository the workspace reaches outside of
    // through a link or a `.git` file, unless the user allowed it there.
    Ref<Settings> settings = Settings::current;
    if (StringRef refused = GitFolderGrants::refusal(settings ? settings->workspaceFolder : nullptr, repoDir))
        VX_FAIL(refused);
    StringRef program = gitProgram(repoDir);
    std::vector<std::string> options = safetyOptions(repoDir, alwaysNamed, program);
    auto argv = ArgArray::create(static_cast<int32_t>(1 + options.size() + args.size()));
    uint32_t i = 0;
    argv->data()[i++] = program;
    for (const std::string& option : options) argv->data()[i++] = utf8(option);
    for (const StringRef& arg : args) argv->data()[i++] = arg;
    return argv;
}

StringRef GitHelper::shellLinePrefix(const StringRef& repoDir) {
    VX_FRAME();
    if (String::isNullOrEmpty(repoDir)) VX_FAIL("git was not run: no repository folder");
    RepositoryTurns::Git turn(repoDir->toStdString());
    // The terminal runs the line after this turn has ended, so a command may have written the
    // repository's settings meanwhile, which the read did not see. What git log could run
    // through them is named here whatever they say: no pager (as the Git terminal's GIT_PAGER
    // already has it, now whatever the shell's start-up does to that), and the signatures'
    // settings at the user's own values or git's defaults.
    Ref<ArgArray> argv = gitArgs(repoDir, {VX_STR("--no-pager")},
                                 {"log.showsignature", "gpg.format", "gpg.program", "gpg.openpgp.program",
                                  "gpg.x509.program", "gpg.ssh.program"});
    // What git starts by name there (the signatures' program the user's own settings may turn
    // on) comes from the trusted places only, as in the side bar's own runs.
    std::string path = Vx::Lang::ProgramSearch::trustedPath(Vx::Lang::ProgramSearch::processPath());
    std::string line = "PATH=" + Vx::Lang::Process::shellQuote(utf8(path.empty() ? "/dev/null" : path))->toStdString();
    for (const StringRef& word : *argv) {
        line += ' ';
        line += Vx::Lang::Process::shellQuote(word)->view();
    }
    return utf8(line);
}

Ref<Vx::Lang::ProgramRun> GitHelper::prepareRun(const Ref<ArgArray>& args, const StringRef& dir,
                                                int64_t timeoutMillis) {
    auto run = make<Vx::Lang::ProgramRun>(args);
    run->directory = dir;
    run->timeoutMillis = timeoutMillis;
    // git starts programs by name (ssh, gpg, a credential helper, an editor): its PATH holds no
    // place the agent may write either.
    run->search = Vx::Lang::ProgramSearch::Where::AtTrustedPlaces;
    run->setVariable("GIT_TERMINAL_PROMPT", "0");
    // No pager and no editor can wait for a terminal that is not there.
    run->setVariable("GIT_PAGER", "cat");
    run->setVariable("GIT_EDITOR", "false");
    run->setVariable("GIT_SEQUENCE_EDITOR", "false");
    // A path is that one path: "--" ends the options, and literal pathspecs end git's pattern
    // magic, so a file named ":(top)", ":!x" or "*.c" never stands for the files it would
    // match. The environment's glob and case-blind settings cannot be had together with it.
    run->setVariable("GIT_LITERAL_PATHSPECS", "1");
    run->setVariable("GIT_GLOB_PATHSPECS", "0");
    run->setVariable("GIT_ICASE_PATHSPECS", "0");
    return run;
}

Ref<Vx::Lang::ProgramRun> GitHelper::capture(const Ref<ArgArray>& args, const StringRef& dir,
                                             bool stderrToo, int64_t timeoutMillis) {
    VX_FRAME();
    auto run = prepareRun(args, dir, timeoutMillis);
    run->mergeStandardError = stderrToo;
    run->run();
    return run;
}

StringRef GitHelper::captureViaRunningProcess(const Ref<ArgArray>& args, const StringRef& dir) {
    VX_FRAME();
    Ref<Vx::Lang::RunningProcess> child = Vx::Lang::Process::startProgram(args, dir);
    std::string buffer;
    int32_t waits = 0;
    while (waits < 9000) {
        StringRef chunk = child->tryReadOutput();
        if (chunk && !chunk->isEmpty()) buffer += chunk->view();
        if (child->isAlive()) {
            Vx::Threading::Thread::sleep(20);
            waits++;
        } else {
            waits = 9000;
        }
    }
    if (child->isAlive()) {
        child->terminateChild();
        for (int32_t i = 0; i < 150 && child->isAlive(); i++) Vx::Threading::Thread::sleep(20);
    }
    StringRef last = child->tryReadOutput();
    if (last && !last->isEmpty()) buffer += last->view();
    child->close();
    return stripTtyBanner(utf8(buffer));
}

StringRef GitHelper::stripTtyBanner(const StringRef& text) {
    if (!text) return String::empty();
    if (!text->startsWith(VX_STR("[vxDovra]"))) return text;
    int32_t newline = text->indexOf(VX_STR("\n"));
    if (newline < 0) return String::empty();
    return text->substringToEnd(static_cast<uint32_t>(newline + 1));
}

StringRef GitHelper::runGit(std::initializer_list<StringRef> args, const StringRef& repoDir) {
    VX_FRAME();
    if (String::isNullOrEmpty(repoDir) || !isConfigured()) return String::empty();
    try {
        RepositoryTurns::Git turn(repoDir->toStdString());
        StringRef out = run(gitArgs(repoDir, args), repoDir);
        return out ? out : String::empty();
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return String::empty();
    }
}

StringRef GitHelper::run(const Ref<ArgArray>& args, const StringRef& dir) {
    VX_FRAME();
    // An empty program would make the subcommand the program ("show", "add", ...).
    if (!args || args->length() == 0 || String::isNullOrEmpty(args->data()[0]))
        VX_FAIL("No git program is configured");
    if (isAmigaShell(platformName())) return captureViaRunningProcess(args, dir);
    Ref<Vx::Lang::ProgramRun> result = capture(args, dir, false, localTimeoutMillis);
    return result->outputText();
}

// --- Status ---------------------------------------------------------------------------

Ref<GitHelper::EntryList> GitHelper::status(const StringRef& repoDir) {
    StringRef failure;
    return status(repoDir, failure);
}

Ref<GitHelper::EntryList> GitHelper::status(const StringRef& repoDir, StringRef& failure) {
    VX_FRAME();
    failure = nullptr;
    auto list = make<EntryList>();
    if (String::isNullOrEmpty(repoDir) || !isConfigured()) return list;
    std::string line = "git: cmd='" + gitBin()->toStdString() +
                       " status --porcelain -z --untracked-files=all --ignore-submodules=dirty' repo='" +
                       repoDir->toStdString() + "'";
    ArcfindBridge::log(utf8(line));
    Ref<Vx::Lang::ProgramRun> result;
    try {
        RepositoryTurns::Git turn(repoDir->toStdString());
        // A submodule's own status would run git in its repository, under a configuration
        // that is not read here: its commit is compared, not what is inside it.
        auto args = gitArgs(repoDir, {VX_STR("status"), VX_STR("--porcelain"), VX_STR("-z"),
                                      VX_STR("--untracked-files=all"), VX_STR("--ignore-submodules=dirty")});
        // Standard error apart: git's warnings must not mix into the records, and its message
        // is what the user is shown when the status cannot be read.
        auto run = prepareRun(args, repoDir, localTimeoutMillis);
        run->captureStandardError = true;
        run->run();
        result = run;
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        ArcfindBridge::log(String::concat({VX_STR("git: capture THREW: ").get(), e->toString().get()}));
        // A refused run says why in its own words; a program that could not be started says so.
        failure = e->message && (e->message->startsWith(VX_STR("git was not run")) ||
                                 e->message->startsWith(VX_STR("the git program")))
                      ? e->message
                      : String::concat({VX_STR("git could not be run: ").get(), e->message.get()});
        return list;
    }
    const std::string& out = result->outputBytes;
    if (result->timedOut) {
        ArcfindBridge::log(VX_STR("git: status did not finish in time and was stopped"));
        failure = utf8("git status did not finish within " + std::to_string(localTimeoutMillis / 1000) +
                       " seconds and was stopped.");
        return list;
    }
    if (result->exitStatus != 0) {
        std::string said = result->errorBytes;
        while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == ' ')) said.pop_back();
        if (said.empty() && result->exitStatus == 127) said = "the git program \"" + gitBin()->toStdString() + "\" could not be run.";
        if (said.empty()) said = "git status failed (exit status " + std::to_string(result->exitStatus) + ").";
        ArcfindBridge::log(utf8("git: status failed: " + said));
        failure = utf8(said);
        return list;
    }
    std::string head = out.substr(0, 120);
    for (char& c : head)
        if (c == '\0') c = ' ';
    ArcfindBridge::log(utf8("git: captured " + std::to_string(out.size()) + " bytes, head='" + head + "'"));
    if (!out.empty()) {
        parsePorcelain(out, *list);
        ArcfindBridge::log(utf8("git: parsed " + std::to_string(list->getSize()) + " entries"));
    }
    return list;
}

void GitHelper::parsePorcelain(const std::string& output, EntryList& list) {
    size_t at = 0;
    while (at < output.size()) {
        size_t end = output.find('\0', at);
        if (end == std::string::npos) end = output.size();
        std::string_view record(output.data() + at, end - at);
        at = end + 1;
        if (record.size() < 4 || record[2] != ' ') continue;
        uint16_t x = static_cast<uint8_t>(record[0]);
        uint16_t y = static_cast<uint8_t>(record[1]);
        if (!isStatusCode(x) || !isStatusCode(y)) continue;
        StringRef path = utf8(record.substr(3));
        StringRef origPath;
        // A rename or copy is followed by the record of the path it came from.
        if (x == 'R' || x == 'C' || y == 'R' || y == 'C') {
            size_t next = output.find('\0', at);
            if (next == std::string::npos) next = output.size();
            if (at <= output.size()) origPath = utf8(std::string_view(output.data() + at, next - at));
            at = next + 1;
        }
        // Both columns set means two changes: one staged in the index and a later one in the
        // working tree, each listed as git reports it. An unmerged path is one conflict, staged.
        bool unmerged = x == 'U' || y == 'U' || (x == 'A' && y == 'A') || (x == 'D' && y == 'D');
        if (x == '?' && y == '?') {
            // A save's temporary file, live or left by a killed save, is nothing to commit.
            size_t slash = record.rfind('/');
            if (Vx::IO::AtomicFileWriter::isTemporaryName(
                    utf8(slash == std::string::npos || slash < 3 ? record.substr(3) : record.substr(slash + 1))))
                continue;
            list.add(make<GitStatusEntry>(VX_STR("untracked"), path, false, false));
        } else if (x == '!' && y == '!') {
            continue;
        } else if (x != ' ') {
            list.add(make<GitStatusEntry>(codeToKind(x), path, true, true, origPath));
            // The index already holds the rename: the working-tree change is to the new path.
            if (y != ' ' && !unmerged) list.add(make<GitStatusEntry>(codeToKind(y), path, false, true));
        } else {
            list.add(make<GitStatusEntry>(codeToKind(y), path, false, true, origPath));
        }
    }
}

bool GitHelper::isStatusCode(uint16_t c) {
    switch (c) {
    case ' ': case '!': case '?': case 'A': case 'C': case 'D': case 'M': case 'R': case 'T': case 'U':
        return true;
    default:
        return false;
    }
}

StringRef GitHelper::codeToKind(uint16_t code) {
    switch (code) {
    case 'A': return VX_STR("new file");
    case 'C': return VX_STR("copied");
    case 'D': return VX_STR("deleted");
    case 'M': return VX_STR("modified");
    case 'R': return VX_STR("renamed");
    case 'U': return VX_STR("unmerged");
    default: {
        char letter[2] = {static_cast<char>(code), 0};
        return utf8(std::string_view(letter, 1));
    }
    }
}

// --- Remote and branch commands ---------------------------------------------------------

StringRef GitHelper::pull(const StringRef& repoDir) { return remote(repoDir, "pull"); }

StringRef GitHelper::push(const StringRef& repoDir) { return remote(repoDir, "push"); }

StringRef GitHelper::log(const StringRef& repoDir, int32_t count) {
    VX_FRAME();
    return runGit({VX_STR("log"), VX_STR("--oneline"), VX_STR("-n"), utf8(std::to_string(count))}, repoDir);
}

StringRef GitHelper::checkout(const StringRef& repoDir, const StringRef& branch) {
    VX_FRAME();
    if (String::isNullOrEmpty(branch)) return String::empty();
    // "--" after the branch keeps it from being read as a path; git refuses a branch name
    // that begins with "-", so it is never an option either.
    return runGit({VX_STR("checkout"), branch, VX_STR("--")}, repoDir);
}

Ref<GitHelper::BranchList> GitHelper::listBranches(const StringRef& repoDir) {
    VX_FRAME();
    auto branches = make<BranchList>();
    StringRef out = runGit({VX_STR("branch")}, repoDir);
    if (out->isEmpty()) return branches;
    Ref<Vx::Lang::Array<StringRef>> lines = out->split('\n');
    for (uint32_t i = 0; i < lines->length(); i++) {
        StringRef name = stripBranchLine(lines->data()[i]);
        if (!name->isEmpty()) branches->add(name);
    }
    return branches;
}

StringRef GitHelper::stripBranchLine(const StringRef& line) {
    if (!line) return String::empty();
    std::string_view text = line->view();
    size_t start = 0, end = text.size();
    // git's first column marks the current branch ("*") and a branch checked out in another
    // worktree ("+"); a name may begin with "+", so only the marker column is dropped.
    if (text.size() >= 2 && (text[0] == '*' || text[0] == '+') && text[1] == ' ') start = 2;
    while (start < end && (text[start] == ' ' || text[start] == '\t' || text[start] == '*')) start++;
    while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r')) end--;
    if (start == end || text[start] == '(') return String::empty();
    return utf8(text.substr(start, end - start));
}

namespace {

// The object name of a path's committed version. It begins with "HEAD:", so no path reads as an
// option.
StringRef headObject(const StringRef& relPath) { return String::concat({VX_STR("HEAD:").get(), relPath.get()}); }

}  // namespace

bool GitHelper::headSize(const StringRef& repoDir, const StringRef& relPath, int64_t& size) {
    VX_FRAME();
    size = 0;
    if (String::isNullOrEmpty(repoDir) || String::isNullOrEmpty(relPath) || !isConfigured()) return false;
    try {
        RepositoryTurns::Git turn(repoDir->toStdString());
        auto run = prepareRun(gitArgs(repoDir, {VX_STR("cat-file"), VX_STR("-s"), headObject(relPath)}), repoDir,
                              localTimeoutMillis);
        // A path that HEAD does not hold is an expected answer, not a message for the console.
        run->discardStandardError = true;
        run->maxOutputBytes = 64;
        run->run();
        if (run->exitStatus != 0 || run->timedOut || run->outputCapped) return false;
        std::string_view said = run->outputBytes;
        while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.remove_suffix(1);
        if (said.empty()) return false;
        // Counted in 64 bits throughout, and held at 2^62 past it (no file is that large).
        constexpr int64_t largest = int64_t(1) << 62;
        for (char c : said) {
            if (c < '0' || c > '9') return false;
            size = size > (largest - (c - '0')) / 10 ? largest : size * 10 + (c - '0');
        }
        return true;
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return false;
    }
}

bool GitHelper::headBytes(const StringRef& repoDir, const StringRef& relPath, std::string& bytes, int64_t most,
                          bool* whole) {
    VX_FRAME();
    bytes.clear();
    if (whole) *whole = false;
    if (String::isNullOrEmpty(repoDir) || String::isNullOrEmpty(relPath) || !isConfigured() || most < 1) return false;
    try {
        RepositoryTurns::Git turn(repoDir->toStdString());
        // The blob itself: no text conversion and no filter, so these are the committed bytes;
        // anything else HEAD may hold there (a folder, a submodule) is no file's version.
        auto run = prepareRun(gitArgs(repoDir, {VX_STR("cat-file"), VX_STR("blob"), headObject(relPath)}), repoDir,
                              localTimeoutMillis);
        run->discardStandardError = true;
        run->maxOutputBytes = most;
        run->run();
        if (run->outputCapped) {
            bytes = std::move(run->outputBytes);
            return true;
        }
        if (run->exitStatus != 0 || run->timedOut) return false;
        bytes = std::move(run->outputBytes);
        if (whole) *whole = true;
        return true;
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return false;
    }
}

StringRef GitHelper::headContent(const StringRef& repoDir, const StringRef& relPath) {
    VX_FRAME();
    std::string bytes;
    bool whole = false;
    if (!headBytes(repoDir, relPath, bytes, TextFileFormat::maxFileBytes, &whole) || !whole) return nullptr;
    return utf8(bytes);
}

bool GitHelper::looksLikeError(const StringRef& output) {
    if (String::isNullOrEmpty(output)) return false;
    std::string lower = output->toStdString();
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    static const char* const phrases[] = {"error:", "fatal:", "aborting", "conflict", "would be overwritten",
                                          "cannot pull", "please commit", "please, commit", "needs merge",
                                          "not possible to fast-forward", "rejected", "no upstream"};
    for (const char* phrase : phrases)
        if (lower.find(phrase) != std::string::npos) return true;
    return false;
}

// --- Repositories on disk ---------------------------------------------------------------

StringRef GitHelper::currentBranch(const StringRef& repoDir) {
    VX_FRAME();
    if (String::isNullOrEmpty(repoDir)) return nullptr;
    StringRef headPath = String::concat({repoDir.get(), sepFor(repoDir).get(), VX_STR(".git/HEAD").get()});
    Vx::IO::File head(headPath);
    if (!head.exists() || head.isDirectory()) return nullptr;
    StringRef text;
    try {
        text = Vx::IO::readFromFile(headPath);
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return nullptr;
    }
    if (!text) return nullptr;
    std::string_view all = text->view();
    std::string_view line = all.substr(0, all.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    constexpr std::string_view ref = "ref: refs/heads/";
    if (line.substr(0, ref.size()) == ref) return utf8(line.substr(ref.size()));
    StringRef whole = utf8(line);
    if (whole->length() < 7) return nullptr;
    return String::concat({VX_STR("HEAD@").get(), whole->substring(0, 7).get()});
}

StringRef GitHelper::sepFor(const StringRef& path) {
    if (path && (path->endsWith(VX_STR("/")) || path->endsWith(VX_STR(":")))) return String::empty();
    return VX_STR("/");
}

bool GitHelper::dirHasGit(const StringRef& dir) {
    if (String::isNullOrEmpty(dir)) return false;
    Vx::IO::File git(String::concat({dir.get(), sepFor(dir).get(), VX_STR(".git").get()}));
    return git.exists() && git.isDirectory();
}

namespace {

std::string realPathOf(const std::string& path) { return Vx::IO::File::realPathOf(path); }

// A regular file's bytes, at most a mebibyte; false when it cannot be read or is no regular
// file (a named pipe in its place would keep the reader waiting).
bool fileBytes(const std::string& file, std::string& text) {
    Vx::IO::ConfinedFolder::Descriptor opened;
    if (Vx::IO::ConfinedFolder::openFileAnywhere(file, opened) != 0) return false;
    return Vx::IO::ConfinedFolder::readAll(opened.get(), text, 1 << 20) == 0;
}

// A file's bytes without the line ends git drops at their end; false when it cannot be read.
bool trimmedBytes(const std::string& file, std::string& text) {
    if (!fileBytes(file, text)) return false;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return true;
}

// A path a file names, read against the folder when it is relative.
std::string against(const std::string& folder, const std::string& named) {
    return !named.empty() && named.front() == '/' ? named : folder + "/" + named;
}

using WayOut = GitHelper::WayOut;
using FolderEntry = Vx::IO::FolderEntry;

// How far a look through a git folder goes: far beyond any git folder's own (about three
// hundred folders, refs a few levels deep), so a look that stops is a made-up tree.
constexpr int deepestFolder = 48;
constexpr size_t mostFolders = 4096;
// git itself follows alternates of alternates five deep.
constexpr int deepestAlternate = 5;

// Where a link leads: the real path of what it names in the end; for one that names nothing yet,
// where a file that git writes through it would be made. "" when neither can be told.
std::string whereLinkLeads(const std::string& link) {
    std::string real = realPathOf(link);
    if (!real.empty()) return real;
    Ref<String> target = Vx::IO::File(utf8(link)).readLink();
    if (String::isNullOrEmpty(target)) return {};
    std::string named = against(link.substr(0, link.rfind('/')), target->toStdString());
    size_t slash = named.rfind('/');
    std::string name = named.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return {};
    std::string folder = realPathOf(slash == 0 ? "/" : named.substr(0, slash));
    if (folder.empty()) return {};
    std::string at = (folder == "/" ? "" : folder) + "/" + name;
    // A link that names another link that names nothing: not followed further.
    return Vx::IO::File(utf8(at)).isSymbolicLink() ? std::string() : at;
}

// The look for ways out of one folder (`within`) through git folders that lie in it.
class WayFinder {
public:
    // What a folder looked through is to git.
    enum class Role {
        GitFolder,     // a git or common folder: its hooks are never opened
        ObjectFolder,  // objects: each loose object is read by its name alone
        Modules,       // a git folder's modules: the submodules' git folders, by name
        Other,
    };

    explicit WayFinder(const std::string& within) : within(within) {}

    // Looks through the real folder and everything below it, and then through the folders inside
    // that links there lead to.
    void lookThrough(const std::string& root, Role role) {
        lookThroughOne(root, role);
        while (!linkedFolders.empty()) {
            auto [next, nextRole] = linkedFolders.back();
            linkedFolders.pop_back();
            lookThroughOne(next, nextRole);
        }
    }

    // The object folders that the alternates of this object folder name, and theirs in turn.
    void readAlternates(const std::string& objects, int depth) {
        if (objects.empty()) return;
        std::string file = objects + "/info/alternates", text;
        if (!fileBytes(file, text)) {
            // One that is there but no file to read (a named pipe would keep git waiting) names
            // what cannot be told.
            Vx::IO::File::Kind kind = Vx::IO::File(utf8(file)).getKind();
            if (kind != Vx::IO::File::Kind::Missing && kind != Vx::IO::File::Kind::Directory)
                ways.insert({WayOut::Kind::Alternate, file, ""});
            return;
        }
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            start = end == std::string::npos ? text.size() : end + 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty() || line.front() == '#') continue;
            // A quoted name ends its quotes; one with escapes in it is not told apart here.
            if (line.front() == '"') {
                if (line.size() < 2 || line.back() != '"' || line.find('\\') != std::string::npos) {
                    ways.insert({WayOut::Kind::Alternate, file, ""});
                    continue;
                }
                line = line.substr(1, line.size() - 2);
            }
            std::string named = against(objects, line);
            std::string real = realPathOf(named);
            // git leaves out a folder that is not there; one made later is looked at then.
            if (real.empty()) {
                if (!Vx::IO::File::isWithin(std::filesystem::path(named).lexically_normal().string(), within))
                    ways.insert({WayOut::Kind::Alternate, file, named});
                continue;
            }
            if (!Vx::IO::File::isWithin(real, within)) {
                ways.insert({WayOut::Kind::Alternate, file, real});
                continue;
            }
            lookThrough(real, Role::ObjectFolder);
            if (depth < deepestAlternate) readAlternates(real, depth + 1);
        }
    }

    std::vector<WayOut> found() const { return {ways.begin(), ways.end()}; }

private:
    static bool isLooseObjectFolder(std::string_view name) {
        return name.size() == 2 && std::isxdigit(static_cast<unsigned char>(name[0])) &&
               std::isxdigit(static_cast<unsigned char>(name[1]));
    }

    // One folder and everything below it, unless a look covered it already.
    void lookThroughOne(const std::string& root, Role role) {
        auto inAny = [&root](const std::vector<std::string>& folders) {
            for (const std::string& folder : folders)
                if (Vx::IO::File::isWithin(root, folder)) return true;
            return false;
        };
        if (full || (inAny(looked) && !inAny(passedBy))) return;
        looked.push_back(root);
        struct Pending {
            std::string folder;
            int depth;
            Role role;
        };
        std::vector<Pending> pending{{root, 0, role}};
        while (!pending.empty()) {
            Pending at = std::move(pending.back());
            pending.pop_back();
            if (at.depth > deepestFolder) {
                ways.insert({WayOut::Kind::Unlooked, at.folder, ""});
                continue;
            }
            // So many folders: the first one left is told, and the look ends.
            if (++folders > mostFolders) {
                ways.insert({WayOut::Kind::Unlooked, at.folder, ""});
                full = true;
                return;
            }
            Ref<Vx::Lang::Array<Ref<FolderEntry>>> entries;
            try {
                entries = Vx::IO::File(utf8(at.folder)).listEntries();
            } catch (Vx::Raised<Vx::Lang::Exception>&) {
                // A folder that cannot be listed cannot be used by git either.
                continue;
            }
            // A submodule's git folder (its name may hold slashes) is one once it holds these.
            if (at.role == Role::Modules) {
                int marks = 0;
                for (uint32_t i = 0; i < entries->length(); i++) {
                    std::string_view name = entries->get(i)->name->view();
                    marks += name == "HEAD" || name == "objects" || name == "refs";
                }
                if (marks == 3) at.role = Role::GitFolder;
            }
            for (uint32_t i = 0; i < entries->length(); i++) {
                const Ref<FolderEntry>& entry = entries->get(i);
                FolderEntry::Type type = entry->type;
                // Most entries are the files of refs and logs: nothing more to ask.
                if (type == FolderEntry::Type::RegularFile) continue;
                std::string path = entry->path->toStdString();
                std::string_view name = entry->name->view();
                bool top = at.role == Role::GitFolder;
                // core.hooksPath is always /dev/null: the IDE's git never opens the hooks
                // folder itself (nor where it leads), only a link elsewhere that leads into it.
                if (top && name == "hooks") {
                    passedBy.push_back(path);
                    continue;
                }
                if (type == FolderEntry::Type::Unknown) {
                    Vx::IO::File file(entry->path);
                    if (file.isSymbolicLink())
                        type = FolderEntry::Type::Link;
                    else if (file.getKind() == Vx::IO::File::Kind::Directory)
                        type = FolderEntry::Type::Directory;
                }
                Role inner = top && name == "objects"   ? Role::ObjectFolder
                             : top && name == "modules" ? Role::Modules
                             : at.role == Role::Modules ? Role::Modules
                                                        : Role::Other;
                if (type == FolderEntry::Type::Link) {
                    follow(path, inner);
                    continue;
                }
                if (type != FolderEntry::Type::Directory) continue;
                // git writes a loose object only by a new name and reads one only by its hash,
                // so what those folders hold leads nowhere (a link in place of one does).
                if (at.role == Role::ObjectFolder && isLooseObjectFolder(name)) {
                    passedBy.push_back(path);
                    continue;
                }
                pending.push_back({path, at.depth + 1, inner});
            }
        }
    }

    void follow(const std::string& link, Role role) {
        std::string to = whereLinkLeads(link);
        if (to.empty() || !Vx::IO::File::isWithin(to, within)) {
            ways.insert({WayOut::Kind::Link, link, to});
            return;
        }
        // A link to a folder inside is as the folder's own: what git reaches through it counts.
        if (Vx::IO::File(utf8(to)).getKind() == Vx::IO::File::Kind::Directory)
            linkedFolders.push_back({to, role});
    }

    const std::string& within;
    std::set<WayOut> ways;
    // Folders looked through, and folders in them passed by: what a link into one of those
    // leads to is looked through.
    std::vector<std::string> looked, passedBy;
    std::vector<std::pair<std::string, Role>> linkedFolders;
    size_t folders = 0;
    bool full = false;
};

}  // namespace

GitHelper::Place GitHelper::placeOf(const StringRef& repoDir, const std::string& within) {
    Place place;
    if (String::isNullOrEmpty(repoDir)) return place;
    std::string folder = repoDir->toStdString();
    place.workTree = realPathOf(folder);
    std::string dotGit = folder + (sepFor(repoDir)->isEmpty() ? "" : "/") + ".git";
    Vx::IO::File entry(utf8(dotGit));
    bool exists = entry.exists(), isFolder = false;
    try {
        isFolder = exists && entry.isDirectory();
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        // Gone between the two questions.
        exists = false;
    }
    if (isFolder) {
        place.gitDir = realPathOf(dotGit);
    } else if (exists) {
        // A `.git` file: "gitdir: " and the folder, relative to the one that holds the file.
        std::string text;
        constexpr std::string_view prefix = "gitdir: ";
        if (trimmedBytes(dotGit, text) && text.compare(0, prefix.size(), prefix) == 0 && text.size() > prefix.size())
            place.gitDir = realPathOf(against(folder, text.substr(prefix.size())));
    }
    if (place.gitDir.empty()) return place;
    std::string commonDir = place.gitDir + "/commondir";
    if (!Vx::IO::File(utf8(commonDir)).exists()) {
        place.commonDir = place.gitDir;
    } else {
        std::string named;
        if (trimmedBytes(commonDir, named) && !named.empty())
            place.commonDir = realPathOf(against(place.gitDir, named));
    }
    if (within.empty()) return place;
    // A git folder outside is a way out already; what lies in it is not the workspace's.
    WayFinder finder(within);
    // The common folder first: a worktree's git folder lies in it.
    for (const std::string* folder : {&place.commonDir, &place.gitDir})
        if (Vx::IO::File::isWithin(*folder, within)) finder.lookThrough(*folder, WayFinder::Role::GitFolder);
    std::string objects = realPathOf(place.commonDir + "/objects");
    if (Vx::IO::File::isWithin(place.commonDir, within) && Vx::IO::File::isWithin(objects, within)) finder.readAlternates(objects, 0);
    place.ways = finder.found();
    return place;
}

StringRef GitHelper::parentDir(const StringRef& path) {
    if (String::isNullOrEmpty(path)) return nullptr;
    std::string_view p = path->view();
    if (p.back() == '/' && !(p.size() >= 2 && p[p.size() - 2] == ':')) p.remove_suffix(1);
    if (p.empty() || p.back() == ':') return nullptr;
    size_t slash = p.rfind('/');
    size_t colon = p.rfind(':');
    size_t cut = std::string_view::npos;
    if (slash != std::string_view::npos) cut = slash;
    if (colon != std::string_view::npos && (cut == std::string_view::npos || colon > cut)) cut = colon;
    if (cut == std::string_view::npos) return nullptr;
    if (p[cut] == ':') return utf8(p.substr(0, cut + 1));
    return utf8(p.substr(0, cut));
}

StringRef GitHelper::findRepoRoot(const StringRef& path) {
    VX_FRAME();
    if (String::isNullOrEmpty(path)) return nullptr;
    StringRef current = path;
    Vx::IO::File start(path);
    if (start.exists() && !start.isDirectory()) {
        current = parentDir(path);
        if (!current) return nullptr;
    }
    for (int32_t i = 0; i < 64; i++) {
        if (current->isEmpty()) return nullptr;
        if (dirHasGit(current)) return current;
        StringRef parent = parentDir(current);
        if (!parent || parent->equals(current.get())) return nullptr;
        current = parent;
    }
    return nullptr;
}

int32_t GitHelper::depthUnder(const StringRef& root, const StringRef& dir) {
    if (!root || !dir) return 9999;
    // Folders beneath the root by their components: a sibling that shares the root's text
    // (/work/app and /work/apple) is outside it.
    std::string_view rest;
    if (!Vx::IO::File::isWithin(dir->view(), root->view(), &rest)) return 9999;
    int32_t depth = 0;
    for (size_t at = 0; at < rest.size();) {
        size_t end = rest.find('/', at);
        if (end == std::string_view::npos) end = rest.size();
        if (end > at) depth++;
        at = end + 1;
    }
    return depth;
}

Ref<GitHelper::StringList> GitHelper::findReposUnder(const StringRef& dir) {
    VX_FRAME();
    auto list = make<StringList>();
    if (!String::isNullOrEmpty(dir)) scanRepos(dir, 0, *list);
    return list;
}

void GitHelper::scanRepos(const StringRef& dir, int32_t depth, StringList& list) {
    VX_FRAME();
    Ref<Vx::Lang::Array<StringRef>> names;
    try {
        names = Vx::IO::File(dir).listDirectoryNames();
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return;
    }
    if (!names) return;
    for (const StringRef& name : *names) {
        if (name->equals(VX_STR(".git").get())) {
            list.add(dir);
            return;
        }
    }
    if (depth >= maxScanDepth) return;
    for (const StringRef& name : *names) {
        if (name->isEmpty() || name->startsWith(VX_STR("."))) continue;
        scanRepos(String::concat({dir.get(), sepFor(dir).get(), name.get()}), depth + 1, list);
    }
}

}  // namespace RiDir
