// The skills tools: get_skills, get_skill and add_skill over the personal folder "skills" of
// the start-up folder, the open workspace's ".dovra/skills" and the skill files installed
// extensions list in their manifests.
//
// A skill path is used only when its real location lies inside the real folder of its source
// (the start-up folder's "skills", the workspace, the extension's install folder), so a linked
// ".dovra/skills" or a linked skill file never reaches outside; a skill is written through the
// crash-safe writer, never through another hard link. The source's folder is held as a
// descriptor (Vx::IO::ConfinedFolder) and every listing, read, folder and write goes beneath
// it, so a folder swapped for a link after the check leads nowhere else.
//
// A personal skill is offered to the agent in every later workspace, so one round could leave
// a standing instruction behind: add_skill asks the user, showing the whole text, before it
// adds or replaces one, as add_command asks before a command joins the allow-list. A
// workspace's skills stay with that workspace and are written without a question.
#include <string>
#include <vector>

#include <sys/stat.h>

#include "foundation/io/AtomicFileWriter.h"
#include "foundation/io/File.h"
#include "foundation/json/JsonArray.h"
#include "foundation/lang/StringBuilder.h"
#include "ide/agent/IdeToolExecutor.h"
#include "ide/extensions/ExtensionCatalog.h"
#include "ide/extensions/ExtensionManager.h"
#include "ide/program/Program.h"
#include "ide/settings/Settings.h"

namespace RiDir {

using Vx::Ref;
using Vx::Json::JsonArray;
using Vx::Json::JsonObject;
using Vx::Lang::String;
using Extension = RiDir::Modules::Extensions::Extension;
using StringRef = IdeToolExecutor::StringRef;
namespace Ext = RiDir::Modules::Extensions;

namespace {

StringRef s(std::string_view text) { return String::fromUtf8(text); }

// A skill file beneath the real folder of its source: the folder held open and the path in it.
struct SkillFile {
    Ref<Vx::IO::ConfinedFolder> folder;
    std::string relative;
    explicit operator bool() const { return folder != nullptr; }
};

// The regular file that `path` names (as a plain open takes it) beneath `root`; none when it
// is missing, is no regular file or leads out.
SkillFile skillFileIn(const StringRef& root, const StringRef& path) {
    Ref<Vx::IO::ConfinedFolder> folder = IdeToolExecutor::openFolder(root);
    std::string relative;
    struct stat st {};
    if (!folder || !folder->relativeOfNamed(path->view(), relative) || folder->status(relative, st) != 0 ||
        !S_ISREG(st.st_mode))
        return {};
    return {folder, relative};
}

StringRef workspaceRoot() {
    Ref<Settings> settings = Settings::current.get();
    return settings && settings->workspaceFolder ? settings->workspaceFolder : String::empty();
}

// The entries of a folder that are not folders, as skill list entries.
void collectSkills(const StringRef& folder, const char* scope, const StringRef& root, const Ref<JsonArray>& list) {
    VX_FRAME();
    Ref<Vx::IO::ConfinedFolder> beneath = IdeToolExecutor::openFolder(root);
    std::string relative;
    std::vector<std::string> names;
    if (!beneath || !beneath->relativeOfNamed(folder->view(), relative) || beneath->list(relative, names) != 0) return;
    for (const std::string& name : names) {
        struct stat st {};
        if (beneath->status(relative.empty() ? name : relative + "/" + name, st) == 0 && S_ISDIR(st.st_mode)) continue;
        auto item = Vx::make<JsonObject>();
        item->putString(VX_STR("name"), s(name));
        item->putString(VX_STR("scope"), s(scope));
        list->addObject(item);
    }
}

// The manifest's "skills" entries of an installed extension, read now by the catalog's one
// manifest reader (within its bound; a manifest past it or damaged lists none).
Ref<Vx::Collections::List<StringRef>> manifestSkills(const Ref<Extension>& ext) {
    try {
        auto read = Vx::make<Extension>();
        Ext::ExtensionCatalog::mergeManifestOf(read, Ext::ExtensionManager::installFolder(ext));
        return read->skills;
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return Vx::make<Vx::Collections::List<StringRef>>();
    }
}

StringRef skillBaseName(const StringRef& entry) {
    int32_t slash = entry->lastIndexOf(VX_STR("/"));
    return slash < 0 ? entry : entry->substringToEnd(static_cast<uint32_t>(slash + 1));
}

// The file of a manifest entry; none when the entry is unsafe, missing or leads outside the
// extension's folder.
SkillFile extensionSkillFile(const Ref<Extension>& ext, const StringRef& entry) {
    try {
        if (String::isNullOrEmpty(entry) || entry->indexOf(VX_STR("..")) >= 0 || entry->startsWith(VX_STR("/")) ||
            entry->indexOf(VX_STR(":")) >= 0)
            return {};
        if (String::isNullOrEmpty(ext->localName) || ext->localName->indexOf(VX_STR("/")) >= 0 ||
            ext->localName->indexOf(VX_STR("..")) >= 0 || ext->localName->indexOf(VX_STR(":")) >= 0)
            return {};
        StringRef folder = Ext::ExtensionManager::installFolder(ext);
        return skillFileIn(folder, String::concat({folder.get(), VX_STR("/").get(), entry.get()}));
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return {};
    }
}

template <class Visit>
void forEachInstalledWithSkills(const Ref<IdeToolExecutor::ExtensionList>& extensions, Visit&& visit) {
    if (!extensions) return;
    for (const Ref<Extension>& ext : *extensions) {
        if (!ext || !Ext::ExtensionManager::isInstalled(ext)) continue;
        Ref<Vx::Collections::List<StringRef>> skills = manifestSkills(ext);
        if (skills->isEmpty()) continue;
        if (visit(ext, skills)) return;
    }
}

StringRef nameRefusal(const StringRef& name) {
    if (name->indexOf(VX_STR("/")) >= 0 || name->indexOf(VX_STR("..")) >= 0 ||
        name->view().size() != static_cast<size_t>(name->byteLength()))
        return IdeToolExecutor::errorJson(VX_STR("skill name must be a plain filename, not a path"), "bad_args");
    return nullptr;
}

}  // namespace

StringRef IdeToolExecutor::runGetSkills() {
    VX_FRAME();
    auto list = Vx::make<JsonArray>();
    collectSkills(VX_STR("skills"), "personal", VX_STR("skills"), list);
    StringRef dovra = dovraDir();
    if (!dovra->isEmpty()) collectSkills(dovra + "/skills", "workspace", workspaceRoot(), list);
    forEachInstalledWithSkills(extensions, [&](const Ref<Extension>& ext, const Ref<Vx::Collections::List<StringRef>>& skills) {
        for (const StringRef& entry : *skills) {
            if (!extensionSkillFile(ext, entry)) continue;
            auto item = Vx::make<JsonObject>();
            item->putString(VX_STR("name"), skillBaseName(entry));
            item->putString(VX_STR("scope"), VX_STR("extension"));
            item->putString(VX_STR("from"), ext->name ? ext->name : String::empty());
            list->addObject(item);
        }
        return false;
    });
    auto result = Vx::make<JsonObject>();
    result->putArray(VX_STR("skills"), list);
    return successJson(result);
}

StringRef IdeToolExecutor::runGetSkill(const StringRef& args) {
    VX_FRAME();
    StringRef name;
    try {
        Ref<JsonObject> object = parseArgs(args);
        if (object->has(VX_STR("name"))) name = object->getString(VX_STR("name"));
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        return badArguments(*e.exception());
    }
    if (String::isNullOrEmpty(name)) return errorJson(VX_STR("missing required 'name' argument"), "bad_args");
    if (StringRef refused = nameRefusal(name)) return refused;
    SkillFile found;
    StringRef dovra = dovraDir();
    if (!dovra->isEmpty()) found = skillFileIn(workspaceRoot(), String::concat({dovra.get(), VX_STR("/skills/").get(), name.get()}));
    if (!found) found = skillFileIn(VX_STR("skills"), VX_STR("skills/") + name);
    if (!found)
        forEachInstalledWithSkills(extensions, [&](const Ref<Extension>& ext, const Ref<Vx::Collections::List<StringRef>>& skills) {
            for (const StringRef& entry : *skills) {
                if (!skillBaseName(entry)->equals(name.get())) continue;
                found = extensionSkillFile(ext, entry);
                if (found) return true;
            }
            return false;
        });
    if (!found)
        return errorJson(String::concat({VX_STR("no skill named '").get(), name.get(),
                                         VX_STR("' in skills/, .dovra/skills/ or any installed extension").get()}),
                         "not_found");
    std::string bytes;
    // A skill of an extension is one of its files; the personal and workspace ones get the same
    // bound.
    const int64_t most = Extension::maxFileBytes;
    if (int error = found.folder->readBytes(found.relative, bytes, most))
        return errorJson(VX_STR("read failed: ") + Vx::IO::ConfinedFolder::describe(error, most), "io_error");
    return successText(String::fromUtf8(bytes));
}

StringRef IdeToolExecutor::runAddSkill(const StringRef& args) {
    VX_FRAME();
    StringRef name = String::empty();
    StringRef content = String::empty();
    StringRef scope = VX_STR("workspace");
    try {
        Ref<JsonObject> object = parseArgs(args);
        if (!object->has(VX_STR("name"))) return errorJson(VX_STR("missing required 'name' argument"), "bad_args");
        if (!object->has(VX_STR("content"))) return errorJson(VX_STR("missing required 'content' argument"), "bad_args");
        name = object->getString(VX_STR("name"));
        content = object->getString(VX_STR("content"));
        if (object->has(VX_STR("scope"))) {
            StringRef given = object->getString(VX_STR("scope"));
            if (!given->isEmpty()) scope = given;
        }
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        return badArguments(*e.exception());
    }
    if (name->isEmpty()) return errorJson(VX_STR("missing required 'name' argument"), "bad_args");
    if (StringRef refused = nameRefusal(name)) return refused;
    if (name->indexOf(VX_STR(".")) < 0) name = name + ".md";
    StringRef folder = VX_STR("skills");
    StringRef root = VX_STR("skills");
    StringRef answerScope = VX_STR("personal");
    StringRef dovra = dovraDir();
    bool personal = scope->equals(VX_STR("personal").get()) || dovra->isEmpty();
    if (!personal) {
        folder = dovra + "/skills";
        root = workspaceRoot();
        answerScope = VX_STR("workspace");
    } else if (!Vx::IO::File(folder).exists()) {
        // The personal folder is the source's own root; a workspace's folders are made beneath it.
        Vx::IO::File::createDirectory(folder);
    }
    // The personal folder is the one place of the IDE's own that this tool writes, by name; a
    // workspace's folder that leads into one of them (a linked ".dovra") is no workspace folder.
    if (!personal)
        if (StringRef refused = checkWritable(join(folder, name), Writer::WorkspaceSkills)) return refused;
    Ref<Vx::IO::ConfinedFolder> beneath = openFolder(root);
    std::string relative;
    if (beneath && !personal) {
        // ".dovra", then "skills" in it; a link in the way is no folder, and one that leads out
        // is refused below.
        for (const StringRef& made : {dovra, folder}) {
            std::string part;
            if (beneath->relativeOfNamed(made->view(), part)) beneath->makeFolder(part);
        }
    }
    StringRef path = join(folder, name);
    StringRef failed;
    struct stat st {};
    Vx::IO::ConfinedFolder::Place place;
    if (!beneath)
        failed = VX_STR("the folder ") + (personal ? folder : root) + " could not be made";
    else if (!beneath->relativeOfNamed(path->view(), relative) ||
             beneath->locate(relative, place) == Vx::IO::ConfinedFolder::outside)
        failed = VX_STR("the skills folder leads outside ") + (root->equals(VX_STR("skills").get()) ? VX_STR("skills") : root);
    else if (beneath->status(relative, st, Vx::IO::ConfinedFolder::LastLink::Keep) == 0 &&
             (!S_ISREG(st.st_mode) || st.st_nlink > 1))
        failed = path + " is not a plain file with one name; refusing to write it";
    if (failed) return errorJson(VX_STR("write failed: ") + failed, "io_error");
    if (personal) {
        bool replacing = beneath->status(relative, st, Vx::IO::ConfinedFolder::LastLink::Keep) == 0;
        Vx::Lang::StringBuilder message;
        if (replacing)
            message.add("The AI agent wants to REPLACE the personal skill\n\n    ")
                .add(path)
                .add("\n\nwhich is offered to the agent in every workspace, with this text:\n\n");
        else
            message.add("The AI agent wants to add the personal skill\n\n    ")
                .add(path)
                .add("\n\nwhich is offered to the agent in every workspace, with this text:\n\n");
        message.add(content);
        message.add("\n\nAllowing saves it in the IDE's skills folder, where you can remove it later.");
        if (!Program::askPermissionBlocking(
                replacing ? VX_STR("Replace personal skill?") : VX_STR("Add personal skill?"), message.toString(),
                permissionTimeoutMillis, cancelToken))
            return errorJson(VX_STR("the user did not allow saving the personal skill '") + name + "'",
                             "permission_denied");
    }
    try {
        if (personal)
            Vx::IO::AtomicFileWriter::replaceContents(beneath, s(relative), content);
        else if (!replaceOutsideOwnFolders(beneath, s(relative),
                                           [&](Vx::IO::AtomicFileWriter& w) { w.writeString(content); },
                                           Writer::WorkspaceSkills))
            return ownFolderRefusal(path);
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        return errorJson(VX_STR("write failed: ") + msgOf(*e.exception()), "io_error");
    }
    auto result = Vx::make<JsonObject>();
    result->putString(VX_STR("name"), name);
    result->putString(VX_STR("scope"), answerScope);
    result->putString(VX_STR("path"), path);
    return successJson(result);
}

}  // namespace RiDir
