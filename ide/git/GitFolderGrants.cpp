#include "ide/git/GitFolderGrants.h"

#include "foundation/io/AtomicFileWriter.h"
#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/json/JsonObject.h"
#include "foundation/json/JsonParser.h"
#include "foundation/json/JsonValue.h"
#include "foundation/lang/Exception.h"
#include "foundation/process/Process.h"
#include "foundation/util/TextParser.h"

namespace RiDir {

using Vx::make;
using Vx::Ref;
using Vx::Json::JsonObject;
using Vx::Lang::String;
using StringRef = GitFolderGrants::StringRef;

namespace {

const char* const placeKeys[] = {"workTree", "gitDir", "commonDir"};

std::string* partOf(GitHelper::Place& place, int i) {
    return i == 0 ? &place.workTree : i == 1 ? &place.gitDir : &place.commonDir;
}

// Whether the real path lies in the real folder (or is it).
bool within(const std::string& path, const std::string& folder) {
    if (path.empty() || folder.empty()) return false;
    if (path == folder || folder == "/") return true;
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// Whether the repository folder is the workspace or lies below it, as the registry names them.
bool belongsToWorkspace(const std::string& workspace, const std::string& repo) {
    if (workspace.empty() || repo.empty()) return false;
    if (repo == workspace) return true;
    bool separated = workspace.back() == '/' || workspace.back() == ':';
    return repo.size() > workspace.size() && repo.compare(0, workspace.size(), workspace) == 0 &&
           (separated || repo[workspace.size()] == '/');
}

std::string realWorkspace(const StringRef& workspace) {
    if (String::isNullOrEmpty(workspace)) return {};
    char* real = ::realpath(workspace->cString(), nullptr);
    if (!real) return {};
    std::string out(real);
    std::free(real);
    return out;
}

}  // namespace

StringRef GitFolderGrants::path() { return VX_STR("config/git-folder-grants.json"); }

std::vector<std::string> GitFolderGrants::outsideParts(const StringRef& workspace, const StringRef& repoDir, Place& place) {
    VX_FRAME();
    std::vector<std::string> parts;
    place = Place{};
    if (String::isNullOrEmpty(workspace) || String::isNullOrEmpty(repoDir) ||
        !belongsToWorkspace(workspace->toStdString(), repoDir->toStdString()))
        return parts;
    place = GitHelper::placeOf(repoDir);
    // A folder that is not there runs no git at all.
    if (place.workTree.empty()) return parts;
    std::string folder = realWorkspace(workspace);
    if (!within(place.workTree, folder)) parts.push_back("its folder leads to " + place.workTree);
    if (!within(place.gitDir, folder))
        parts.push_back(place.gitDir.empty() ? "where its git folder lies cannot be read"
                                             : "its git folder is " + place.gitDir);
    if (!place.gitDir.empty() && place.commonDir != place.gitDir && !within(place.commonDir, folder))
        parts.push_back(place.commonDir.empty() ? "where its branches and objects are kept cannot be read"
                                                : "its branches and objects are kept in " + place.commonDir);
    return parts;
}

std::string GitFolderGrants::describe(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
    return text;
}

GitFolderGrants::Grants& GitFolderGrants::loaded() {
    if (read) return grants;
    read = true;
    grants.clear();
    try {
        Vx::IO::File file(path());
        if (!file.exists() || file.isDirectory()) return grants;
        Ref<String> text = Vx::IO::readFromFile(path());
        if (String::isNullOrEmpty(text)) return grants;
        Vx::Json::JsonParser parser(make<Vx::Util::Parsers::Text::TextParser>(text));
        Ref<Vx::Json::JsonValue> top = parser.parse();
        if (!top || !top->isObject()) return grants;
        Ref<JsonObject> workspaces = top->asObject();
        Ref<Vx::Collections::List<Ref<String>>> names = workspaces->keys();
        for (int32_t i = 0; i < names->getSize(); i++) {
            Ref<Vx::Json::JsonValue> repos = workspaces->getValue(names->get(i));
            if (!repos || !repos->isObject()) continue;
            Ref<JsonObject> byRepo = repos->asObject();
            Ref<Vx::Collections::List<Ref<String>>> folders = byRepo->keys();
            for (int32_t j = 0; j < folders->getSize(); j++) {
                Ref<Vx::Json::JsonValue> stored = byRepo->getValue(folders->get(j));
                if (!stored || !stored->isObject()) continue;
                Ref<JsonObject> fields = stored->asObject();
                Place place;
                bool whole = true;
                for (int k = 0; k < 3; k++) {
                    Ref<String> key = String::fromUtf8(placeKeys[k]);
                    Ref<Vx::Json::JsonValue> value = fields->has(key) ? fields->getValue(key) : nullptr;
                    if (value && value->isString())
                        *partOf(place, k) = value->asString()->toStdString();
                    else
                        whole = false;
                }
                if (whole) grants[names->get(i)->toStdString()][folders->get(j)->toStdString()] = place;
            }
        }
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        // A damaged grant file allows nothing; the next grant writes a sound one.
    }
    return grants;
}

bool GitFolderGrants::isAllowed(const StringRef& workspace, const StringRef& repoDir, const Place& place) {
    VX_FRAME();
    std::string folder = realWorkspace(workspace);
    if (folder.empty() || String::isNullOrEmpty(repoDir)) return false;
    std::lock_guard<std::mutex> guard(lock);
    Grants& all = loaded();
    auto repos = all.find(folder);
    if (repos == all.end()) return false;
    auto granted = repos->second.find(repoDir->toStdString());
    return granted != repos->second.end() && granted->second == place;
}

StringRef GitFolderGrants::refusal(const StringRef& workspace, const StringRef& repoDir) {
    VX_FRAME();
    Place place;
    std::vector<std::string> parts = outsideParts(workspace, repoDir, place);
    if (parts.empty() || isAllowed(workspace, repoDir, place)) return nullptr;
    return String::fromUtf8("git was not run: " + repoDir->toStdString() + " reaches outside the workspace (" +
                            describe(parts) + "), and it was not allowed there in the Git side bar.");
}

void GitFolderGrants::allow(const StringRef& workspace, const StringRef& repoDir, const Place& place) {
    VX_FRAME();
    std::string folder = realWorkspace(workspace);
    if (folder.empty() || String::isNullOrEmpty(repoDir)) VX_FAIL("the workspace folder cannot be found");
    std::lock_guard<std::mutex> guard(lock);
    Grants next = loaded();
    next[folder][repoDir->toStdString()] = place;
    auto top = make<JsonObject>();
    for (const auto& [workspaceKey, repos] : next) {
        auto byRepo = make<JsonObject>();
        for (const auto& [repo, allowed] : repos) {
            auto fields = make<JsonObject>();
            Place copy = allowed;
            for (int k = 0; k < 3; k++) fields->putString(String::fromUtf8(placeKeys[k]), String::fromUtf8(*partOf(copy, k)));
            byRepo->putObject(String::fromUtf8(repo), fields);
        }
        top->putObject(String::fromUtf8(workspaceKey), byRepo);
    }
    Vx::IO::File::createDirectories(VX_STR("config"));
    Vx::IO::AtomicFileWriter::replaceContents(path(), top->toJsonString());
    // Only a grant on disk holds: a failed save above leaves the grants as they were.
    grants = std::move(next);
}

void GitFolderGrants::reload() {
    std::lock_guard<std::mutex> guard(lock);
    read = false;
    grants.clear();
}

}  // namespace RiDir
