// RiDir::IdeToolExecutor: runs the AI agent's tool calls inside the workspace and answers each
// with the text of one JSON object: {"ok":true,"result":...} or
// {"ok":false,"error":"...","code":"..."}.
//
// The executor is confined to its working folder, the workspace root. A path a tool is given
// must not start with "/", hold ".." or NUL, and its real location (every symbolic link of the
// part that exists resolved, a dangling one refused) must lie inside the real location of the
// working folder; the places that AgentConfinement keeps (the IDE's own files, the start-up
// folder, .dovra/, git folders) are never written, and most of them never read, even when the
// workspace holds them. With no workspace open there is no working folder, and the file and command tools say so
// instead of working anywhere else.
//
// Writes go through the editors' file format and the crash-safe writer (a fresh temporary
// name in the target's folder, the mode kept); a target with other hard links or one that is
// no regular file is refused, so nothing outside is written through it.
//
// The chat panel makes one executor per working folder and, before each agent run, gives it a
// copy of the open editor buffers (`editorSnapshot`), an empty `pendingEditorWrites` and the
// run's cancel token; after the run it takes `pendingEditorWrites` back. The agent loop calls
// `execute` on its tool worker, one call at a time; the executor touches no view.
//
// The handlers live in files by theme: IdeToolExecutorFiles.cpp (list, type, write, edit and
// the cache), IdeToolExecutorCommands.cpp, IdeToolExecutorSkills.cpp, IdeToolExecutorWeb.cpp,
// IdeToolExecutorHelp.cpp, IdeToolExecutorAminet.cpp, IdeToolExecutorSession.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "foundation/collections/HashMap.h"
#include "foundation/io/AtomicFileWriter.h"
#include "foundation/io/ConfinedFolder.h"
#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonObject.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/String.h"
#include "foundation/web/WebClient.h"
#include "ide/agent/AgentConfinement.h"
#include "ide/agent/FileCacheEntry.h"
#include "ide/agent/LoadResult.h"
#include "ide/ai/ChatCancelToken.h"
#include "ide/ai/ToolExecutor.h"
#include "ide/extensions/Extension.h"

namespace RiDir {

class IdeToolExecutor : public Vx::Lang::Object, public Modules::ChatGpt::ToolExecutor {
    VX_OBJECT(IdeToolExecutor, "RiDir.IdeToolExecutor", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using TextMap = Vx::Collections::HashMap<StringRef, StringRef>;
    using CacheMap = Vx::Collections::HashMap<StringRef, Vx::Ref<FileCacheEntry>>;

    static constexpr int32_t maxListEntries = 200;
    static constexpr int64_t maxFileBytes = 65536;
    static inline const char* const helpFolder = "help/";
    static constexpr int32_t maxWebChars = 24000;
    // The most bytes web_request reads of a body before it gives up.
    static constexpr int64_t maxWebBodyBytes = 8LL << 20;
    // download_url's limit on what it reads, a file of exactly this size included. Tests
    // lower it.
    static inline int64_t maxDownloadBytes = 1LL << 30;
    static constexpr int32_t maxRedirects = 5;
    // run_command: the time a command may take before its process group is stopped, and the
    // most output bytes it keeps (reaching them stops the command too). Tests shorten the time.
    static inline int64_t commandTimeLimitMillis = 60000;
    static constexpr int64_t maxCommandOutputBytes = maxFileBytes;
    // The wait for the user's answer to a change of the allowed-command list or of the personal
    // skills.
    static constexpr int64_t permissionTimeoutMillis = 120000;

    // An empty working folder means that no workspace is open. Made on the main thread: it
    // copies the catalog's list of extensions there, so the tool worker never walks a list that
    // an install on the main thread changes.
    explicit IdeToolExecutor(const StringRef& workingDir);

    using ExtensionList = Vx::Collections::List<Vx::Ref<Modules::Extensions::Extension>>;
    // The known extensions when the executor was made (their skills).
    Vx::Ref<ExtensionList> extensions;

    StringRef execute(const Vx::Ref<Modules::ChatGpt::ToolCall>& call) override;

    // The result envelope.
    static StringRef successJson(const Vx::Ref<Vx::Json::JsonObject>& result);
    static StringRef successText(const StringRef& text);
    static StringRef errorJson(const StringRef& message, const char* code);
    // The bad_args answer for arguments the JSON reader refused.
    static StringRef badArguments(const Vx::Lang::Exception& e);
    static StringRef msgOf(const Vx::Lang::Exception& e);
    // The first max UTF-16 units (never half a pair) and "...(+N)" for the rest; "<null>" for none.
    static StringRef truncate(const StringRef& text, int32_t max);

    // Path texts: nothing here touches the disk.
    static bool isAbsolute(const StringRef& path);
    StringRef resolvePath(const StringRef& path) const;
    static StringRef join(const StringRef& folder, const StringRef& name);
    static StringRef baseName(const StringRef& path);
    static StringRef parentOf(const StringRef& path);
    // Null when the resolved path may be used, else the whole failure answer
    // ("outside_working_dir").
    StringRef checkSandbox(const StringRef& resolved, const StringRef& raw) const;
    // Who writes: a tool of the agent, or add_skill in the workspace's own skills folder (the one
    // part of the places of AgentConfinement that a tool writes).
    enum class Writer { Tool, WorkspaceSkills };
    // Null when a file may be made, changed or removed at the path (confined already): the
    // place where a writer would put it, links followed as the writers follow them (a dangling
    // one to the file it would make), lies in none of the places that AgentConfinement keeps.
    // Every tool that writes asks this one guard.
    StringRef checkWritable(const StringRef& resolved, Writer writer = Writer::Tool) const;
    // Whether a real path (writtenLocation's) lies in one of those places; a path that cannot be
    // told does.
    bool liesInOwnFolder(const StringRef& real, Writer writer = Writer::Tool) const;
    // checkWritable's refusal for the path.
    StringRef ownFolderRefusal(const StringRef& resolved) const;
    // Replaces the file at the path beneath the folder through the crash-safe writer, `fill`
    // giving the contents, unless the place the writer holds lies in one of those places: then
    // nothing is written and the answer is false. Raises as the writer does.
    bool replaceOutsideOwnFolders(const Vx::Ref<Vx::IO::ConfinedFolder>& folder, const StringRef& path,
                                  const std::function<void(Vx::IO::AtomicFileWriter&)>& fill,
                                  Writer writer = Writer::Tool) const;
    // Where a file written at the path would land: its folder's real path and its own name,
    // a last link followed; null when that cannot be told (a link loop).
    static StringRef writtenLocation(const StringRef& path);
    // The real location of a path: the existing part with its links resolved and the rest as
    // written; null when the existing part cannot be resolved (a dangling or looping link).
    static StringRef realLocation(const StringRef& path);
    // The working folder, held open: every file tool opens its paths beneath it. Null when no
    // folder is open or it cannot be opened.
    Vx::Ref<Vx::IO::ConfinedFolder> workspaceFolder() const;
    // Any folder held open the same way for the paths a tool puts in it; null when it cannot be
    // opened.
    static Vx::Ref<Vx::IO::ConfinedFolder> openFolder(const StringRef& folder);
    // A resolved path as the path beneath the working folder.
    std::string relativeInWorkspace(const StringRef& resolved) const;
    // Whether a resolved path names a folder beneath the working folder (its links followed
    // there): a destination that is a folder takes the downloaded file's own name.
    bool isFolderInWorkspace(const StringRef& resolved) const;

    // The file cache.
    Vx::Ref<LoadResult> loadCached(const StringRef& path);
    void putCache(const StringRef& path, const StringRef& text, int64_t size, int64_t lastModified,
                  const Vx::Ref<TextFileFormat>& format);

    // Command-line words.
    static bool hasShellMeta(const StringRef& text);
    static StringRef firstToken(const StringRef& text);
    // The words of a command line as a shell would hand them to the program: blanks separate,
    // quotes group and backslashes escape; null when a quote is left open.
    static Vx::Ref<Vx::Lang::Array<StringRef>> splitWords(const StringRef& line);
    static int32_t countOccurrences(const StringRef& text, const StringRef& needle);
    static StringRef contextSnippet(const StringRef& text, int32_t start, int32_t length);

    // The handlers, by tool name.
    StringRef runList(const StringRef& args);
    StringRef runType(const StringRef& args);
    StringRef runWrite(const StringRef& args);
    StringRef runEdit(const StringRef& args);
    StringRef runGetSkills();
    StringRef runGetSkill(const StringRef& args);
    StringRef runAddSkill(const StringRef& args);
    StringRef runDownloadUrl(const StringRef& args);
    StringRef runWebRequest(const StringRef& args);
    StringRef runNewSession(const StringRef& args);
    StringRef runAddCommand(const StringRef& args);
    StringRef runEditCommand(const StringRef& args);
    StringRef runRemoveCommand(const StringRef& args);
    StringRef runAminetSearch(const StringRef& args);
    StringRef runRefreshFileTree();
    StringRef runAminetRecent();
    StringRef runAminetDownload(const StringRef& args);
    StringRef runOstrelHelp(const StringRef& args);
    StringRef runRunCommand(const StringRef& args);

    // The workspace's ".dovra" folder, "" when no workspace is open.
    static StringRef dovraDir();
    // The download folder: the settings' download path, else the working folder.
    StringRef downloadFolder() const;
    // The text with every value of a variable that may hold a secret (see
    // Vx::Lang::Environment::isSecretName) and every AI key of this run replaced by "[redacted]".
    static StringRef redactSecrets(const StringRef& text);
    // The arguments text with the values of a "headers" object left out, for the log.
    static StringRef argumentsForLog(const StringRef& name, const StringRef& args);

    const StringRef workingDir;
    Vx::Ref<CacheMap> cache;
    Vx::Ref<TextMap> editorSnapshot;
    Vx::Ref<TextMap> pendingEditorWrites;
    // The run's cancel token, set by the chat panel; a running command is stopped when it fires,
    // and a question waiting for the user's permission ends as a refusal.
    Vx::Ref<Modules::ChatGpt::ChatCancelToken> cancelToken;

private:
    // Where a downloaded file goes (download_url, aminet_download): the folder it is written
    // beneath, held open, the path beneath it up to the file's own name, that name, how many
    // numbered names were passed over, and whether it lies in the workspace. In the workspace a
    // plain file of that name is replaced, as every write of a tool replaces; elsewhere (the
    // settings' download folder) nothing is, and the first free name is taken
    // ("notes (1).txt"). `target` is the path the answer names.
    struct DownloadPlace {
        Vx::Ref<Vx::IO::ConfinedFolder> folder;
        std::string folderPart;
        std::string ownName;
        int numbered = 0;
        bool inWorkspace = false;
        StringRef target;
    };
    // The place for a file named `name` in `dest` (a folder takes the name) or, without one, in
    // the download folder; null with `place` filled, else the refusal to answer.
    StringRef placeDownload(const StringRef& dest, const StringRef& name, DownloadPlace& place) const;
    // The crash-safe writer for the place. Raises: with `ownFolder` set where the file would
    // land in a place AgentConfinement keeps, with `failure` set where the writer cannot start.
    Vx::Ref<Vx::IO::AtomicFileWriter> openDownload(DownloadPlace& place, bool& ownFolder, StringRef& failure) const;
    // Puts what the writer holds in place (outside the workspace under the first name still
    // free) and sets the place's target to it; null, else the failure to answer.
    StringRef commitDownload(DownloadPlace& place, Vx::IO::AtomicFileWriter& writer) const;
    // Copies the file the Aminet tool wrote (a plain file, never through a link) into the place;
    // null, else the failure to answer.
    StringRef placeFetchedFile(const StringRef& fetched, DownloadPlace& place) const;
    // Ends the client's request once the run's cancel token fires.
    void stopWhenCancelled(Vx::Web::Client::WebClient& client) const;
    // The arguments as an object; raises as the JSON reader does.
    static Vx::Ref<Vx::Json::JsonObject> parseArgs(const StringRef& args);
    // The answer for a tool that needs a working folder when none is open, else null.
    StringRef noWorkingFolder() const;
    // Replaces the target's text (write and edit), keeping the cache, the snapshot and the
    // pending writes in step; null on success, else the failure answer.
    StringRef replaceFile(const StringRef& target, const StringRef& text, const Vx::Ref<TextFileFormat>& format);
    StringRef realWorkingDir() const;
    std::optional<AgentConfinement::Place> refusingWrite(const StringRef& real, Writer writer) const;
    // The refusal of a path that lies in a kept place, which the tools never do `never` to.
    static StringRef placeRefusal(const StringRef& resolved, const AgentConfinement::Place& place, const char* never);
    mutable Vx::Ref<Vx::IO::ConfinedFolder> confined_;
    // The notes about the workspace that a command's answer gave already: each is said once.
    std::set<std::string> notesGiven_;
    StringRef aminetPage(const char* subcommand, const StringRef& query, int32_t page, const char* failure);
};

}  // namespace RiDir
