/*
 * Finds workspace templates on disk and writes the menu entries of a chosen one into a workspace.
 * Listing and applying both go through readRoot, which checks the id before a path is made of it
 * and answers null for a file it cannot use. Listing then filters by runsHere and picks out the
 * texts to show; applying picks one array of "menus" and writes it through WorkspaceFiles. The
 * only state they share is templatesFolder, a path relative to the working folder. scriptPathIn
 * stands apart from the template files: it resolves a script's path and confines it to a folder.
 */
#include "ide/workspace/WorkspaceTemplate.h"

#include "foundation/io/AtomicFileWriter.h"
#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonParser.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "foundation/lang/Runtime.h"
#include "foundation/process/Process.h"
#include "foundation/util/TextParser.h"
#include "ide/cli/WorkspaceMenus.h"
#include "ide/workspace/WorkspaceFiles.h"

namespace RiDir {

using Vx::Ref;
using Vx::IO::File;
using Vx::Json::JsonArray;
using Vx::Json::JsonObject;
using Vx::Lang::String;

namespace {

// The member as a string when present; raises when it is present with another kind.
Ref<String> optionalString(const Ref<JsonObject>& root, const Ref<String>& key, const Ref<String>& fallback) {
    return root->has(key) ? root->getString(key) : fallback;
}

bool isFile(const Ref<String>& path) {
    File file(path);
    return file.exists() && !file.isDirectory();
}

}  // namespace

// The names in the initializers' parentheses are the parameters, which hide the fields. A null
// argument becomes the empty string.
WorkspaceTemplate::WorkspaceTemplate(const StringRef& id, const StringRef& name, const StringRef& description)
    : id(id ? id : String::empty()),
      name(name ? name : String::empty()),
      description(description ? description : String::empty()) {}

Ref<WorkspaceTemplate::TemplateList> WorkspaceTemplate::list() { return list(Vx::Lang::Runtime::getPlatform()); }

Ref<WorkspaceTemplate::TemplateList> WorkspaceTemplate::list(const StringRef& platform) {
    VX_FRAME();
    auto found = Vx::make<TemplateList>();
    File folder(templatesFolder);
    if (!folder.exists() || !folder.isDirectory()) return found;
    Ref<Vx::Lang::Array<Ref<String>>> entries = folder.list();
    Ref<String> suffix = VX_STR(".json");
    // The listing itself may be null; the loop then does not run and the list stays empty.
    for (uint32_t i = 0; entries && i < entries->length(); i++) {
        Ref<String> base = File(entries->data()[i]).getName();
        if (!base->endsWith(suffix)) continue;
        // Cuts the suffix off: "node.json" has 9 characters and the suffix 5, so the id is the
        // first 4, "node". A file named just ".json" gives an empty id, which isSafeId refuses
        // further down.
        Ref<String> id = base->substring(0, static_cast<uint32_t>(base->length() - suffix->length()));
        // Null covers a broken file as well as one meant for other platforms; either is skipped
        // without ending the listing.
        if (Ref<WorkspaceTemplate> meta = readMeta(id, platform)) found->add(meta);
    }
    return found;
}

Ref<WorkspaceTemplate> WorkspaceTemplate::readMeta(const StringRef& id) {
    return readMeta(id, Vx::Lang::Runtime::getPlatform());
}

Ref<WorkspaceTemplate> WorkspaceTemplate::readMeta(const StringRef& id, const StringRef& platform) {
    VX_FRAME();
    Ref<JsonObject> root = readRoot(id);
    if (!root) return nullptr;
    try {
        // Inside the try because a "platforms" of the wrong kind raises, and one bad file must not
        // break the whole listing.
        if (!runsHere(root, platform)) return nullptr;
        // A template without a name is shown under its id.
        Ref<String> name = optionalString(root, VX_STR("name"), id);
        Ref<String> description = optionalString(root, VX_STR("description"), String::empty());
        return Vx::make<WorkspaceTemplate>(id, name, description);
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        // A key of the wrong kind: the file is left out like an unreadable one.
        return nullptr;
    }
}

bool WorkspaceTemplate::runsHere(const Ref<JsonObject>& root) {
    return runsHere(root, Vx::Lang::Runtime::getPlatform());
}

bool WorkspaceTemplate::runsHere(const Ref<JsonObject>& root, const StringRef& platform) {
    VX_FRAME();
    Ref<String> key = VX_STR("platforms");
    if (!root->has(key)) return true;
    Ref<JsonArray> platforms = root->getJsonArray(key);
    // An empty array limits nothing, just like a missing key.
    if (platforms->isEmpty()) return true;
    for (int32_t i = 0; i < platforms->size(); i++) {
        Ref<Vx::Json::JsonValue> value = platforms->getValue(i);
        // Entries that are not strings are passed over, but they still make the array non-empty: a
        // list of numbers alone offers the template nowhere. A null platform matches no entry, so
        // it gets only templates without a limit.
        if (value && value->isString() && platform && value->asString()->equals(platform.get())) return true;
    }
    return false;
}

// Returns true only after the file has been replaced. "platforms" is not consulted here: it
// decides what is offered, while a template applied by its id needs only a fitting array in
// "menus".
bool WorkspaceTemplate::apply(const StringRef& id, const StringRef& workspaceFolder, const StringRef& platform) {
    VX_FRAME();
    // Without a workspace the menus file would land in the start-up folder.
    if (Vx::Lang::String::isNullOrEmpty(workspaceFolder)) return false;
    Ref<JsonObject> root = readRoot(id);
    if (!root) return false;
    try {
        Ref<String> menusKey = VX_STR("menus");
        // The kinds are tested before the typed getters are called, so a template without usable
        // menus ends in a quiet false; what raises in this block is logged as a failed write.
        if (!root->has(menusKey) || !root->getValue(menusKey)->isObject()) return false;
        Ref<JsonObject> menus = root->getJsonObject(menusKey);
        Ref<JsonArray> entries;
        Ref<String> fallback = VX_STR("default");
        // With arrays for "linux" and "default", the platform "linux" gets the first and any other
        // name the second. An empty array for the platform still counts and is written, without
        // falling back; a value that is no array does fall back to "default".
        if (platform && menus->has(platform) && menus->getValue(platform)->isArray())
            entries = menus->getJsonArray(platform);
        else if (menus->has(fallback) && menus->getValue(fallback)->isArray())
            entries = menus->getJsonArray(fallback);
        else
            return false;
        // Written beneath the workspace: a ".dovra" or a menus file that leads out of it is refused.
        auto files = Vx::make<WorkspaceFiles>(workspaceFolder);
        // Built from the same workspaceFolder that WorkspaceFiles was opened with, since it takes
        // only paths beneath that folder.
        Ref<String> dir = File::joinPath(workspaceFolder, WorkspaceMenus::dirName());
        // Made first, so that a workspace without the folder can take the file. If the write then
        // fails, the new folder stays.
        files->makeFolders(dir);
        files->replaceText(File::joinPath(dir, WorkspaceMenus::fileName()), entries->toJsonString());
        return true;
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        // No folder to write into (a file named ".dovra", a missing workspace, one that leads
        // out of it) or a failed write.
        Vx::Lang::LogLine::print(String::concat({VX_STR("[template] the workspace menus were not written: ").get(), e.message().get()}));
        return false;
    }
}

// Checks nothing itself: readRoot runs isSafeId before calling it, and any other caller has to do
// the same to stay inside the template folder.
WorkspaceTemplate::StringRef WorkspaceTemplate::pathFor(const StringRef& id) {
    return String::concat({templatesFolder.get(), VX_STR("/").get(), id.get(), VX_STR(".json").get()});
}

bool WorkspaceTemplate::isSafeId(const StringRef& id) {
    if (Vx::Lang::String::isNullOrEmpty(id)) return false;
    std::string_view text = id->view();
    for (char c : text) {
        // Ranges are spelled out so that the answer does not depend on the locale. Slashes fail
        // here, and so does each byte of a non-ASCII character.
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                     c == '_' || c == '-';
        if (!plain) return false;
    }
    // Single dots are fine, two in a row are not: "a.b" passes and "a..b" is refused.
    return text.find("..") == std::string_view::npos;
}

// Resolves both paths before comparing them, since the joined text alone shows neither where ".."
// ends up nor where a link leads. Every failure, also a raised one, comes back as null.
WorkspaceTemplate::StringRef WorkspaceTemplate::scriptPathIn(const StringRef& folder, const StringRef& script) {
    VX_FRAME();
    if (Vx::Lang::String::isNullOrEmpty(folder) || Vx::Lang::String::isNullOrEmpty(script)) return nullptr;
    try {
        File root(folder);
        if (!root.exists() || !root.isDirectory()) return nullptr;
        Ref<String> joined = File::joinPath(folder, script);
        if (!isFile(joined)) return nullptr;
        // The folder is resolved too: were it reached through a link, the script's real path would
        // not begin with the folder's path as given.
        Ref<String> realRoot = Vx::Lang::Process::canonicalPath(folder);
        Ref<String> realScript = Vx::Lang::Process::canonicalPath(joined);
        // canonicalPath hands back its argument when it cannot resolve it: only absolute
        // answers are real paths.
        if (!realRoot->startsWith(VX_STR("/")) || !realScript->startsWith(VX_STR("/"))) return nullptr;
        std::string_view below;
        // The remainder below the root must not be empty, as the script has to be something inside
        // the folder and not the folder itself.
        if (!File::isWithin(realScript->view(), realRoot->view(), &below) || below.empty()) return nullptr;
        return realScript;
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return nullptr;
    }
}

// The id is checked before it becomes part of a path. Callers get the same null for a refused id,
// a missing file, an empty one and one that does not parse, so they cannot tell these apart.
Ref<JsonObject> WorkspaceTemplate::readRoot(const StringRef& id) {
    VX_FRAME();
    if (!isSafeId(id)) return nullptr;
    Ref<String> path = pathFor(id);
    try {
        if (!isFile(path)) return nullptr;
        Ref<String> text = Vx::IO::readFromFile(path);
        if (Vx::Lang::String::isNullOrEmpty(text)) return nullptr;
        Vx::Json::JsonParser parser(Vx::make<Vx::Util::Parsers::Text::TextParser>(text));
        // Both calls stay inside the try, so a raise from either ends as null.
        return parser.parse()->asObject();
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return nullptr;
    }
}

}  // namespace RiDir
