// RiDir::Settings: the model of the IDE's main settings file, "config/settings.json".
//
// One instance is current for the whole run (`current`, set by start-up before it loads) and
// every writer writes the whole instance, so all writers share that one. The workspace folder
// is the open workspace and is never stored; the other fifteen fields are stored under their
// own names. Loading keeps the defaults of absent keys, clamps numbers into their bounds and
// takes every key on its own: a value of the wrong type keeps that key's default (a list keeps
// its good entries), and the user is told which (Vx::Json::JsonFileReading).
//
// `current` is read on worker threads too (search, git, the tool search path, the agent's
// download tools), so it is a snapshot slot: a published instance is never changed. Editors
// take a `copy`, change it and publish it (`update`, `updateAndSave`); loading and saving run on
// the main thread.
#pragma once

#include <cstdint>
#include <functional>

#include "foundation/collections/List.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"
#include "ide/settings/SnapshotSlot.h"

namespace RiDir {

class Settings : public Vx::Lang::Object {
    VX_OBJECT(Settings, "RiDir.Settings", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using PathList = Vx::Collections::List<StringRef>;

    explicit Settings(const StringRef& workspaceFolder);

    // A new instance with the same values (its own command-folder list), for editing.
    Vx::Ref<Settings> copy() const;
    // Copies the current instance (a default one when none is current), lets `edit` change
    // the copy and publishes it. Main thread.
    static Vx::Ref<Settings> update(const std::function<void(Settings&)>& edit);
    // The same, but the copy is saved before it is published; a failed save raises and leaves
    // the current instance (and the file) as they were.
    static Vx::Ref<Settings> updateAndSave(const std::function<void(Settings&)>& edit);

    StringRef workspaceFolder;
    bool hideInfoFiles = false;
    bool hideGitFolders = false;
    bool hideDovraFolders = false;
    StringRef aminetDownloadPath;
    StringRef markdownDefaultView;
    StringRef findExcludePatterns;
    StringRef virtualDrives;
    StringRef virtualDrivesPendingDelete;
    bool syntaxHighlightingEnabled = true;
    StringRef gitPath;
    Vx::Ref<PathList> commandPaths;
    int32_t gitRepoScanDepth = defaultGitRepoScanDepth;
    int32_t mouseWheelSpeed = 1;
    bool mouseWheelInvert = false;
    int32_t cliStackSize = defaultCliStackSize;
    // Where the built-in AI providers send their requests; a server speaking the same
    // interface (a local model server) works by changing them.
    StringRef openaiBaseUrl;
    StringRef anthropicBaseUrl;
    // The extension registry's address; empty until the user sets one.
    StringRef registryBaseUrl;
    // How long a script on the main thread may run before it is stopped.
    int32_t scriptTimeLimitSeconds = defaultScriptTimeLimitSeconds;
    // How much an extension install may unpack: the files' total size in bytes and their number.
    int32_t extensionUnpackMaxBytes = defaultExtensionUnpackMaxBytes;
    int32_t extensionUnpackMaxEntries = defaultExtensionUnpackMaxEntries;

    void load();
    // Writes the twenty-one stored keys; a failure to make the folder or write the file raises.
    // Through the replace-file path: a failed save leaves the old file whole.
    void save();
    // The text save writes.
    StringRef toJsonText() const;
    void applyInputSettings();
    // Sets gitPath of this instance to `path` (flag true) or to none; saves and answers true
    // only on a change. Call it on a copy, then publish the copy.
    bool applyGitProviderWith(bool useGivenPath, const StringRef& path);
    bool applyGitProvider(bool useGivenPath);

    static StringRef defaultDownloadPath();
    static StringRef settingsDir();
    static StringRef settingsPath();
    static StringRef joinPath(const StringRef& first, const StringRef& second);
    static StringRef joinPathPublic(const StringRef& first, const StringRef& second);

    static SnapshotSlot<Settings> current;
    static inline StringRef defaultFindExcludePatterns =
        VX_STR(".git,.dovra,.svn,builds,build,test-builds,o,node_modules,dependencies,*.o,*.lha,*.info");
    static inline StringRef configDir = VX_STR("config");
    static inline StringRef settingsFileName = VX_STR("settings.json");
    static inline StringRef defaultGitPath = VX_STR("");
    static constexpr int32_t defaultGitRepoScanDepth = 3;
    static constexpr int32_t minGitRepoScanDepth = 0;
    static constexpr int32_t maxGitRepoScanDepth = 16;
    static constexpr int32_t defaultCliStackSize = 100000;
    static constexpr int32_t minCliStackSize = 8192;
    static constexpr int32_t maxCliStackSize = 4000000;
    static constexpr int32_t defaultScriptTimeLimitSeconds = 10;
    static constexpr int32_t minScriptTimeLimitSeconds = 1;
    static constexpr int32_t maxScriptTimeLimitSeconds = 3600;
    static constexpr int32_t defaultExtensionUnpackMaxBytes = 268435456;
    static constexpr int32_t minExtensionUnpackMaxBytes = 1048576;
    static constexpr int32_t maxExtensionUnpackMaxBytes = 2147483647;
    static constexpr int32_t defaultExtensionUnpackMaxEntries = 20000;
    static constexpr int32_t minExtensionUnpackMaxEntries = 1;
    static constexpr int32_t maxExtensionUnpackMaxEntries = 1000000;
    static inline StringRef defaultOpenaiBaseUrl = VX_STR("https://api.openai.com");
    static inline StringRef defaultAnthropicBaseUrl = VX_STR("https://api.anthropic.com");
    static inline StringRef gitExtensionName = VX_STR("vx-git");
    static inline StringRef gitExtensionProgram = VX_STR("ostrel:extensions/vx-git/vx-git");
    static inline StringRef systemGitExtensionName = VX_STR("git-system");
    static inline StringRef systemGitProgram = VX_STR("git");
};

}  // namespace RiDir
