// The command tools: run_command and the three that keep the allowed-command list.
//
// A command line never reaches a shell. The eight shell metacharacters stay refused, the first
// word must be on the allow-list (unless the settings allow every command) and the line is
// split into an argument vector the way a shell splits words, so the program that runs is the
// one the list allowed. The program runs in the working folder with its standard error merged
// into its output, in a process group of its own that is stopped at the time limit, when its
// output passes the cap, or when the run is cancelled.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "foundation/lang/StringBuilder.h"
#include "foundation/io/ConfinedFolder.h"
#include "foundation/io/File.h"
#include "foundation/process/Confinement.h"
#include "foundation/process/Environment.h"
#include "foundation/process/ProgramRun.h"
#include "foundation/process/WriteSandbox.h"
#include "ide/agent/AgentConfinement.h"
#include "ide/agent/IdeToolExecutor.h"
#include "ide/agent/RepositoryKeeper.h"
#include "ide/ai/AiAgentsConfig.h"
#include "ide/cli/CommandPath.h"
#include "ide/git/RepositoryTurns.h"
#include "ide/program/Program.h"

namespace RiDir {

using Vx::Ref;
using Vx::Json::JsonObject;
using Vx::Lang::String;
using StringRef = IdeToolExecutor::StringRef;

namespace {

StringRef s(std::string_view text) { return String::fromUtf8(text); }

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// The string under key, or "" when it is absent or of another kind.
StringRef stringOrEmpty(const Ref<JsonObject>& args, const char* key) {
    StringRef k = s(key);
    if (!args->has(k) || !args->getValue(k)->isString()) return String::empty();
    return args->getString(k);
}

Ref<AllowedCommand> findCommand(const Ref<AiAgentsConfig>& config, const StringRef& command) {
    for (const Ref<AllowedCommand>& entry : *config->allowedCommands)
        if (entry && entry->command && entry->command->equals(command.get())) return entry;
    return nullptr;
}

// Once a run, where the kernel cannot hold everything back that a command should not reach, the
// first command's answer says so, naming what stays reachable.
StringRef sandboxNote() {
    static std::atomic<bool> said{false};
    const Vx::Lang::WriteSandbox::Strength strength = Vx::Lang::WriteSandbox::strength();
    const bool scoped = Vx::Lang::WriteSandbox::scopesOffered();
    if ((strength == Vx::Lang::WriteSandbox::Strength::Full && scoped && Vx::Lang::WriteSandbox::socketPathsHeld()) ||
        said.exchange(true))
        return String::empty();
    StringRef note = String::empty();
    if (strength == Vx::Lang::WriteSandbox::Strength::Partial)
        note = VX_STR("(note: this system's Landlock is older than ABI 3, so commands are only partly sandboxed: "
                      "they can still truncate files outside the workspace)\n");
    else if (strength == Vx::Lang::WriteSandbox::Strength::None)
        note = VX_STR("(note: this system has no Landlock, so commands are not sandboxed: they can write outside "
                      "the workspace)\n");
    if (!scoped)
        note = note + VX_STR("(note: this system's Landlock has no scopes (they came with ABI 6), so commands can still "
                             "connect to the abstract sockets of the desktop session, such as an X display's or a "
                             "session bus's)\n");
    if (!Vx::Lang::WriteSandbox::socketPathsHeld())
        note = note + VX_STR("(note: this system's Landlock cannot hold back the sockets reached by their paths (that "
                             "came with ABI 9), so commands get a private /tmp and the known sockets of tmux, screen "
                             "and the container engines are hidden, but a server's socket elsewhere stays reachable)\n");
    return note + VX_STR("(note: commands run in namespaces of their own, in which the IDE's own files and the "
                         "workspace's .dovra/ are read-only, and the IDE's config/, the user's keys, the session's "
                         "sockets and every process outside the command are out of sight; what a command changes of "
                         "the settings and hooks of the workspace's repositories is put back when it ends)\n");
}

// The variables that name where programs keep their caches: each names a folder in the
// command's temporary folder, the one place outside the workspace a command may write, which
// goes with the command (the user's own caches stay the user's, and stay as they are).
constexpr std::pair<const char*, const char*> commandCaches[] = {
    {"XDG_CACHE_HOME", "cache"},          {"npm_config_cache", "cache/npm"},      {"YARN_CACHE_FOLDER", "cache/yarn"},
    {"PIP_CACHE_DIR", "cache/pip"},       {"GOCACHE", "cache/go-build"},          {"COMPOSER_CACHE_DIR", "cache/composer"},
    {"BUN_INSTALL_CACHE_DIR", "cache/bun"}, {"DENO_DIR", "cache/deno"},
};

// Where commands may write, said in the first answer.
std::string writablePlaces() {
    std::string names;
    for (const auto& [name, folder] : commandCaches) names += std::string(names.empty() ? "" : ", ") + name;
    return "commands may write in the workspace and in a temporary folder of their own, which TMPDIR names (a new one "
           "for each command, removed when it ends) and which holds the caches programs keep (" + names +
           " name folders in it); elsewhere, the user's home folder and its caches included, they can change "
           "nothing";
}

// What an agent's command is kept from, after the cause of a refusal.
constexpr const char* keptFromCommands =
    " (agent commands run only in namespaces of their own, which keep them from the IDE's own files and secrets, the "
    "user's settings and credentials, the workspace's .dovra/ and its repositories' settings and hooks)";

StringRef missingCommand() { return IdeToolExecutor::errorJson(VX_STR("missing required 'command' argument"), "bad_args"); }

}  // namespace

bool IdeToolExecutor::hasShellMeta(const StringRef& text) {
    if (!text) return false;
    for (char c : text->view())
        if (c == ';' || c == '|' || c == '&' || c == '>' || c == '<' || c == '$' || c == '`' || c == '\n') return true;
    return false;
}

StringRef IdeToolExecutor::firstToken(const StringRef& text) {
    if (!text) return String::empty();
    int32_t space = text->indexOf(VX_STR(" "));
    return space < 0 ? text : text->substring(0, static_cast<uint32_t>(space));
}

Ref<Vx::Lang::Array<StringRef>> IdeToolExecutor::splitWords(const StringRef& line) {
    VX_FRAME();
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    std::string_view text = line ? line->view() : std::string_view();
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (quote == '\'') {
            if (c == '\'') quote = 0;
            else word += c;
        } else if (quote == '"') {
            if (c == '"') quote = 0;
            else if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) word += text[++i];
            else word += c;
        } else if (c == ' ' || c == '\t') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            inWord = true;
            if (c == '\'' || c == '"') quote = c;
            else if (c == '\\' && i + 1 < text.size()) word += text[++i];
            else word += c;
        }
    }
    if (quote) return nullptr;
    if (inWord) words.push_back(word);
    auto out = Vx::make<Vx::Lang::Array<StringRef>>(static_cast<uint32_t>(words.size()));
    for (size_t i = 0; i < words.size(); i++) out->data()[i] = s(words[i]);
    return out;
}

StringRef IdeToolExecutor::runRunCommand(const StringRef& args) {
    VX_FRAME();
    StringRef command;
    try {
        Ref<JsonObject> object = parseArgs(args);
        if (object->has(VX_STR("command"))) command = object->getString(VX_STR("command"));
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        return badArguments(*e.exception());
    }
    if (String::isNullOrEmpty(command)) return missingCommand();
    if (hasShellMeta(command)) return errorJson(VX_STR("command contains disallowed shell metacharacters"), "command_not_allowed");
    if (StringRef none = noWorkingFolder()) return none;
    StringRef first = firstToken(command);
    Ref<AiAgentsConfig> config = AiAgentsConfig::load();
    bool listed = findCommand(config, first) != nullptr;
    if (!listed && !config->allowAllCommands)
        return errorJson(String::concat({VX_STR("command '").get(), first.get(), VX_STR("' is not in the allow-list").get()}),
                         "command_not_allowed");
    Ref<Vx::Lang::Array<StringRef>> words = splitWords(command);
    if (!words) return errorJson(VX_STR("command has a quote that is never closed"), "bad_args");
    if (words->length() == 0) return missingCommand();
    // The allowed name must be the program itself, not a quoted or escaped form of another.
    if (listed && !config->allowAllCommands && !words->data()[0]->equals(first.get()))
        return errorJson(String::concat({VX_STR("command '").get(), first.get(), VX_STR("' is not in the allow-list").get()}),
                         "command_not_allowed");
    words->data()[0] = CommandPath::resolveCommand(words->data()[0]);
    // A command runs confined, or not at all: the namespaces keep the IDE's own files, its
    // secrets and the workspace's .dovra/ out of its reach, and the desktop session and every
    // process outside it out of sight; the repositories' settings and hooks are put back after it.
    const Vx::Lang::Confinement::Support support = Vx::Lang::Confinement::support();
    if (support != Vx::Lang::Confinement::Support::Ready)
        return errorJson(s("commands are not run: " + Vx::Lang::Confinement::describe(support) + keptFromCommands),
                         "command_not_allowed");
    StringRef realDir = realWorkingDir();
    if (!realDir) return errorJson(VX_STR("run failed: the working folder cannot be found: ") + workingDir, "io_error");
    AgentConfinement confinement{std::string(realDir->view())};
    std::string refusal;
    Vx::Lang::ConfinementPlan plan = confinement.commandPlan(refusal);
    if (!refusal.empty()) return errorJson(s(refusal), "command_not_allowed");
    // Writes are confined to the workspace and a private temporary folder of this run, which
    // TMPDIR names; reads stay open.
    std::string base = Vx::Lang::Environment::getOrDefault(VX_STR("TMPDIR"), VX_STR("/tmp"))->toStdString();
    std::string pattern = (base.empty() ? std::string("/tmp") : base) + "/dovra-agent-XXXXXX";
    std::vector<char> tempName(pattern.begin(), pattern.end());
    tempName.push_back('\0');
    if (!mkdtemp(tempName.data()))
        return errorJson(VX_STR("run failed: no private temporary folder could be made under ") + s(base), "io_error");
    const std::string temp = tempName.data();
    // Removed whatever the command left there, a folder it closed to its owner included; said
    // in the answer where it cannot be.
    struct RemoveWhenDone {
        std::string path;
        bool removed = false;
        std::string remove() {
            removed = true;
            Vx::IO::ConfinedFolder::Descriptor folder(::open(folderOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            const int error = folder ? Vx::IO::ConfinedFolder::removeAllAt(folder.get(), path.substr(path.rfind('/') + 1))
                                     : errno;
            return error == 0 ? std::string()
                              : "(note: the command's temporary folder '" + path + "' could not be removed: " +
                                    std::string(Vx::IO::ConfinedFolder::describe(error)->view()) + ")\n";
        }
        ~RemoveWhenDone() {
            if (!removed) remove();
        }
    } removeTemp{temp};
    // The IDE's own git stays out of the repositories the command can write until what it
    // changed of their settings and hooks is put back; the note of them is taken first.
    RepositoryTurns::Command turn({std::string(realDir->view()), temp},
                                  Vx::Lang::WriteSandbox::strength() != Vx::Lang::WriteSandbox::Strength::Full);
    if (!turn.refusal().empty()) return errorJson(s(turn.refusal()), "command_not_allowed");
    std::string notes;
    for (const std::string& note : RepositoryKeeper::putBackLeftBehind(&refusal)) notes += note;
    if (!refusal.empty()) return errorJson(s(refusal + (notes.empty() ? "" : "\n" + notes)), "command_not_allowed");
    RepositoryKeeper keeper{std::string(realDir->view())};
    keeper.leaveOut(plan);
    if (!keeper.keep(refusal)) return errorJson(s(refusal), "command_not_allowed");
    auto run = Vx::make<Vx::Lang::ProgramRun>(words);
    run->directory = workingDir;
    // In a private /tmp only the workspace's real path and the temporary folder stay.
    if (!plan.privateFolders.empty()) {
        plan.carried.push_back(temp);
        run->directory = realDir;
    }
    // The workspace whole, or where its top level is kept by the write sandbox, its entries.
    run->writableFolders = {temp};
    if (confinement.grantedEntries().empty()) run->writableFolders.push_back(std::string(workingDir->view()));
    run->writableEntries = confinement.grantedEntries();
    run->confinement = std::move(plan);
    run->setVariable("TMPDIR", temp.c_str());
    for (const auto& [name, folder] : commandCaches) run->setVariable(name, (temp + "/" + folder).c_str());
    // The IDE's keys stay with the IDE, and the desktop session with the user: the command sees
    // neither.
    run->environment = Vx::Lang::ChildEnvironment::Confined;
    run->mergeStandardError = true;
    run->timeoutMillis = commandTimeLimitMillis;
    run->maxOutputBytes = maxCommandOutputBytes;
    Ref<Modules::ChatGpt::ChatCancelToken> token = cancelToken;
    if (token) run->stopRequested = [token] { return token->isCancelled(); };
    try {
        run->run();
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        for (const std::string& note : keeper.putBack()) notes += note;
        return errorJson(VX_STR("run failed: ") + msgOf(*e.exception()) + s(notes.empty() ? "" : "\n" + notes), "io_error");
    }
    // Every process of the command has ended with it, so nothing changes again what is put
    // back here, nor in its temporary folder.
    for (const std::string& note : keeper.putBack()) notes += note;
    notes += removeTemp.remove();
    if (Vx::Lang::WriteSandbox::strength() == Vx::Lang::WriteSandbox::Strength::Full &&
        notesGiven_.insert("writable places").second)
        notes += "(note: " + writablePlaces() + ")\n";
    for (const std::string& folder : confinement.reachable())
        notes += "(note: the session's folder '" + folder + "' holds the workspace, so commands can reach its sockets)\n";
    if (!confinement.readOnlyWorkspace().empty() && notesGiven_.insert(confinement.readOnlyWorkspace()).second)
        notes += "(note: " + confinement.readOnlyWorkspace() + ")\n";
    StringRef output = sandboxNote() + s(notes) + run->outputText();
    auto withOutput = [&](std::string head) {
        return errorJson(String::concat({s(head).get(), output.get()}), "io_error");
    };
    if (run->stopped) return withOutput("the run was cancelled and the command stopped; its output so far:\n");
    if (run->timedOut)
        return withOutput("the command did not finish within " + std::to_string(commandTimeLimitMillis / 1000) +
                          " s and was stopped; its output so far:\n");
    if (run->outputCapped)
        return withOutput("the command's output passed " + std::to_string(maxCommandOutputBytes) +
                          " bytes, so it was stopped; the first " + std::to_string(maxCommandOutputBytes) + " bytes:\n");
    if (run->exitStatus != 0)
        return withOutput("the command exited with status " + std::to_string(run->exitStatus) + "; its output:\n");
    auto result = Vx::make<JsonObject>();
    result->putString(VX_STR("command"), command);
    result->putString(VX_STR("output"), output);
    result->putInt(VX_STR("exitStatus"), run->exitStatus);
    return successJson(result);
}

StringRef IdeToolExecutor::runAddCommand(const StringRef& args) {
    VX_FRAME();
    StringRef command, description, reason;
    try {
        Ref<JsonObject> object = parseArgs(args);
        command = stringOrEmpty(object, "command");
        description = stringOrEmpty(object, "description");
        reason = stringOrEmpty(object, "reason");
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        return badArguments(*e.exception());
    }
    command = command->trim();
    if (command->isEmpty()) return missingCommand();
    if (hasShellMeta(command) || !firstToken(command)->equals(command.get()))
        return errorJson(VX_STR("'command' must be a single executable name with no arguments"), "bad_args");
    if (findCommand(AiAgentsConfig::load(), command)) {
        auto result = Vx::make<JsonObject>();
        result->putString(VX_STR("command"), command);
        result->putBool(VX_STR("added"), false);
        return successJson(result);
    }
    Vx::Lang::StringBuilder message;
    message.add("The AI agent is asking to run the command:\n\n    ").add(command);
    if (!description->isEmpty()) message.add("\n\n").add(description);
    if (!reason->isEmpty()) message.add("\n\nReason given: ").add(reason);
    message.add("\n\nAllowing adds it to the allow-list in Settings -> AI Agent, where you can remove it later.");
    if (!Program::askPermissionBlocking(VX_STR("Allow command?"), message.toString(), permissionTimeoutMillis,
                                        cancelToken))
        return errorJson(String::concat({VX_STR("the user did not allow '").get(), command.get(), VX_STR("'").get()}),
                         "permission_denied");
    try {
        // Under the configuration's lock from the load to the save, so that the Settings window
        // or a dialog saving meanwhile cannot lose this entry, nor this save theirs.
        AiAgentsConfig::update([&](AiAgentsConfig& config) {
            config.allowedCommands->add(Vx::make<AllowedCommand>(command, description));
            return true;
        });
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        return errorJson(VX_STR("could not save the allow-list: ") + msgOf(*e.exception()), "io_error");
    }
    auto result = Vx::make<JsonObject>();
    result->putString(VX_STR("command"), command);
    result->putBool(VX_STR("added"), true);
    return successJson(result);
}

StringRef IdeToolExecutor::runEditCommand(const StringRef& args) {
    VX_FRAME();
    StringRef command, description;
    try {
        Ref<JsonObject> object = parseArgs(args);
        command = stringOrEmpty(object, "command")->trim();
        description = stringOrEmpty(object, "description")->trim();
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        return badArguments(*e.exception());
    }
    if (command->isEmpty() || description->isEmpty())
        return errorJson(VX_STR("'command' and 'description' are both required"), "bad_args");
    bool found = false;
    try {
        AiAgentsConfig::update([&](AiAgentsConfig& config) {
            Ref<AllowedCommand> entry = findCommand(Ref<AiAgentsConfig>(&config), command);
            if (!entry) return false;
            found = true;
            entry->description = description;
            return true;
        });
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        return errorJson(VX_STR("could not save the command list: ") + msgOf(*e.exception()), "io_error");
    }
    if (!found)
        return errorJson(String::concat({VX_STR("'").get(), command.get(), VX_STR("' is not in the command list").get()}),
                         "not_found");
    auto result = Vx::make<JsonObject>();
    result->putString(VX_STR("command"), command);
    result->putString(VX_STR("description"), description);
    return successJson(result);
}

StringRef IdeToolExecutor::runRemoveCommand(const StringRef& args) {
    VX_FRAME();
    StringRef command, reason;
    try {
        Ref<JsonObject> object = parseArgs(args);
        command = stringOrEmpty(object, "command")->trim();
        reason = stringOrEmpty(object, "reason");
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        return badArguments(*e.exception());
    }
    if (command->isEmpty()) return missingCommand();
    StringRef notListed =
        errorJson(String::concat({VX_STR("'").get(), command.get(), VX_STR("' is not in the command list").get()}), "not_found");
    if (!findCommand(AiAgentsConfig::load(), command)) return notListed;
    Vx::Lang::StringBuilder message;
    message.add("The AI agent wants to REMOVE this command from the command list:\n\n    ").add(command);
    if (!reason->isEmpty()) message.add("\n\nReason given: ").add(reason);
    if (!Program::askPermissionBlocking(VX_STR("Remove command?"), message.toString(), permissionTimeoutMillis,
                                        cancelToken))
        return errorJson(
            String::concat({VX_STR("the user did not allow removing '").get(), command.get(), VX_STR("'").get()}),
            "permission_denied");
    try {
        AiAgentsConfig::update([&](AiAgentsConfig& config) {
            if (Ref<AllowedCommand> entry = findCommand(Ref<AiAgentsConfig>(&config), command))
                config.allowedCommands->remove(entry);
            return true;
        });
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        return errorJson(VX_STR("could not save the command list: ") + msgOf(*e.exception()), "io_error");
    }
    auto result = Vx::make<JsonObject>();
    result->putString(VX_STR("command"), command);
    result->putBool(VX_STR("removed"), true);
    return successJson(result);
}

}  // namespace RiDir
