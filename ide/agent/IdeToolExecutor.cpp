// The executor's core: dispatch by tool name, the log lines, the result envelope, the argument
// reading and the path rules with the confinement to the working folder.
#include "ide/agent/IdeToolExecutor.h"

#include <cerrno>
#include <optional>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "foundation/io/AtomicFileWriter.h"
#include "foundation/io/File.h"
#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonParser.h"
#include "foundation/lang/IndexOutOfBoundsException.h"
#include "foundation/lang/LogLine.h"
#include "foundation/lang/StringBuilder.h"
#include "foundation/process/Environment.h"
#include "ide/ai/CredentialStore.h"
#include "foundation/util/TextParser.h"
#include "ide/aminet/ArcfindBridge.h"
#include "ide/program/Program.h"
#include "ide/extensions/ExtensionCatalog.h"
#include "ide/settings/Settings.h"
#include "toolkit/text/TextUnits.h"

namespace RiDir {

using Vx::Ref;
using Vx::Json::JsonArray;
using Vx::Json::JsonObject;
using Vx::Lang::String;
using StringRef = IdeToolExecutor::StringRef;

namespace {

StringRef s(std::string_view text) { return String::fromUtf8(text); }

// True when the text holds a NUL (the text a String shows stops at the first one).
bool holdsNul(const StringRef& text) { return text && text->view().size() != static_cast<size_t>(text->byteLength()); }

// Gives the text as it stands between the quotes of a JSON string. The holder serializes as
// {"v":"..."}: six characters before the value and two after it, hence substr(6, size - 8). For ab
// the whole is {"v":"ab"}, 10 characters, and 2 are taken from index 6. This relies on the
// serializer writing no spaces.
std::string jsonEscaped(const std::string& text) {
    auto holder = Vx::make<JsonObject>();
    holder->putString(VX_STR("v"), s(text));
    std::string all(holder->toJsonString()->view());
    return all.substr(6, all.size() - 8);
}

}  // namespace

// A null folder becomes the empty string, so the other methods test isEmpty() and never test
// workingDir for null. The extension list is this executor's own, filled once here, so an entry
// that joins the catalog later is not in it.
IdeToolExecutor::IdeToolExecutor(const StringRef& workingDir)
    : extensions(Vx::make<ExtensionList>()), workingDir(workingDir ? workingDir : String::empty()) {
    Ref<Modules::Extensions::ExtensionCatalog> catalog = Program::extensionCatalog;
    if (catalog && catalog->entries)
        for (const auto& ext : *catalog->entries) extensions->add(ext);
}

// Picks the tool by exact, case-sensitive name and returns its JSON envelope. A null call or a
// null name runs as the empty name and ends in "unknown_tool" rather than in a crash.
StringRef IdeToolExecutor::execute(const Ref<Modules::ChatGpt::ToolCall>& call) {
    VX_FRAME();
    StringRef name = call && call->name ? call->name : String::empty();
    StringRef args = call ? call->argumentsJson : nullptr;
    // The order matters: the arguments are reduced first, then redacted, and cut last. Cutting at
    // 200 before redacting could leave the front half of a key, which no longer matches the whole
    // value.
    Vx::Lang::LogLine::print(String::concat({VX_STR("[agent.tool] -> ").get(), name.get(), VX_STR(" args=").get(),
                                             truncate(redactSecrets(argumentsForLog(name, args)), 200).get()}));
    // The view borrows the bytes of name, which stays alive to the end of the method.
    std::string_view n = name->view();
    StringRef result;
    // In this chain the platform test on the "aminet_" prefix has to stay ahead of the branches
    // for the single aminet tools, or they would be reached on every platform.
    if (n == "list") result = runList(args);
    else if (n == "type") result = runType(args);
    else if (n == "write") result = runWrite(args);
    else if (n == "edit") result = runEdit(args);
    else if (n == "get_skills") result = runGetSkills();
    else if (n == "get_skill") result = runGetSkill(args);
    else if (n == "add_skill") result = runAddSkill(args);
    else if (n == "download_url") result = runDownloadUrl(args);
    else if (n == "web_request") result = runWebRequest(args);
    else if (n == "new_session") result = runNewSession(args);
    else if (n == "add_command") result = runAddCommand(args);
    else if (n == "edit_command") result = runEditCommand(args);
    else if (n == "remove_command") result = runRemoveCommand(args);
    // The Aminet tools are offered only on the Amiga family; elsewhere no call reaches arcfind.
    else if (n.substr(0, 7) == "aminet_" && !ArcfindBridge::isAmigaFamily(Program::platformName()))
        result = errorJson(VX_STR("unknown tool: ") + name, "unknown_tool");
    else if (n == "aminet_search") result = runAminetSearch(args);
    else if (n == "refresh_file_tree") result = runRefreshFileTree();
    else if (n == "aminet_recent") result = runAminetRecent();
    else if (n == "aminet_download") result = runAminetDownload(args);
    else if (n == "ostrel_help") result = runOstrelHelp(args);
    else if (n == "run_command") result = runRunCommand(args);
    else result = errorJson(VX_STR("unknown tool: ") + name, "unknown_tool");
    // What a tool answers goes to the service, the log and the transcript: no key goes with it.
    result = redactSecrets(result);
    // The results of these two tools carry addresses as their arguments do, so they take the same
    // reduction. It applies to the log line only; the caller gets the redacted result in full.
    StringRef logged = n == "web_request" || n == "download_url" ? argumentsForLog(name, result) : result;
    Vx::Lang::LogLine::print(String::concat(
        {VX_STR("[agent.tool] <- ").get(), name.get(), VX_STR(" result=").get(), truncate(logged, 200).get()}));
    return result;
}

// Replaces each known secret in the text by a marker. The values are gathered anew at each call
// from the environment and from the keys the credential store has seen. Null and empty text come
// back as they are.
StringRef IdeToolExecutor::redactSecrets(const StringRef& text) {
    VX_FRAME();
    if (String::isNullOrEmpty(text)) return text;
    std::vector<std::string> secrets = Vx::Lang::Environment::secretValues();
    for (std::string& key : CredentialStore::keysSeen()) secrets.push_back(std::move(key));
    std::string out(text->view());
    bool changed = false;
    for (const std::string& secret : secrets) {
        // A value of a few characters ("1", "yes") is no secret worth hiding and would blot out
        // ordinary text.
        if (secret.size() < 6) continue;
        // The value as it stands, and as a JSON string holds it.
        std::string escaped(jsonEscaped(secret));
        // Tool results are JSON text, where a key such as ab"cdef stands as ab\"cdef and the plain
        // form would not be found. With nothing to escape, both forms are equal.
        for (const std::string& form : {secret, escaped}) {
            // The marker "[redacted]" is 10 characters long, so the search goes on just behind it.
            // Searching from the same spot again would never end for a secret that is itself part
            // of the marker, such as "redacted".
            for (size_t at = out.find(form); at != std::string::npos; at = out.find(form, at + 10)) {
                out.replace(at, form.size(), "[redacted]");
                changed = true;
            }
        }
    }
    // Text without a secret is handed back as the same object, with no new string made.
    return changed ? s(out) : text;
}

// Serves both directions: execute passes the arguments and later the result of the two web tools.
// Other tools' text comes back unchanged.
StringRef IdeToolExecutor::argumentsForLog(const StringRef& name, const StringRef& args) {
    VX_FRAME();
    if (!args || !name || (name->view() != "web_request" && name->view() != "download_url")) return args;
    // Credentials travel in headers and query strings: the log keeps the header names and the
    // addresses up to their queries.
    Ref<JsonObject> object;
    try {
        object = parseArgs(args);
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        // The raw text is not logged in its place, since it may still hold a header value or a
        // query.
        return VX_STR("<unreadable arguments>");
    }
    // Works on the freshly parsed object, so the arguments the tool runs with keep their full
    // address. A key that is absent or holds something other than a string is left alone.
    auto cutQuery = [](const Ref<JsonObject>& o, const char* key) {
        StringRef k = s(key);
        if (!o->has(k) || !o->getValue(k)->isString()) return;
        StringRef url = o->getString(k);
        int32_t q = url->indexOf(VX_STR("?"));
        // The index of the "?" is also the length of what stands before it: "a.b/c?k=1" has it at
        // 5 and becomes "a.b/c?...".
        if (q >= 0) o->putString(k, url->substring(0, static_cast<uint32_t>(q)) + "?...");
    };
    cutQuery(object, "url");
    cutQuery(object, "finalUrl");
    // The object of names and values is replaced under the same key by an array of the names
    // alone, so {"Accept":"x"} is logged as ["Accept"].
    if (object->has(VX_STR("headers")) && object->getValue(VX_STR("headers"))->isObject()) {
        auto names = Vx::make<JsonArray>();
        for (auto& key : object->getObject(VX_STR("headers"))->keys()) names->addString(key);
        object->putArray(VX_STR("headers"), names);
    }
    // A success envelope holds its fields one level down, under "result", so the addresses are cut
    // there too. An error envelope has no such object and skips this.
    if (object->has(VX_STR("result")) && object->getValue(VX_STR("result"))->isObject()) {
        Ref<JsonObject> inner = object->getObject(VX_STR("result"));
        cutQuery(inner, "url");
        cutQuery(inner, "finalUrl");
    }
    return object->toJsonString();
}

// ---- the envelope ----

StringRef IdeToolExecutor::successJson(const Ref<JsonObject>& result) {
    VX_FRAME();
    // The shape is {"ok":true,"result":{...}}; argumentsForLog looks for the addresses of a result
    // by this nesting.
    auto envelope = Vx::make<JsonObject>();
    envelope->putBool(VX_STR("ok"), true);
    envelope->putObject(VX_STR("result"), result);
    return envelope->toJsonString();
}

// Same envelope as successJson, but "result" is a string. Null text gives "", so the key is there
// in either case.
StringRef IdeToolExecutor::successText(const StringRef& text) {
    VX_FRAME();
    auto envelope = Vx::make<JsonObject>();
    envelope->putBool(VX_STR("ok"), true);
    envelope->putString(VX_STR("result"), text ? text : String::empty());
    return envelope->toJsonString();
}

// The shape is {"ok":false,"error":message,"code":code}. The message is prose for the model and
// may be null, which gives ""; the code is the fixed word to branch on and must not be null.
StringRef IdeToolExecutor::errorJson(const StringRef& message, const char* code) {
    VX_FRAME();
    auto envelope = Vx::make<JsonObject>();
    envelope->putBool(VX_STR("ok"), false);
    envelope->putString(VX_STR("error"), message ? message : String::empty());
    envelope->putString(VX_STR("code"), s(code));
    return envelope->toJsonString();
}

// Turns an exception raised while reading the arguments into a "bad_args" answer. The cast on the
// pointer gives null for other exception types, which then show their own message.
StringRef IdeToolExecutor::badArguments(const Vx::Lang::Exception& e) {
    // The reader reports a text that stops inside a value as an index past its end; the model
    // that wrote the arguments needs to hear that they were cut short.
    StringRef reason = dynamic_cast<const Vx::Lang::IndexOutOfBoundsException*>(&e)
                           ? VX_STR("the arguments JSON ends early")
                           : msgOf(e);
    return errorJson(VX_STR("invalid arguments JSON: ") + reason, "bad_args");
}

StringRef IdeToolExecutor::msgOf(const Vx::Lang::Exception& e) {
    const StringRef& message = e.getMessage();
    return message ? message : VX_STR("<no message>");
}

// The limit holds for the head only; the suffix comes on top. A text of length 250 cut at 200 ends
// in "...(+50)". Null is shown as "<null>", which keeps it apart from an empty text in the log.
StringRef IdeToolExecutor::truncate(const StringRef& text, int32_t max) {
    VX_FRAME();
    if (!text) return VX_STR("<null>");
    if (text->length() <= max) return text;
    StringRef head = Vx::Uix::TextUnits::prefix(*text, max);
    // The count uses the head's real length and not max, so it stays right when the prefix comes
    // out shorter than asked for.
    return String::concat({head.get(), VX_STR("...(+").get(), s(std::to_string(text->length() - head->length())).get(),
                           VX_STR(")").get()});
}

// Null arguments are parsed as empty text. Nothing is caught here: a parse error goes to the
// caller, which has to turn it into an answer.
Ref<JsonObject> IdeToolExecutor::parseArgs(const StringRef& args) {
    VX_FRAME();
    Vx::Json::JsonParser parser(Vx::make<Vx::Util::Parsers::Text::TextParser>(args ? args : String::empty()));
    return parser.parse()->asObject();
}

StringRef IdeToolExecutor::noWorkingFolder() const {
    // Null means "go on" and a string is the ready error envelope. checkSandbox and checkWritable
    // keep the same convention.
    if (!workingDir->isEmpty()) return nullptr;
    return errorJson(VX_STR("no workspace folder is open, so there is no working directory; ask the user to open "
                            "the project folder as the workspace first"),
                     "outside_working_dir");
}

// ---- paths ----

bool IdeToolExecutor::isAbsolute(const StringRef& path) {
    if (String::isNullOrEmpty(path)) return false;
    return Vx::IO::File::isAbsolutePath(path->view());
}

// Joins text only; links and ".." are not resolved here. With no working folder, "a" would become
// "/a", so the result is usable only after noWorkingFolder or checkSandbox has let it pass.
StringRef IdeToolExecutor::resolvePath(const StringRef& path) const {
    if (isAbsolute(path)) return path;
    return join(workingDir, path ? path : String::empty());
}

// No "/" is put behind a volume name or an existing "/": "Work:" and "a" give "Work:a", while
// "Work:src" and "a" give "Work:src/a". The folder must not be null.
StringRef IdeToolExecutor::join(const StringRef& folder, const StringRef& name) {
    if (folder->endsWith(VX_STR("/")) || folder->endsWith(VX_STR(":"))) return folder + name;
    return String::concat({folder.get(), VX_STR("/").get(), name.get()});
}

// Only "/" separates here, so "src/a.c" gives "a.c" but "Work:a.c" comes back whole. A path that
// ends in "/" gives "".
StringRef IdeToolExecutor::baseName(const StringRef& path) {
    if (!path) return String::empty();
    int32_t slash = path->lastIndexOf(VX_STR("/"));
    return slash < 0 ? path : path->substringToEnd(static_cast<uint32_t>(slash + 1));
}

// The result is again a path that join accepts: "Work:src/a" gives "Work:src", "Work:src" gives
// "Work:", "/a" gives "/". A bare name has no parent and gives "".
StringRef IdeToolExecutor::parentOf(const StringRef& path) {
    if (String::isNullOrEmpty(path)) return String::empty();
    int32_t slash = path->lastIndexOf(VX_STR("/"));
    // A ":" names a volume only when no "/" comes before it.
    int32_t colon = path->indexOf(VX_STR(":"));
    int32_t firstSlash = path->indexOf(VX_STR("/"));
    // In "a/b:c" the slash comes first, so the colon is part of a file name and must not be taken
    // for the split; the parent is "a".
    if (firstSlash >= 0 && firstSlash < colon) colon = -1;
    int32_t last = slash > colon ? slash : colon;
    if (last < 0) return String::empty();
    // The colon stays in the result, because "Work:" is the volume's root and "Work" would be an
    // ordinary name.
    if (last == colon) return path->substring(0, static_cast<uint32_t>(colon + 1));
    if (slash == 0) return VX_STR("/");
    return path->substring(0, static_cast<uint32_t>(slash));
}

// Gives the path with links resolved even when its last parts do not exist yet. Null means the
// location cannot be told: an empty path, a NUL, an error other than a missing entry, or a link
// that leads nowhere.
StringRef IdeToolExecutor::realLocation(const StringRef& path) {
    VX_FRAME();
    if (String::isNullOrEmpty(path) || holdsNul(path)) return nullptr;
    std::string p(path->view());
    // The longest prefix that exists (as an entry, links not followed) is resolved by the
    // system; what follows it does not exist yet and is kept as written.
    size_t cut = p.size();
    std::string prefix;
    struct stat st {};
    while (true) {
        prefix = cut == 0 ? std::string(p[0] == '/' ? "/" : ".") : p.substr(0, cut);
        // lstat also counts a dangling link as existing. The loop then stops at the link and
        // realpath fails on it, instead of the link's name being kept as if it were a free one.
        if (lstat(prefix.c_str(), &st) == 0) break;
        // A refusal such as missing permission says nothing about what exists, so it ends the
        // search. At cut 0 there is no shorter prefix left, and returning here also keeps cut - 1
        // below from wrapping round.
        if ((errno != ENOENT && errno != ENOTDIR) || cut == 0) return nullptr;
        // Starting one before the cut steps over the slash found last time, so each pass gets
        // shorter. With only "/a" existing, "/a/b/c" is tried at lengths 6, 4 and 2, and "/b/c" is
        // left as the rest.
        size_t slash = p.rfind('/', cut - 1);
        cut = slash == std::string::npos ? 0 : slash;
    }
    char* resolved = realpath(prefix.c_str(), nullptr);
    if (!resolved) return nullptr;
    std::string real(resolved);
    std::free(resolved);
    std::string rest = cut < p.size() ? p.substr(cut) : std::string();
    // A relative path of which nothing exists was resolved from ".", so its rest has no slash in
    // front and needs one.
    if (!rest.empty() && rest[0] != '/') rest = "/" + rest;
    // When the existing part is the root, real already ends in "/", and keeping the rest's slash
    // would give "//b".
    if (!rest.empty() && !real.empty() && real.back() == '/') rest.erase(0, 1);
    return s(real + rest);
}

// Resolved at each call and not kept, so it follows a folder that was moved or linked anew. Null
// when no folder is open or it no longer exists.
StringRef IdeToolExecutor::realWorkingDir() const {
    if (workingDir->isEmpty()) return nullptr;
    char* resolved = realpath(workingDir->cString(), nullptr);
    if (!resolved) return nullptr;
    StringRef real = s(resolved);
    std::free(resolved);
    return real;
}

// Null lets the path pass; otherwise the string is the error to return. raw is what the model
// wrote and may be null; resolved is the outcome of resolvePath and must not be. The checks on the
// text come first, then those that touch the file system.
StringRef IdeToolExecutor::checkSandbox(const StringRef& resolved, const StringRef& raw) const {
    VX_FRAME();
    if (StringRef none = noWorkingFolder()) return none;
    StringRef given = raw ? raw : String::empty();
    StringRef restricted = String::concat(
        {VX_STR("Access is restricted to '").get(), workingDir.get(), VX_STR("' and its subtree.").get()});
    if (holdsNul(given) || holdsNul(resolved))
        return errorJson(String::concat({VX_STR("path '").get(), given.get(),
                                         VX_STR("' holds a NUL character, which no file name can. ").get(),
                                         restricted.get()}),
                         "outside_working_dir");
    // Judged on the text as given, on every platform, so even an absolute path that points into
    // the working folder is refused when it starts with "/".
    if (given->startsWith(VX_STR("/")))
        return errorJson(String::concat({VX_STR("path '").get(), given.get(),
                                         VX_STR("' starts with '/' which on AmigaOS walks above the working dir. ").get(),
                                         restricted.get()}),
                         "outside_working_dir");
    // Matched anywhere in the text and not per path part, so a name such as "v1..2.txt" is refused
    // as well.
    if (given->indexOf(VX_STR("..")) >= 0)
        return errorJson(String::concat({VX_STR("path '").get(), given.get(),
                                         VX_STR("' contains '..' which is not allowed. ").get(), restricted.get()}),
                         "outside_working_dir");
    if (ArcfindBridge::isAmigaFamily(Program::platformName()) && given->indexOf(VX_STR("//")) >= 0)
        return errorJson(String::concat({VX_STR("path '").get(), given.get(),
                                         VX_STR("' holds '//', which on AmigaOS walks above the working dir. ").get(),
                                         restricted.get()}),
                         "outside_working_dir");
    // Built ahead because three checks below give this same answer: the comparison of the paths, a
    // working folder that cannot be opened, and a location that leads out through the file system.
    StringRef outside = errorJson(
        String::concat({VX_STR("path '").get(), resolved.get(), VX_STR("' is outside the working directory '").get(),
                        workingDir.get(), VX_STR("'. Tool access is restricted to the project tree.").get()}),
        "outside_working_dir");
    if (!Vx::IO::File::isWithin(resolved->view(), workingDir->view())) return outside;
    // Resolved beneath the working folder's descriptor, as the tool will open it.
    Ref<Vx::IO::ConfinedFolder> folder = workspaceFolder();
    if (!folder) return outside;
    Vx::IO::ConfinedFolder::Place place;
    // isWithin compared only the spelling. locate follows the path on disk, which catches a link
    // inside the project that points out of it.
    int error = folder->locate(relativeInWorkspace(resolved), place);
    if (error == Vx::IO::ConfinedFolder::outside) return outside;
    // A name that does not exist yet is the tool's to report (or to make).
    if (error != 0 && error != ENOENT && error != ENOTDIR)
        return errorJson(String::concat({VX_STR("path '").get(), resolved.get(), VX_STR("': ").get(),
                                         Vx::IO::ConfinedFolder::describe(error).get()}),
                         "io_error");
    // Inside, but perhaps in a place of the IDE's own that no tool reads.
    if (StringRef real = writtenLocation(resolved)) {
        // The protected places are compared with the real location, not the spelling, so a link
        // with a harmless name is judged by where it leads.
        AgentConfinement confinement(realWorkingDir() ? std::string(realWorkingDir()->view()) : std::string());
        if (const AgentConfinement::Place* place = confinement.refusingRead(std::string(real->view())))
            return placeRefusal(resolved, *place, "read or write");
    }
    return nullptr;
}

// Opened at the first use and then shared by the later calls. A failed opening stores null, so the
// next call tries again.
Ref<Vx::IO::ConfinedFolder> IdeToolExecutor::workspaceFolder() const {
    if (workingDir->isEmpty()) return nullptr;
    if (!confined_) confined_ = openFolder(workingDir);
    return confined_;
}

// Turns the constructor's exception into null, so callers have one test for "no folder" and need
// no handler of their own.
Ref<Vx::IO::ConfinedFolder> IdeToolExecutor::openFolder(const StringRef& folder) {
    if (String::isNullOrEmpty(folder)) return nullptr;
    try {
        return Vx::make<Vx::IO::ConfinedFolder>(folder);
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return nullptr;
    }
}

// An empty rest means the working folder itself, which is written "." so that it still names
// something. A path outside is handed on unchanged for the confined folder to judge. The views
// borrow from resolved, hence the copies returned.
std::string IdeToolExecutor::relativeInWorkspace(const StringRef& resolved) const {
    std::string_view path = resolved ? resolved->view() : std::string_view(), rest;
    if (!Vx::IO::File::isWithin(path, workingDir->view(), &rest)) return std::string(path);
    return rest.empty() ? "." : std::string(rest);
}

// A missing entry, a plain file and a folder that cannot be opened all give false. st is read only
// after status has returned 0 and filled it.
bool IdeToolExecutor::isFolderInWorkspace(const StringRef& resolved) const {
    Ref<Vx::IO::ConfinedFolder> folder = workspaceFolder();
    struct stat st {};
    return folder && folder->status(relativeInWorkspace(resolved), st) == 0 && S_ISDIR(st.st_mode);
}

// Tells where a write to this path would land, with links followed, whether or not the file
// exists. The guards on the IDE's own places judge this location and not the path as spelled.
StringRef IdeToolExecutor::writtenLocation(const StringRef& path) {
    VX_FRAME();
    if (String::isNullOrEmpty(path) || holdsNul(path)) return nullptr;
    std::string absolute(path->view());
    // A relative path is taken from the process's current directory here, not from workingDir, so
    // callers pass paths that went through resolvePath.
    if (absolute[0] != '/') {
        char here[PATH_MAX];
        if (!getcwd(here, sizeof here)) return nullptr;
        absolute = std::string(here) + "/" + absolute;
    }
    // Resolved from the root by the rules the writers follow beneath their folders, so a link
    // that dangles leads to the file it would make.
    static Ref<Vx::IO::ConfinedFolder> root = openFolder(VX_STR("/"));
    Vx::IO::ConfinedFolder::Place place;
    // When the root could not be opened, ENOENT stands in for the error, so that case takes the
    // same way out to realLocation as a failed lookup.
    int error = root ? root->locate(absolute, place) : ENOENT;
    if (error != 0) return realLocation(path);
    char shown[PATH_MAX];
    // locate leaves the parent folder open in place.folder, and the link under /proc/self/fd tells
    // the real path of that open folder.
    std::string link = "/proc/self/fd/" + std::to_string(place.folder.get());
    ssize_t n = readlink(link.c_str(), shown, sizeof shown - 1);
    if (n <= 0) return nullptr;
    // readlink writes no terminating NUL, so the length it returned sets the end of the text.
    std::string folder(shown, static_cast<size_t>(n));
    // The name "." means that the path is the folder itself and has no entry to append.
    if (place.name == ".") return s(folder);
    // The root is handled apart, since "/" plus "/" plus the name would give "//name".
    return s(folder == "/" ? "/" + place.name : folder + "/" + place.name);
}

// The last argument completes the sentence "which the agent's tools never ...", so it has to be a
// bare verb phrase such as "write" or "read or write".
StringRef IdeToolExecutor::placeRefusal(const StringRef& resolved, const AgentConfinement::Place& place, const char* never) {
    VX_FRAME();
    std::string why = "' lies in " + place.what + ", which the agent's tools never " + never;
    // Compared by its wording, so this text must stay the same as the description that the place
    // carries; ownFolderRefusal uses it too.
    if (place.what == "the IDE's own files") why += "; the user changes the settings in the Settings window";
    return errorJson(String::concat({VX_STR("path '").get(), resolved.get(), s(why).get()}), "outside_working_dir");
}

// An empty optional means that nothing forbids the write. A null location is refused: a place that
// cannot be told must not pass for an allowed one.
std::optional<AgentConfinement::Place> IdeToolExecutor::refusingWrite(const StringRef& real, Writer writer) const {
    if (!real)
        return AgentConfinement::Place{"", AgentConfinement::Keep::ReadOnly, false,
                                       "a place that cannot be told (a link that leads nowhere, or in a loop)"};
    StringRef workspace = realWorkingDir();
    AgentConfinement confinement(workspace ? std::string(workspace->view()) : std::string());
    // Only the WorkspaceSkills writer sets the second argument; each other writer is judged
    // without that exception.
    const AgentConfinement::Place* place = confinement.refusingWrite(std::string(real->view()), writer == Writer::WorkspaceSkills);
    if (!place) return std::nullopt;
    // The pointer was obtained from the local confinement, so the place is returned by value and
    // does not depend on that object's life.
    return *place;
}

// The yes-or-no form of refusingWrite; a null location therefore counts as lying in an own folder.
bool IdeToolExecutor::liesInOwnFolder(const StringRef& real, Writer writer) const {
    return refusingWrite(real, writer).has_value();
}

// Builds the refusal after the fact by judging the path again. Should nothing forbid it any more,
// because a link has changed meanwhile, a general description is used, so the answer is a refusal
// in either case.
StringRef IdeToolExecutor::ownFolderRefusal(const StringRef& resolved) const {
    std::optional<AgentConfinement::Place> place = refusingWrite(writtenLocation(resolved), Writer::Tool);
    return placeRefusal(resolved,
                        place ? *place : AgentConfinement::Place{"", AgentConfinement::Keep::ReadOnly, false, "the IDE's own files"},
                        "write");
}

// Looks at the path before anything is opened for writing. replaceOutsideOwnFolders repeats the
// judgement on the location its writer really holds, because the path can change in between.
StringRef IdeToolExecutor::checkWritable(const StringRef& resolved, Writer writer) const {
    VX_FRAME();
    std::optional<AgentConfinement::Place> place = refusingWrite(writtenLocation(resolved), writer);
    return place ? placeRefusal(resolved, *place, "write") : nullptr;
}

// Returns false when the place is refused; fill is then not called and nothing is committed.
// Errors from the writer or from fill are not caught here and reach the caller.
bool IdeToolExecutor::replaceOutsideOwnFolders(const Ref<Vx::IO::ConfinedFolder>& folder, const StringRef& path,
                                               const std::function<void(Vx::IO::AtomicFileWriter&)>& fill,
                                               Writer writer) const {
    VX_FRAME();
    auto writer_ = Vx::make<Vx::IO::AtomicFileWriter>(folder, path);
    // The place the writer holds is the place written: a link that changed since the guard
    // looked leads here, and here is judged again.
    if (liesInOwnFolder(writer_->getResolvedPath(), writer)) {
        writer_->abandon();
        return false;
    }
    // fill runs only after the place has been judged, and commit only after fill has returned, so
    // an exception in fill leaves the commit undone.
    fill(*writer_);
    writer_->commit();
    return true;
}

// ---- settings the tools read ----

StringRef IdeToolExecutor::dovraDir() {
    // Starts from the workspace folder in the settings, not from this executor's workingDir. Gives
    // "" when no settings are loaded or no folder is set, so callers test for empty and not for
    // null.
    Ref<Settings> settings = Settings::current.get();
    if (!settings || String::isNullOrEmpty(settings->workspaceFolder)) return String::empty();
    return join(settings->workspaceFolder, VX_STR(".dovra"));
}

// The download path from the settings wins. Without one it falls back to the working folder, which
// is "" when no workspace is open.
StringRef IdeToolExecutor::downloadFolder() const {
    Ref<Settings> settings = Settings::current.get();
    if (settings && !String::isNullOrEmpty(settings->aminetDownloadPath)) return settings->aminetDownloadPath;
    return workingDir;
}

}  // namespace RiDir
