/*
 * Decides whether git may run in a workspace repository whose folders or links lead outside the
 * workspace, and keeps the user's answers in a JSON file. refusal() has outsideParts() find where
 * the repository lies now, and if anything lies outside, isAllowed() looks for a stored grant
 * equal to that place. allow() adds a grant, writes the whole file and only then replaces the
 * grants in memory. Those grants are static and shared between threads: loaded() fills them on
 * first use and takes no lock itself, so its callers must hold it.
 */
#include "ide/git/GitFolderGrants.h"

#include "foundation/io/AtomicFileWriter.h"
#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonFileReading.h"
#include "foundation/json/JsonObject.h"
#include "foundation/json/JsonValue.h"
#include "foundation/lang/Exception.h"
#include "foundation/process/Process.h"

namespace RiDir {

using Vx::make;
using Vx::Ref;
using Vx::Json::JsonObject;
using Vx::Lang::String;
using StringRef = GitFolderGrants::StringRef;

namespace {

// The order matches the indexes of partOf(), which pairs each key with its field for both reading
// and writing.
const char* const placeKeys[] = {"workTree", "gitDir", "commonDir"};

// Index 0 is workTree, 1 is gitDir, and every other index gives commonDir, so callers keep to
// 0..2.
std::string* partOf(GitHelper::Place& place, int i) {
    return i == 0 ? &place.workTree : i == 1 ? &place.gitDir : &place.commonDir;
}

using WayOut = GitHelper::WayOut;
// A word's position is the number of its WayOut::Kind: allow() indexes by the kind and readWay()
// casts the position back. Reordering the words or the enum would change what stored grants mean.
const char* const wayKinds[] = {"link", "alternate", "unlooked"};

// A way out in words.
std::string wayInWords(const WayOut& way) {
    switch (way.kind) {
        case WayOut::Kind::Link:
            return way.to.empty() ? "where the link " + way.at + " leads cannot be told"
                                  : way.at + " leads to " + way.to;
        case WayOut::Kind::Alternate:
            return way.to.empty() ? way.at + " names an object folder that cannot be told"
                                  : way.at + " names the object folder " + way.to;
        case WayOut::Kind::Unlooked:
            break;
    }
    // Only the place is named here, since a look that was cut short has no target to tell.
    return way.at + " holds more folders than are looked through";
}

// So many ways out are told by the first few.
constexpr size_t waysTold = 3;

// A stored way out; false when it is not one.
bool readWay(const Ref<Vx::Json::JsonValue>& value, std::vector<WayOut>& ways) {
    // Appends to `ways` only when the whole entry is good. All three fields must be strings, but
    // "to" may be empty, which is how a target that cannot be told is stored.
    if (!value || !value->isObject()) return false;
    Ref<JsonObject> fields = value->asObject();
    std::string text[3];
    const char* const keys[] = {"kind", "at", "to"};
    for (int k = 0; k < 3; k++) {
        Ref<String> key = String::fromUtf8(keys[k]);
        Ref<Vx::Json::JsonValue> field = fields->has(key) ? fields->getValue(key) : nullptr;
        if (!field || !field->isString()) return false;
        text[k] = field->asString()->toStdString();
    }
    // For example, "alternate" matches at position 1, which is cast to the kind. An unknown word
    // falls through to false, and the caller then refuses the whole grant.
    for (int kind = 0; kind < 3; kind++)
        if (text[0] == wayKinds[kind]) {
            ways.push_back({static_cast<WayOut::Kind>(kind), text[1], text[2]});
            return true;
        }
    return false;
}

// The empty string stands for no workspace as well as for one whose real path cannot be found;
// isAllowed() and allow() both turn that away.
std::string realWorkspace(const StringRef& workspace) {
    if (String::isNullOrEmpty(workspace)) return {};
    return Vx::IO::File::realPathOf(workspace->toStdString());
}

}  // namespace

StringRef GitFolderGrants::path() { return VX_STR("config/git-folder-grants.json"); }

std::vector<std::string> GitFolderGrants::outsideParts(const StringRef& workspace, const StringRef& repoDir, Place& place) {
    VX_FRAME();
    std::vector<std::string> parts;
    place = Place{};
    // This test goes by the paths as written, so a link in the workspace still counts as its
    // repository. Where the link really leads is judged below, against the real folder.
    if (String::isNullOrEmpty(workspace) || String::isNullOrEmpty(repoDir) ||
        // The workspace's repositories as the registry names them, by the test it lists them by.
        !Vx::IO::File::isWithin(repoDir->view(), workspace->view()))
        return parts;
    std::string folder = realWorkspace(workspace);
    place = GitHelper::placeOf(repoDir, folder);
    // A folder that is not there runs no git at all.
    if (place.workTree.empty()) return parts;
    if (!Vx::IO::File::isWithin(place.workTree, folder)) parts.push_back("its folder leads to " + place.workTree);
    if (!Vx::IO::File::isWithin(place.gitDir, folder))
        parts.push_back(place.gitDir.empty() ? "where its git folder lies cannot be read"
                                             : "its git folder is " + place.gitDir);
    // placeOf() leaves commonDir unset when the git folder is unknown, and makes it equal to
    // gitDir when there is no commondir file. Both cases are passed over so that one cause is not
    // told twice.
    if (!place.gitDir.empty() && place.commonDir != place.gitDir && !Vx::IO::File::isWithin(place.commonDir, folder))
        parts.push_back(place.commonDir.empty() ? "where its branches and objects are kept cannot be read"
                                                : "its branches and objects are kept in " + place.commonDir);
    // With five ways out, the first three are put in words and the last entry says "and 2 more".
    // The full list stays in `place`, so a grant covers the untold ones too.
    for (size_t i = 0; i < place.ways.size() && i < waysTold; i++) parts.push_back(wayInWords(place.ways[i]));
    if (place.ways.size() > waysTold)
        parts.push_back("and " + std::to_string(place.ways.size() - waysTold) +
                        " more links or alternates that lead out");
    return parts;
}

// Puts "; " before every part but the first, so "a" and "b" give "a; b"; no parts give an empty
// text.
std::string GitFolderGrants::describe(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
    return text;
}

// Returns a reference to the shared map, so the caller must hold the lock for as long as it uses
// it. The mutex is not recursive: locking it here as well would block callers that already have
// it.
GitFolderGrants::Grants& GitFolderGrants::loaded() {
    if (read) return grants;
    read = true;
    grants.clear();
    // A grant that is not whole allows nothing and is told; a file that cannot be taken is kept
    // beside before the next grant replaces it.
    Vx::Json::JsonFileReading reading(path(), Vx::Json::JsonFileReading::Written::Back);
    Vx::Json::JsonFields workspaces = reading.root();
    for (const Ref<String>& name : workspaces.keys()) {
        Vx::Json::JsonFields byRepo = workspaces.fields(name);
        for (const Ref<String>& folder : byRepo.keys()) {
            Ref<Vx::Json::JsonValue> stored = byRepo.value(folder);
            Place place;
            // `whole` turns false at the first missing or mistyped field and stops the loops, so a
            // half-filled place never reaches the grants.
            bool whole = stored->isObject();
            Ref<JsonObject> fields = whole ? stored->asObject() : nullptr;
            for (int k = 0; k < 3 && whole; k++) {
                Ref<String> key = String::fromUtf8(placeKeys[k]);
                Ref<Vx::Json::JsonValue> value = fields->has(key) ? fields->getValue(key) : nullptr;
                if (value && value->isString())
                    *partOf(place, k) = value->asString()->toStdString();
                else
                    whole = false;
            }
            Ref<String> waysKey = VX_STR("ways");
            // A grant without "ways" is still whole and has an empty list; one whose "ways" is
            // something other than an array is refused.
            Ref<Vx::Json::JsonValue> ways = whole && fields->has(waysKey) ? fields->getValue(waysKey) : nullptr;
            if (ways && ways->isArray()) {
                Ref<Vx::Json::JsonArray> list = ways->asArray();
                for (int32_t w = 0; w < list->size() && whole; w++) whole = readWay(list->getValue(w), place.ways);
            } else if (ways) {
                whole = false;
            }
            if (whole)
                grants[name->toStdString()][folder->toStdString()] = place;
            else
                byRepo.refuse(folder, "a whole grant");
        }
    }
    return grants;
}

// Grants are looked up by the workspace's real path but by the repository folder's text as given,
// so another spelling of the same repository folder finds no grant. An unknown workspace allows
// nothing.
bool GitFolderGrants::isAllowed(const StringRef& workspace, const StringRef& repoDir, const Place& place) {
    VX_FRAME();
    std::string folder = realWorkspace(workspace);
    if (folder.empty() || String::isNullOrEmpty(repoDir)) return false;
    std::lock_guard<std::mutex> guard(lock);
    Grants& all = loaded();
    auto repos = all.find(folder);
    if (repos == all.end()) return false;
    auto granted = repos->second.find(repoDir->toStdString());
    // Finding the repository is not enough: the stored place must equal the one passed in, so a
    // yes does not carry over once the repository leads elsewhere.
    return granted != repos->second.end() && granted->second == place;
}

StringRef GitFolderGrants::refusal(const StringRef& workspace, const StringRef& repoDir) {
    VX_FRAME();
    Place place;
    std::vector<std::string> parts = outsideParts(workspace, repoDir, place);
    // The place is looked up on disk before isAllowed() takes the lock, so a long walk through a
    // git folder does not hold up other threads. A repository that stays inside never needs the
    // grants.
    if (parts.empty() || isAllowed(workspace, repoDir, place)) return nullptr;
    return String::fromUtf8("git was not run: " + repoDir->toStdString() + " reaches outside the workspace (" +
                            describe(parts) + "), and it was not allowed there in the Git side bar.");
}

void GitFolderGrants::allow(const StringRef& workspace, const StringRef& repoDir, const Place& place) {
    VX_FRAME();
    std::string folder = realWorkspace(workspace);
    if (folder.empty() || String::isNullOrEmpty(repoDir)) VX_FAIL("the workspace folder cannot be found");
    std::lock_guard<std::mutex> guard(lock);
    // Works on a copy, since a failed write must not leave the new grant in memory. The lock is
    // held until the end, so two grants made at once cannot overwrite each other.
    Grants next = loaded();
    next[folder][repoDir->toStdString()] = place;
    auto top = make<JsonObject>();
    // Every workspace is written out again, because the file is replaced as a whole and a grant
    // left out here would be lost.
    for (const auto& [workspaceKey, repos] : next) {
        auto byRepo = make<JsonObject>();
        for (const auto& [repo, allowed] : repos) {
            auto fields = make<JsonObject>();
            // partOf() takes a Place it may change, and the map's entries are const in this loop.
            Place copy = allowed;
            for (int k = 0; k < 3; k++) fields->putString(String::fromUtf8(placeKeys[k]), String::fromUtf8(*partOf(copy, k)));
            auto ways = make<Vx::Json::JsonArray>();
            for (const WayOut& way : allowed.ways) {
                auto entry = make<JsonObject>();
                entry->putString(VX_STR("kind"), String::fromUtf8(wayKinds[static_cast<int>(way.kind)]));
                entry->putString(VX_STR("at"), String::fromUtf8(way.at));
                entry->putString(VX_STR("to"), String::fromUtf8(way.to));
                ways->addObject(entry);
            }
            fields->putArray(VX_STR("ways"), ways);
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
    // The lock keeps another thread from using the map while it is cleared. Nothing is read here;
    // the next call of loaded() does that.
    std::lock_guard<std::mutex> guard(lock);
    read = false;
    grants.clear();
}

}  // namespace RiDir
