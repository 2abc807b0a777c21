/*
 * Holds the settings, moves them between memory and the JSON file, and publishes changed versions.
 * An edit runs on a copy of the current instance, which then replaces it in the slot, so a reader
 * holding the old one sees no change under its hands. Loading fills an instance in place, and
 * saving turns the whole instance into text before the file is replaced. The end of the file picks
 * a git program from the installed extensions when no path is set.
 */
#include "ide/settings/Settings.h"

#include "foundation/io/AtomicFileWriter.h"
#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonFileReading.h"
#include "foundation/json/JsonObject.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/Runtime.h"
#include "foundation/process/Environment.h"
#include "ide/extensions/ExtensionCatalog.h"
#include "ide/extensions/ExtensionManager.h"
#include "ide/program/Program.h"
#include "ide/settings/WholeNumber.h"
#include "toolkit/view/ScrollConfig.h"

namespace RiDir {

using Vx::Ref;
using Vx::Json::JsonArray;
using Vx::Json::JsonObject;
using Vx::Lang::String;

namespace {

using Vx::Json::JsonFields;

// A string setting whose empty value in the file means "keep the default".
void readNonEmpty(const JsonFields& file, const Ref<String>& key, Ref<String>& field) {
    Ref<String> value;
    // The text lands in a local first, so an empty string in the file cannot overwrite the field.
    if (file.readString(key, value) && !value->isEmpty()) field = value;
}

}  // namespace

SnapshotSlot<Settings> Settings::current;

// Sets the defaults that are not given in the class. The wheel speed here takes the place of the 1
// in its declaration, so the default follows ScrollConfig's lower bound.
Settings::Settings(const StringRef& workspaceFolder)
    : workspaceFolder(workspaceFolder),
      aminetDownloadPath(defaultDownloadPath()),
      markdownDefaultView(VX_STR("split")),
      findExcludePatterns(defaultFindExcludePatterns),
      virtualDrives(VX_STR("")),
      virtualDrivesPendingDelete(VX_STR("")),
      gitPath(defaultGitPath),
      commandPaths(Vx::make<PathList>()),
      mouseWheelSpeed(Vx::Uix::ScrollConfig::minWheelSpeed),
      openaiBaseUrl(defaultOpenaiBaseUrl),
      anthropicBaseUrl(defaultAnthropicBaseUrl),
      registryBaseUrl(VX_STR("")) {}

// The constructor fills in defaults and each one is then overwritten. A new setting must be added
// here as well as in load and toJsonText; left out here, it would fall back to its default on the
// next edit of any other setting.
Ref<Settings> Settings::copy() const {
    VX_FRAME();
    auto next = Vx::make<Settings>(workspaceFolder);
    next->hideInfoFiles = hideInfoFiles;
    next->hideGitFolders = hideGitFolders;
    next->hideDovraFolders = hideDovraFolders;
    next->aminetDownloadPath = aminetDownloadPath;
    next->markdownDefaultView = markdownDefaultView;
    next->findExcludePatterns = findExcludePatterns;
    next->virtualDrives = virtualDrives;
    next->virtualDrivesPendingDelete = virtualDrivesPendingDelete;
    next->syntaxHighlightingEnabled = syntaxHighlightingEnabled;
    next->gitPath = gitPath;
    // The list is made anew because a shared one would let an edit of the copy change what a
    // worker thread is iterating.
    next->commandPaths = Vx::make<PathList>();
    if (commandPaths)
        for (const auto& item : *commandPaths) next->commandPaths->add(item);
    next->gitRepoScanDepth = gitRepoScanDepth;
    next->mouseWheelSpeed = mouseWheelSpeed;
    next->mouseWheelInvert = mouseWheelInvert;
    next->cliStackSize = cliStackSize;
    next->openaiBaseUrl = openaiBaseUrl;
    next->anthropicBaseUrl = anthropicBaseUrl;
    next->registryBaseUrl = registryBaseUrl;
    next->scriptTimeLimitSeconds = scriptTimeLimitSeconds;
    next->extensionUnpackMaxBytes = extensionUnpackMaxBytes;
    next->extensionUnpackMaxEntries = extensionUnpackMaxEntries;
    return next;
}

// Nothing is written to disk here: the change reaches the file only when this instance, or a later
// copy of it, is saved.
Ref<Settings> Settings::update(const std::function<void(Settings&)>& edit) {
    VX_FRAME();
    // Read once into a local, so the null test and the copy concern the same instance.
    Ref<Settings> now = current.get();
    Ref<Settings> next = now ? now->copy() : Vx::make<Settings>(String::empty());
    if (edit) edit(*next);
    current = next;
    return next;
}

Ref<Settings> Settings::updateAndSave(const std::function<void(Settings&)>& edit) {
    VX_FRAME();
    Ref<Settings> now = current.get();
    Ref<Settings> next = now ? now->copy() : Vx::make<Settings>(String::empty());
    if (edit) edit(*next);
    next->save();
    current = next;
    return next;
}

// A key that is absent keeps whatever the field already holds, so defaults result only when this
// runs on a fresh instance.
void Settings::load() {
    VX_FRAME();
    StringRef path = settingsPath();
    if (!path || path->isEmpty()) return;
    // Every key on its own: a value that cannot be taken keeps that key's default, and the
    // file as it was is kept beside before a save replaces it.
    Vx::Json::JsonFileReading file(path, Vx::Json::JsonFileReading::Written::Back);
    JsonFields root = file.root();
    root.readBool(VX_STR("hideInfoFiles"), hideInfoFiles);
    root.readBool(VX_STR("hideGitFolders"), hideGitFolders);
    root.readBool(VX_STR("hideDovraFolders"), hideDovraFolders);
    readNonEmpty(root, VX_STR("aminetDownloadPath"), aminetDownloadPath);
    readNonEmpty(root, VX_STR("markdownDefaultView"), markdownDefaultView);
    // These keys go through readString and not readNonEmpty because empty is a real choice for
    // them: a user who clears the exclude patterns finds them still cleared after a restart.
    root.readString(VX_STR("virtualDrives"), virtualDrives);
    root.readString(VX_STR("virtualDrivesPendingDelete"), virtualDrivesPendingDelete);
    root.readString(VX_STR("findExcludePatterns"), findExcludePatterns);
    root.readBool(VX_STR("syntaxHighlightingEnabled"), syntaxHighlightingEnabled);
    readNonEmpty(root, VX_STR("gitPath"), gitPath);
    Vx::Json::JsonItems folders = root.items(VX_STR("commandPaths"));
    // A list that is present replaces the old one whole, even when no entry survives. For example,
    // ["  /opt/bin ", "", 5] gives the single entry "/opt/bin": the blank is dropped after
    // trimming and the number is skipped.
    if (folders.present()) {
        Ref<PathList> paths = Vx::make<PathList>();
        for (int32_t i = 0; i < folders.size(); ++i) {
            Ref<String> item;
            if (!folders.readString(i, item)) continue;
            item = item->trim();
            if (!item->isEmpty()) paths->add(item);
        }
        commandPaths = paths;
    }
    // Out-of-range numbers move to the nearest bound: a depth of 40 becomes 16 and -2 becomes 0.
    WholeNumber::readClamped(root, VX_STR("gitRepoScanDepth"), minGitRepoScanDepth, maxGitRepoScanDepth,
                             gitRepoScanDepth);
    WholeNumber::readClamped(root, VX_STR("mouseWheelSpeed"), Vx::Uix::ScrollConfig::minWheelSpeed,
                             Vx::Uix::ScrollConfig::maxWheelSpeed, mouseWheelSpeed);
    root.readBool(VX_STR("mouseWheelInvert"), mouseWheelInvert);
    WholeNumber::readClamped(root, VX_STR("cliStackSize"), minCliStackSize, maxCliStackSize, cliStackSize);
    readNonEmpty(root, VX_STR("openaiBaseUrl"), openaiBaseUrl);
    readNonEmpty(root, VX_STR("anthropicBaseUrl"), anthropicBaseUrl);
    root.readString(VX_STR("registryBaseUrl"), registryBaseUrl);
    WholeNumber::readClamped(root, VX_STR("scriptTimeLimitSeconds"), minScriptTimeLimitSeconds,
                             maxScriptTimeLimitSeconds, scriptTimeLimitSeconds);
    WholeNumber::readClamped(root, VX_STR("extensionUnpackMaxBytes"), minExtensionUnpackMaxBytes,
                             maxExtensionUnpackMaxBytes, extensionUnpackMaxBytes);
    WholeNumber::readClamped(root, VX_STR("extensionUnpackMaxEntries"), minExtensionUnpackMaxEntries,
                             maxExtensionUnpackMaxEntries, extensionUnpackMaxEntries);
    file.finish();
}

void Settings::save() {
    VX_FRAME();
    // The folder must exist before the file can be written into it; creating it is tried only when
    // it is absent, as on a first run.
    if (!Vx::IO::File(settingsDir()).exists() && !Vx::IO::File::createDirectory(settingsDir()))
        VX_FAIL(String::concat({VX_STR("Settings: cannot create folder ").get(), settingsDir().get()}));
    Vx::IO::AtomicFileWriter::replaceContents(settingsPath(), toJsonText());
}

Settings::StringRef Settings::toJsonText() const {
    VX_FRAME();
    Ref<JsonObject> object = Vx::make<JsonObject>();
    object->putBool(VX_STR("hideInfoFiles"), hideInfoFiles);
    object->putBool(VX_STR("hideGitFolders"), hideGitFolders);
    object->putBool(VX_STR("hideDovraFolders"), hideDovraFolders);
    object->putString(VX_STR("aminetDownloadPath"), aminetDownloadPath);
    object->putString(VX_STR("markdownDefaultView"), markdownDefaultView);
    object->putString(VX_STR("findExcludePatterns"), findExcludePatterns);
    object->putString(VX_STR("virtualDrives"), virtualDrives);
    object->putString(VX_STR("virtualDrivesPendingDelete"), virtualDrivesPendingDelete);
    object->putBool(VX_STR("syntaxHighlightingEnabled"), syntaxHighlightingEnabled);
    object->putString(VX_STR("gitPath"), gitPath);
    Ref<JsonArray> paths = Vx::make<JsonArray>();
    for (auto& item : commandPaths) paths->addString(item);
    object->putArray(VX_STR("commandPaths"), paths);
    object->putInt(VX_STR("gitRepoScanDepth"), gitRepoScanDepth);
    object->putInt(VX_STR("cliStackSize"), cliStackSize);
    object->putInt(VX_STR("mouseWheelSpeed"), mouseWheelSpeed);
    object->putBool(VX_STR("mouseWheelInvert"), mouseWheelInvert);
    object->putString(VX_STR("openaiBaseUrl"), openaiBaseUrl);
    object->putString(VX_STR("anthropicBaseUrl"), anthropicBaseUrl);
    object->putString(VX_STR("registryBaseUrl"), registryBaseUrl);
    object->putInt(VX_STR("scriptTimeLimitSeconds"), scriptTimeLimitSeconds);
    object->putInt(VX_STR("extensionUnpackMaxBytes"), extensionUnpackMaxBytes);
    object->putInt(VX_STR("extensionUnpackMaxEntries"), extensionUnpackMaxEntries);
    return object->toJsonString();
}

// Copies the wheel fields into the toolkit's static configuration. Neither load nor update does
// this, so a changed wheel setting has no effect until this is called.
void Settings::applyInputSettings() {
    Vx::Uix::ScrollConfig::wheelSpeed = mouseWheelSpeed;
    Vx::Uix::ScrollConfig::invertWheel = mouseWheelInvert;
}

bool Settings::applyGitProviderWith(bool useGivenPath, const StringRef& path) {
    VX_FRAME();
    StringRef target = useGivenPath ? path : defaultGitPath;
    // A null on either side counts as a change and goes on to the save.
    if (gitPath && target && gitPath->equals(target.get())) return false;
    gitPath = target;
    // The field is already changed when this runs, so a save that raises leaves this instance
    // differing from the file. On an unpublished copy that does no harm, as the copy is simply
    // dropped.
    save();
    return true;
}

bool Settings::applyGitProvider(bool useGivenPath) {
    VX_FRAME();
    return applyGitProviderWith(useGivenPath, gitExtensionProgram);
}

Settings::StringRef Settings::defaultDownloadPath() {
    VX_FRAME();
    StringRef platform = Vx::Lang::Runtime::getPlatform();
    // Matches anywhere in the platform name, in lower case only. These systems get the RAM disk,
    // as does a host without a HOME value.
    if (platform && (platform->view().find("amiga") != std::string_view::npos ||
                     platform->view().find("morphos") != std::string_view::npos))
        return VX_STR("RAM:");
    StringRef home = Vx::Lang::Environment::get(VX_STR("HOME"));
    if (!home || home->isEmpty()) return VX_STR("RAM:");
    return joinPath(home, VX_STR("Downloads"));
}

Settings::StringRef Settings::settingsDir() { return configDir; }

Settings::StringRef Settings::settingsPath() { return joinPath(settingsDir(), settingsFileName); }

Settings::StringRef Settings::joinPath(const StringRef& first, const StringRef& second) {
    VX_FRAME();
    // An empty first part gives the second alone, with no leading slash. A part ending in "/" or
    // ":" needs no separator, so "RAM:" and "T" give "RAM:T", while "config" and "settings.json"
    // give "config/settings.json".
    if (!first || first->isEmpty()) return second;
    if (first->endsWith(VX_STR("/")) || first->endsWith(VX_STR(":")))
        return String::concat({first.get(), second.get()});
    return String::concat({first.get(), VX_STR("/").get(), second.get()});
}

Settings::StringRef Settings::joinPathPublic(const StringRef& first, const StringRef& second) {
    return joinPath(first, second);
}

void Program::reconcileGitProvider(const Ref<Modules::Extensions::ExtensionCatalog>& catalog) {
    VX_FRAME();
    Ref<Settings> settings = Settings::current;
    if (!settings) return;
    // A path that is already set wins, so this never overrides the user's choice.
    if (settings->gitPath && !settings->gitPath->isEmpty()) return;
    if (!catalog) return;
    using Modules::Extensions::ExtensionManager;
    Ref<String> program;
    // The bundled extension is preferred: with both installed the path becomes
    // gitExtensionProgram, and with only the system one it becomes "git".
    auto git = catalog->findByLocalName(Settings::gitExtensionName);
    if (git && ExtensionManager::isInstalled(git)) {
        program = Settings::gitExtensionProgram;
    } else {
        auto systemGit = catalog->findByLocalName(Settings::systemGitExtensionName);
        if (systemGit && ExtensionManager::isInstalled(systemGit)) program = Settings::systemGitProgram;
    }
    // With neither installed the path stays unset, so a later call can still choose one.
    if (!program) return;
    // The published instance stays as it is; the changed copy is saved, then published.
    Ref<Settings> draft = settings->copy();
    if (draft->applyGitProviderWith(true, program)) Settings::current = draft;
}

}  // namespace RiDir
