/*
 * Composes the texts a chat model gets about the IDE: the tool declarations, the system prompt and
 * the user's own instructions. The platform helpers all start from Program::platformName() and
 * give the wording for a sentence, a label or a file name. specs() builds a fresh list from the
 * platform, the settings and the command list as they stand at the call, so a list built earlier
 * does not follow later changes. Nothing here runs a tool. Tool names, fields and failure codes
 * are plain text, so the compiler cannot notice when one drifts from the code that answers the
 * call.
 */
#include "ide/agent/IdeAgentTools.h"

#include <string>

#include <sys/stat.h>

#include "foundation/io/StringFiles.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/StringBuilder.h"
#include "ide/aminet/ArcfindBridge.h"
#include "ide/program/Program.h"
#include "ide/settings/Settings.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;
using Modules::ChatGpt::ToolSpec;
using StringRef = IdeAgentTools::StringRef;

namespace {

StringRef s(std::string_view text) { return String::fromUtf8(text); }

// A fragment and not a whole schema: one property without the braces around it. It has to stand
// inside "properties":{...}, where `write` and `edit` go on after it with a comma.
const char* const pathSchemaFile =
    R"("path":{"type":"string","description":"File path. Resolved against the IDE working directory when relative."})";

// The schema is handed over as JSON text and is not parsed here, so a missing brace or quote in
// one of the literals below goes unnoticed at this point.
void add(const Ref<IdeAgentTools::SpecList>& list, const char* name, const std::string& description,
         const std::string& schema) {
    list->add(Vx::make<ToolSpec>(s(name), s(description), s(schema)));
}

// substr() stops at the end of the text, so a text shorter than the prefix simply compares
// unequal: "mac" does not start with "macos".
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

// ---- platform names ----

StringRef IdeAgentTools::platformName() {
    StringRef platform = Program::platformName();
    // Null and empty share one phrase, chosen so that "The host is an unknown platform" still
    // reads as a sentence.
    if (String::isNullOrEmpty(platform)) return VX_STR("an unknown platform");
    std::string_view p = platform->view();
    // Only the start of the name is tested, so a name may carry more after it: one that begins
    // with "linux" gives "Linux" whatever follows.
    if (startsWith(p, "amigaos")) return VX_STR("AmigaOS (m68k)");
    if (startsWith(p, "morphos")) return VX_STR("MorphOS (PowerPC)");
    if (startsWith(p, "aros")) return VX_STR("AROS");
    // "mac-sim" needs its own test because it does not begin with "macos".
    if (startsWith(p, "macos") || startsWith(p, "mac-sim")) return VX_STR("macOS");
    if (startsWith(p, "linux")) return VX_STR("Linux");
    // A name that matches no prefix reaches the model as it stands, which still tells it more than
    // a general phrase would.
    return platform;
}

// Differs from platformName() in two ways: the parts are looked for anywhere in the name, and a
// missing name gives an empty string in place of a phrase. The system prompt uses this form, the
// command descriptions the other.
StringRef IdeAgentTools::platformLabel() {
    StringRef platform = Program::platformName();
    // A null name becomes an empty view, in which none of the parts below is found, so the tests
    // need no null check and the last line decides.
    std::string_view p = platform ? platform->view() : std::string_view();
    if (contains(p, "amiga")) return VX_STR("AmigaOS");
    if (contains(p, "morphos")) return VX_STR("MorphOS (PowerPC)");
    // The short "mac" covers both "macos" and "mac-sim".
    if (contains(p, "mac")) return VX_STR("macOS");
    if (contains(p, "linux")) return VX_STR("Linux");
    return platform ? platform : String::empty();
}

// The key is the middle part of the instruction file's name: "linux" leads to
// config/ai-instructions.linux.md. Changing a key here means that files users already have under
// the old name are no longer found.
StringRef IdeAgentTools::platformFileKey() {
    StringRef platform = Program::platformName();
    std::string_view p = platform ? platform->view() : std::string_view();
    if (contains(p, "amiga")) return VX_STR("amiga");
    if (contains(p, "morphos")) return VX_STR("morphos");
    if (contains(p, "mac")) return VX_STR("macos");
    if (contains(p, "linux")) return VX_STR("linux");
    // An unmatched platform name is the key unchanged, so such a platform can still have an
    // instruction file of its own.
    return platform ? platform : String::empty();
}

// ---- the declarations ----

StringRef IdeAgentTools::downloadFolderPhrase() {
    Ref<Settings> settings = Settings::current.get();
    // The phrase ends up in the middle of a sentence, "Saves into ... unless `dest` says
    // otherwise", so it must stay a noun phrase with no full stop. The backquotes mark where the
    // path begins and ends, even if it contains spaces.
    if (settings && !String::isNullOrEmpty(settings->aminetDownloadPath))
        return String::concat({VX_STR("the Download path configured in Settings, `").get(), settings->aminetDownloadPath.get(),
                               VX_STR("`").get()});
    // Covers both missing settings and an empty path, and tells the model why the file goes to the
    // workspace, so it can pass that on to the user.
    return VX_STR("the Download path from Settings (not configured yet, so the workspace folder is used)");
}

// Words the command rules for the model and enforces none of them; whether a command line is
// accepted is not decided here.
StringRef IdeAgentTools::runCommandDescription(const Ref<AiAgentsConfig>& config) {
    VX_FRAME();
    Vx::Lang::StringBuilder text;
    // The platform comes first so that the model reads the command list below as that system's
    // commands.
    text.add("The host is ").add(platformName()).add(
        " -- use ITS native shell commands, never Linux/macOS equivalents unless the platform is one. ");
    // Both wordings end in an open "commands: " that the loop below completes. With all commands
    // allowed the list is a recommendation, otherwise it is the limit.
    if (config->allowAllCommands)
        text.add("Run a shell command in the working directory and return its combined stdout/stderr. Any command is "
                 "permitted; the list below records commands known to work on this platform -- prefer them. Shell "
                 "metacharacters (; | & ` $ > < newline) are rejected, so run one command per call. Known commands: ");
    else
        text.add("Run one of the ALLOWED shell commands in the working directory and return its combined stdout/stderr. "
                 "The first word of `command` must be an allowed command (extra arguments are permitted). Shell "
                 "metacharacters (; | & ` $ > < newline) are rejected. Allowed commands: ");
    int32_t count = config->allowedCommands->getSize();
    for (int32_t i = 0; i < count; i++) {
        const Ref<AllowedCommand>& entry = config->allowedCommands->get(i);
        // The separator goes before each entry but the first, so the list has none at its end. Two
        // commands, ls without a description and cat with "print a file", give "ls; cat (print a
        // file)".
        if (i > 0) text.add("; ");
        text.add(entry->command);
        // The description is optional; without this test an entry lacking one would show empty
        // parentheses.
        if (!String::isNullOrEmpty(entry->description)) text.add(" (").add(entry->description).add(")");
    }
    // Fits the case where all commands are allowed and none is listed. specs() does not declare
    // run_command for an empty list otherwise.
    if (count == 0) text.add("(none listed -- use whatever the task needs)");
    // The leading full stop closes the command list, whose entries are joined without one.
    text.add(R"(. Success shape: {"ok":true,"result":{"command":"...","output":"..."}}. Failure codes: command_not_allowed, bad_args, io_error.)");
    return text.toString();
}

Ref<IdeAgentTools::SpecList> IdeAgentTools::specs() {
    VX_FRAME();
    auto list = Vx::make<SpecList>();
    // A copy, because the view points into a string that may be gone once this statement ends. It
    // is also what lets the two download descriptions be joined with `+`.
    const std::string folder(downloadFolderPhrase()->view());
    // Closes the shared path fragment into a complete schema with `path` as its one, required
    // field; `type` uses it as it is.
    const std::string fileSchema = std::string(R"({"type":"object","properties":{)") + pathSchemaFile + R"(},"required":["path"]})";

    // There is no "required" in this schema, so a call without arguments is valid and means the
    // working directory.
    add(list, "list",
        R"(List the contents of a directory. Equivalent to the AmigaOS `LIST` command (Unix `ls`). Returns the entries with name, isDir flag, and size in bytes for files. Success shape: {"ok":true,"result":{"path":"<resolved path>","entries":[{"name":"foo","isDir":false,"size":123},...],"truncated":<bool, only present when result was capped>}}. Failure shape: {"ok":false,"error":"<msg>","code":"not_found"|"not_a_directory"|"bad_args"|"io_error"}.)",
        R"({"type":"object","properties":{"path":{"type":"string","description":"Absolute or relative directory path. Defaults to the IDE working directory when omitted."}}})");
    // The 64 KB here is a statement to the model and not the check itself; a reader with another
    // limit needs this text changed with it.
    add(list, "type",
        R"(Display the contents of a text file. Equivalent to the AmigaOS `TYPE` command (Unix `cat`). Refuses files larger than 64 KB and assumes UTF-8 text. Success shape: {"ok":true,"result":"<file contents>"}. Failure shape: {"ok":false,"error":"<msg>","code":"not_found"|"is_directory"|"too_big"|"bad_args"|"io_error"}.)",
        fileSchema);
    // The raw literal passes both backslashes of `\\n` on. Once the schema is parsed as JSON, the
    // model reads `\n`, the form it is asked to write.
    add(list, "write",
        R"(Write the full content of a file. Creates the file if it doesn't exist, overwrites it if it does. Use it to create a new file, or when a file is empty or is to be replaced as a whole: `edit` requires a non-empty `oldString` to anchor against and so cannot add the very first bytes to a file. For incremental changes keep using `edit`. Writes through a temp file + rename so a power cut never leaves the original truncated. Success shape: {"ok":true,"result":{"path":"...","bytesWritten":N,"created":<bool>}}. Failure codes: is_directory, bad_args, io_error.)",
        std::string(R"({"type":"object","properties":{)") + pathSchemaFile +
            R"(,"content":{"type":"string","description":"Full new file content. Embedded newlines must be JSON-escaped as \\n."}},"required":["path","content"]})");
    // `newString` may be empty but is still required, so the model has to state a deletion
    // outright and cannot cause one by forgetting the field.
    add(list, "edit",
        R"(Replace text in a file. Loads the file into memory, swaps `oldString` for `newString`, writes back via a temp file. `oldString` must match EXACTLY ONCE in the current file content -- include enough surrounding context (whitespace and adjacent lines) to make the match unique. A missing or ambiguous match is rejected with a code, so you can read the file again and retry with a better anchor. Use an empty `newString` to delete the matched text. Success shape: {"ok":true,"result":{"path":"...","bytesBefore":N,"bytesAfter":M,"snippet":"<a few lines around the change>"}}. Failure codes: no_match, ambiguous, identical, not_found, is_directory, too_big, bad_args, io_error.)",
        std::string(R"({"type":"object","properties":{)") + pathSchemaFile +
            R"(,"oldString":{"type":"string","description":"Exact substring to replace. Must occur exactly once in the file."},"newString":{"type":"string","description":"Replacement text. Empty string deletes the matched range."}},"required":["path","oldString","newString"]})");
    // The names this tool returns are the argument of get_skill, so the two descriptions have to
    // agree on the form: a plain file name with its extension and no path.
    add(list, "get_skills",
        R"(List the available skills by name. Skills are reusable instruction snippets from three places: the Personal skills folder, the current workspace's ".dovra/skills" folder, and every installed extension that ships some (those entries carry "from" with the extension's name and describe how to drive that extension's own tools). Call this to discover the skills, then `get_skill` to read the one whose name matches the task. Success shape: {"ok":true,"result":{"skills":[{"name":"deploy.md","scope":"personal"|"workspace"|"extension"},...]}}.)",
        R"({"type":"object","properties":{}})");
    add(list, "get_skill",
        R"(Read the full content of one skill by its file name (as returned by `get_skills`). On a name clash, a workspace skill wins over a Personal one, and both win over an extension's. Success shape: {"ok":true,"result":"<skill text>"}. Failure codes: not_found, bad_args, io_error.)",
        R"({"type":"object","properties":{"name":{"type":"string","description":"Skill file name from get_skills, e.g. deploy.md. A plain filename, no path."}},"required":["name"]})");
    // The schema knows `scope` only as a string. Its two values and the default are given in
    // words, so a schema check alone would let any other text through.
    add(list, "add_skill",
        R"(Create or overwrite a skill file so it becomes available to `get_skills` / `get_skill`. Use this when the user asks you to make or save a skill. IMPORTANT: YOU author the skill and pass the finished document as `content` -- write out the complete, reusable instructions / procedure yourself. Do NOT pass the user's request, a restatement of it, or a bullet list of requirements as the content; produce the actual skill a future agent would follow. `name` is the file name; ".md" is added when it has no extension. `scope` is "workspace" (the default, saved under the project's ".dovra/skills") or "personal" (the Personal skills folder, outside any workspace); workspace falls back to personal when no project is open. Success shape: {"ok":true,"result":{"name":"...","scope":"...","path":"..."}}. Failure codes: bad_args, io_error.)",
        R"({"type":"object","properties":{"name":{"type":"string","description":"Skill file name, e.g. deploy.md. Plain filename, no path."},"content":{"type":"string","description":"The COMPLETE skill document that YOU write: the reusable instructions/steps for the task, in full. Do NOT put the user's request or a requirements list here. Embedded newlines JSON-escaped as \\n."},"scope":{"type":"string","description":"Where to save it: workspace (default) or personal."}},"required":["name","content"]})");
    // The backslashes before the quotes in the headers example belong to the JSON. Without them
    // the first quote would end the description string and break the schema.
    add(list, "web_request",
        R"(Make an HTTP(S) request to a URL and return the response, using the built-in web client. Supports GET (default), POST, PUT, DELETE, an optional request body (POST/PUT) and optional request headers. Use it to fetch web pages, call REST APIs, download text, etc. Very large response bodies are truncated. Success shape: {"ok":true,"result":{"url":"...","method":"GET","status":200,"statusMessage":"OK","body":"...","truncated":<bool, only when capped>}}. Failure codes: bad_args, io_error.)",
        R"({"type":"object","properties":{"url":{"type":"string","description":"Full URL including scheme, e.g. https://api.example.com/api."},"method":{"type":"string","description":"GET (default), POST, PUT, or DELETE."},"body":{"type":"string","description":"Request body for POST/PUT. JSON-escape newlines as \\n."},"headers":{"type":"object","description":"Optional request headers as a flat name->value object, e.g. {\"Authorization\":\"Bearer ...\"}."}},"required":["url"]})");
    // One tool with two uses: `topic` is not required, and leaving it out asks for the list that
    // supplies the ids for the second call.
    add(list, "ostrel_help",
        R"(Read Ostrel Dovra's own user documentation -- the same topics the Help panel shows. Use it before answering a question about how the IDE works (workspaces, the editor, the terminal, extensions, the AI chat, keyboard shortcuts) rather than guessing or describing another editor. Called with no arguments it LISTS the topics; called with `topic` it returns that topic's full markdown. List shape: {"ok":true,"result":{"topics":[{"id":"editor","title":"Editor and Tabs","summary":"..."},...]}}. Topic shape: {"ok":true,"result":{"id":"editor","title":"...","markdown":"# Editor ..."}}. Failure shape: {"ok":false,"error":"<msg>","code":"not_found"|"io_error"}.)",
        R"({"type":"object","properties":{"topic":{"type":"string","description":"Topic id from the list, e.g. editor. Omit to list the topics."}}})");
    // Read once for the three Aminet tests below, so aminet_search, aminet_recent and
    // aminet_download are declared together or not at all.
    StringRef platform = Program::platformName();
    // On other platforms the tool is left out of the list altogether, so the model is not offered
    // an archive of software that its host cannot run.
    if (ArcfindBridge::isAmigaFamily(platform))
        add(list, "aminet_search",
            R"(Search Aminet, the AmigaOS software archive, through Ostrel Dovra's own arcfind. Use it to find software the user asks about ("is there a MOD player?") instead of answering from memory -- Aminet is the authority on what exists and at which version. Results are paged, 1-based. Success shape: {"ok":true,"result":{"query":"...","page":1,"totalPages":9,"totalCount":85,"files":[{"name":"foo.lha","path":"mus/play","size":"120K","version":"1.2","date":"...","arch":"m68k-amigaos","description":"..."},...]}}. Failure shape: {"ok":false,"error":"<msg>","code":"bad_args"|"io_error"}.)",
            R"({"type":"object","properties":{"query":{"type":"string","description":"Search terms, e.g. mod player."},"page":{"type":"integer","description":"1-based page number. Defaults to 1."}},"required":["query"]})");
    // A tool without arguments still needs a complete schema, hence the object with empty
    // properties.
    add(list, "refresh_file_tree",
        R"(Re-scan the workspace file tree in the sidebar so it shows the current on-disk state. Call this after creating, deleting, moving or renaming files or folders by any means the editor did not do itself -- the write tool, run_command (mkdir, vxc new, git checkout, ...), or an extracted archive. Cheap and safe; no arguments.)",
        R"({"type":"object","properties":{}})");
    // The description points to aminet_search for the result shape. That holds because both tools
    // hang on the same condition; parting them would leave the reference without a target.
    if (ArcfindBridge::isAmigaFamily(platform))
        add(list, "aminet_recent",
            R"(List the most recent Aminet uploads, newest first. Same result shape as aminet_search (without a query). Use it for "what is new on Aminet" rather than guessing at recent releases.)",
            R"({"type":"object","properties":{}})");
    // `folder` is put in at run time, so the model can name the real download place. The `path`
    // argument is two fields of a search result joined: "mus/play" and "foo.lha" give
    // "mus/play/foo.lha".
    if (ArcfindBridge::isAmigaFamily(platform))
        add(list, "aminet_download",
            "Download one file from Aminet to disk. `path` is the archive's full Aminet path as aminet_search returns "
            "it, the entry's `path` and `name` joined, e.g. \"mus/play/foo.lha\". Saves into " +
                folder +
                " unless `dest` says otherwise. The reply's `result.dest` is the full path of the file written and "
                "`result.dir` the folder holding it, so you can tell the user the real location and `list` that "
                "folder afterwards. Never guess or invent a location -- read it from the result. When the user asks "
                "for a download, CALL THIS -- do not ask them to confirm first and do not offer to start it; asking "
                "again for something they just asked for wastes a round trip. Downloading is safe and reversible: it "
                "only writes one file into the download folder. " +
                R"(Success shape: {"ok":true,"result":{"path":"mus/play/foo.lha","dest":"<full path of the file written>","dir":"<folder it is in>","bytes":123456}}. Failure shape: {"ok":false,"error":"<msg>","code":"bad_args"|"io_error"}.)",
            R"({"type":"object","properties":{"path":{"type":"string","description":"Full Aminet path including the file name, e.g. mus/play/foo.lha."},"dest":{"type":"string","description":"Optional destination file or existing directory. Defaults to the Download path from Settings."}},"required":["path"]})");
    // Declared on each platform and given the same `folder` text as aminet_download, so both tools
    // promise the same default place. The text sets it apart from web_request, which would turn a
    // binary file into text.
    add(list, "download_url",
        "Download a file from any http(s) URL to disk. Saves into " + folder +
            " unless `dest` says otherwise -- the same Download path Aminet downloads use. The reply's `result.dest` is "
            "the full path of the file written and `result.dir` the folder holding it. ALWAYS tell the user that path "
            "in your reply -- they need to know where it went. Never guess or invent a location; read it from the "
            "result. Use this for release archives, images, any binary asset -- NOT web_request, which decodes the "
            "body as text and truncates it. When the user asks for a download, CALL THIS -- do not ask them to "
            "confirm first. " +
            R"(Success shape: {"ok":true,"result":{"url":"<url>","dest":"<full path of the file written>","dir":"<folder it is in>","bytes":123456}}. Failure shape: {"ok":false,"error":"<msg>","code":"bad_args"|"io_error"}.)",
        R"({"type":"object","properties":{"url":{"type":"string","description":"Full http(s) URL of the file to download."},"dest":{"type":"string","description":"Optional destination file or existing directory. Defaults to the Download path from Settings."}},"required":["url"]})");
    // Asked for at each call and not kept, so that the description is written from the
    // configuration as it is when the list is built.
    Ref<AiAgentsConfig> config = AiAgentsConfig::load();
    // With an empty list and no general permission there is no command the model could run, so the
    // tool is not declared. One listed command, or allowAllCommands alone, is enough to bring it
    // in.
    if (config->allowAllCommands || !config->allowedCommands->isEmpty())
        add(list, "run_command", std::string(runCommandDescription(config)->view()),
            R"({"type":"object","properties":{"command":{"type":"string","description":"Full command line to run in the working directory."}},"required":["command"]})");
    // `context` is required because, by this description, the new session gets no other text from
    // the old one; a call without it would lose the thread of the conversation.
    add(list, "new_session",
        R"(Start a NEW chat session that carries only the `context` you provide, and continue there. Use when the conversation has grown long or changed topic: write a concise summary preserving everything needed to continue (facts, decisions, file names, open tasks). Agent mode, AI service and model are copied from the current session. The switch happens after your current reply is delivered, so finish this turn normally. Success shape: {"ok":true,"result":{"scheduled":true}}.)",
        R"({"type":"object","properties":{"context":{"type":"string","description":"The context to carry into the new session -- terse notes, not prose."},"name":{"type":"string","description":"Optional name for the new session."}},"required":["context"]})");
    // Declared even when run_command is not: the first command added to an empty list is what
    // makes a later specs() call declare run_command.
    add(list, "add_command",
        "Add a shell command to the IDE's command list -- the list of commands known to work on THIS platform (" +
            std::string(platformName()->view()) +
            "), which run_command shows you. Use it when the user asks to add or remember a command, or when a "
            "platform-native command has been verified to work and is missing from the list. The USER confirms in a "
            "dialog and may refuse -- never assume approval. On approval it is saved and listed immediately. Explain "
            "the purpose in `reason`. " +
            R"(Success shape: {"ok":true,"result":{"command":"...","added":true}}. Failure codes: permission_denied, bad_args, io_error.)",
        R"({"type":"object","properties":{"command":{"type":"string","description":"The executable name to allow, e.g. \"grep\". Just the command, no arguments."},"description":{"type":"string","description":"What the command does, shown in the allow-list."},"reason":{"type":"string","description":"Why you need it -- shown to the user in the permission prompt."}},"required":["command"]})");
    // Both fields are required: the command serves as the key of the entry, and the description is
    // the one thing that changes.
    add(list, "edit_command",
        R"(Change the description of a command already in the IDE's command list -- e.g. to say what it is actually for, its platform-specific syntax, or a caveat. The command name itself cannot be changed (remove and add instead). Success shape: {"ok":true,"result":{"command":"...","description":"..."}}. Failure codes: not_found, bad_args, io_error.)",
        R"({"type":"object","properties":{"command":{"type":"string","description":"The listed command to update."},"description":{"type":"string","description":"The new description."}},"required":["command","description"]})");
    // The reverse of add_command, down to its effect on the list: when the last command goes and
    // allowAllCommands is off, the next specs() call leaves run_command out. `reason` is asked for
    // in words but is not required by the schema.
    add(list, "remove_command",
        R"(Remove a command from the IDE's command list. The USER confirms in a dialog and may refuse -- never assume approval. Use when the user asks, or a listed command turns out not to exist on this platform; say why in `reason`. Success shape: {"ok":true,"result":{"command":"...","removed":true}}. Failure codes: permission_denied, not_found, bad_args, io_error.)",
        R"({"type":"object","properties":{"command":{"type":"string","description":"The listed command to remove."},"reason":{"type":"string","description":"Why -- shown to the user in the prompt."}},"required":["command"]})");
    return list;
}

// ---- the prompt ----

StringRef IdeAgentTools::systemPromptForAgent(const StringRef& workingDir) {
    VX_FRAME();
    // Keeps the sentence about the working directory whole when no directory is known; the model
    // then reads "<unknown>" and not an empty place.
    StringRef folder = String::isNullOrEmpty(workingDir) ? VX_STR("<unknown>") : workingDir;
    Vx::Lang::StringBuilder text;
    text.add("You are operating in agent mode inside Ostrel Dovra, an IDE running on ").add(platformLabel()).add(".");
    // From here on each piece begins with a space, because the pieces are joined into one
    // paragraph with nothing between them. A new sentence needs that space too.
    text.add(" You can call the tools `list` (inspect a directory), `type` (read a file), `write` (create or "
             "wholesale-replace a file), and `edit` (substring-replace inside an existing file) to work with the "
             "user's project.");
    text.add(" Reusable skills are available: call `get_skills` to list them by name, `get_skill` to read one when the "
             "task matches, and `add_skill` to save a new skill when the user asks you to make one.");
    // Worded as "some installs" because the prompt is built without looking at the command
    // configuration, while specs() may leave run_command out.
    text.add(" Some installs also expose `run_command`, which runs an allow-list of shell commands appropriate for this "
             "platform (its description lists them).");
    text.add(" `web_request` makes HTTP(S) requests (fetch a page, call a REST API).");
    text.add(" Working directory: ").add(folder).add(".");
    // The same outer form as in the tool descriptions, stated once for all tools, so the model can
    // tell success from failure before it looks at a tool's own fields.
    text.add(R"( Tool results come back as JSON: success is {"ok":true,"result":...} and failure is {"ok":false,"error":"...","code":"..."}.)");
    text.add(" On failure, read the code and either retry with corrected arguments or explain the problem to the user.");
    // These sentences tell the model about the limit and do not enforce it. `outside_working_dir`
    // is named here and in none of the failure lists in specs(), so this is where the model learns
    // what the code means.
    text.add(" Sandbox: every tool call is restricted to the working directory and its subtree.");
    text.add(" Don't pass an absolute path outside it (a different volume or drawer), and don't use `..` or a leading `/` "
             "in a relative path -- both walk above the working dir and will be rejected with code "
             "`outside_working_dir`.");
    text.add(" If the user asks you to touch a file outside the project, explain that the sandbox blocks it and ask them "
             "to open the relevant folder as the project root first.");
    // The same division of work that the `write` and `edit` descriptions give. A change to one of
    // the three texts should be carried to the others, or the model gets advice that conflicts.
    text.add(" Tool selection: use `write` when the target file is new, empty, or you intend to replace the whole thing; "
             "use `edit` for incremental in-place changes.");
    text.add(" `edit` rejects an empty oldString -- don't try to use it to seed an empty file.");
    // `edit` accepts an anchor that occurs exactly once, so one written from memory fails if even
    // a space differs; reading the file first supplies the exact text.
    text.add(" For `edit`, always `type` the relevant section first so your oldString matches the current bytes, and "
             "include enough surrounding context to make the match unique.");
    // In this raw literal the model sees the backslashes just as they stand here. In an ordinary
    // literal each would have to be doubled, or `\n` would become a real line feed and the advice
    // would lose its meaning.
    text.add(R"( Embedded newlines in `oldString` / `newString` / `content` must be JSON-escaped as \n (a single backslash + n), not as a literal `\\n`.)");
    // The prompt keeps to this range itself: the forbidden characters are named in words and only
    // their ASCII substitutes are shown. There is no platform test, so the rule holds on every
    // host.
    text.add(" Reply (and write any file content) using only plain ASCII characters (codepoints 0x20-0x7E plus newline).");
    text.add(R"( No smart quotes, em/en dashes, ellipsis, bullet glyphs, arrows, or other non-ASCII punctuation/symbols -- use straight ASCII equivalents (", ', -, ..., *, ->) instead.)");
    text.add(" The Topaz font on AmigaOS cannot render multi-byte UTF-8 sequences.");
    text.add(" Keep replies concise.");
    return text.toString();
}

// Joins two sources, the text from the settings and then the platform's file. The file adds to the
// settings and does not replace them.
StringRef IdeAgentTools::userInstructionsForAgent() {
    VX_FRAME();
    Vx::Lang::StringBuilder text;
    // Records whether anything has been added yet; it decides on the blank line between the two
    // parts and on the final result.
    bool any = false;
    StringRef fromSettings = AiAgentsConfig::load()->instructions;
    if (!String::isNullOrEmpty(fromSettings)) {
        text.add(fromSettings);
        any = true;
    }
    // A relative path, so the file is looked for from the process's current directory and not from
    // the workspace the agent works in.
    StringRef path = String::concat({VX_STR("config/ai-instructions.").get(), platformFileKey().get(), VX_STR(".md").get()});
    struct stat st {};
    // The file is optional: if it is missing, or the name belongs to a directory, this part is
    // skipped without an error. stat() follows links, so a link to a regular file counts.
    if (stat(path->cString(), &st) == 0 && S_ISREG(st.st_mode)) {
        // A failed read is dropped on purpose of the empty handler below, and the settings text
        // still goes out. `text` is touched only after the read has returned, so a failure leaves
        // no half-added part.
        try {
            StringRef file = Vx::IO::readFromFile(path);
            if (!String::isNullOrEmpty(file)) {
                // The blank line is added only when the settings text stands before it, so a file
                // on its own starts without empty lines.
                if (any) text.add("\n\n");
                text.add(file);
                any = true;
            }
        } catch (Vx::Raised<Vx::Lang::Exception>&) {
        }
    }
    // With neither source the result is an empty string and not null, so a caller can append it or
    // test its length directly.
    return any ? text.toString() : String::empty();
}

}  // namespace RiDir
