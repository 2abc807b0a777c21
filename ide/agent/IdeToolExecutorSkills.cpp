// The skills tools: get_skills, get_skill and add_skill over the personal folder "skills" of
// the start-up folder, the open workspace's ".dovra/skills" and the skill files installed
// extensions list in their manifests.
//
// A skill path is used only when its real location lies inside the real folder of its source
// (the start-up folder's "skills", the workspace, the extension's install folder), so a linked
// ".dovra/skills" or a linked skill file never reaches outside; a skill is written through the
// crash-safe writer, never through another hard link.
#include <string>

#include <sys/stat.h>

#include "foundation/io/AtomicFileWriter.h"
#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonParser.h"
#include "foundation/util/TextParser.h"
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

bool isInside(const StringRef& path, const StringRef& root) {
    StringRef real = IdeToolExecutor::realLocation(path);
    StringRef base = IdeToolExecutor::realLocation(root);
    if (!real || !base) return false;
    std::string r(real->view()), b(base->view());
    if (r == b) return true;
    if (b.empty() || b.back() != '/') b += "/";
    return r.compare(0, b.size(), b) == 0;
}

bool isRegularFile(const StringRef& path) {
    struct stat st {};
    return stat(path->cString(), &st) == 0 && S_ISREG(st.st_mode);
}

StringRef workspaceRoot() {
    Ref<Settings> settings = Settings::current.get();
    return settings && settings->workspaceFolder ? settings->workspaceFolder : String::empty();
}

// The entries of a folder that are not folders, as skill list entries.
void collectSkills(const StringRef& folder, const char* scope, const StringRef& root, const Ref<JsonArray>& list) {
    VX_FRAME();
    Vx::IO::File dir(folder);
    try {
        if (!dir.exists() || !dir.isDirectory() || !isInside(folder, root)) return;
        Ref<Vx::Lang::Array<Ref<Vx::IO::File>>> files = dir.listFiles();
        for (uint32_t i = 0; i < files->length(); i++) {
            const Ref<Vx::IO::File>& entry = files->data()[i];
            if (entry->exists() && entry->isDirectory()) continue;
            auto item = Vx::make<JsonObject>();
            item->putString(VX_STR("name"), entry->getName());
            item->putString(VX_STR("scope"), s(scope));
            list->addObject(item);
        }
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
    }
}

// The manifest's "skills" entries of an installed extension.
Ref<Vx::Collections::List<StringRef>> manifestSkills(const Ref<Extension>& ext) {
    auto out = Vx::make<Vx::Collections::List<StringRef>>();
    try {
        StringRef manifest = IdeToolExecutor::join(Ext::ExtensionManager::installFolder(ext), VX_STR("extension.json"));
        if (!isRegularFile(manifest)) return out;
        Vx::Json::JsonParser parser(Vx::make<Vx::Util::Parsers::Text::TextParser>(Vx::IO::readFromFile(manifest)));
        Ref<JsonObject> root = parser.parse()->asObject();
        if (!root->has(VX_STR("skills")) || !root->getValue(VX_STR("skills"))->isArray()) return out;
        Ref<JsonArray> skills = root->getArray(VX_STR("skills"));
        for (int32_t i = 0; i < skills->size(); i++)
            if (skills->getValue(i)->isString()) out->add(skills->getValue(i)->asString());
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
    }
    return out;
}

StringRef skillBaseName(const StringRef& entry) {
    int32_t slash = entry->lastIndexOf(VX_STR("/"));
    return slash < 0 ? entry : entry->substringToEnd(static_cast<uint32_t>(slash + 1));
}

// The file of a manifest entry, or "" when the entry is unsafe, missing or leads outside the
// extension's folder.
StringRef extensionSkillPath(const Ref<Extension>& ext, const StringRef& entry) {
    try {
        if (String::isNullOrEmpty(entry) || entry->indexOf(VX_STR("..")) >= 0 || entry->startsWith(VX_STR("/")) ||
            entry->indexOf(VX_STR(":")) >= 0)
            return String::empty();
        if (String::isNullOrEmpty(ext->localName) || ext->localName->indexOf(VX_STR("/")) >= 0 ||
            ext->localName->indexOf(VX_STR("..")) >= 0 || ext->localName->indexOf(VX_STR(":")) >= 0)
            return String::empty();
        StringRef folder = Ext::ExtensionManager::installFolder(ext);
        StringRef path = String::concat({folder.get(), VX_STR("/").get(), entry.get()});
        if (!isRegularFile(path) || !isInside(path, folder)) return String::empty();
        return path;
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return String::empty();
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
            if (extensionSkillPath(ext, entry)->isEmpty()) continue;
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
    StringRef found;
    StringRef dovra = dovraDir();
    if (!dovra->isEmpty()) {
        StringRef candidate = String::concat({dovra.get(), VX_STR("/skills/").get(), name.get()});
        if (isRegularFile(candidate) && isInside(candidate, workspaceRoot())) found = candidate;
    }
    if (!found) {
        StringRef candidate = VX_STR("skills/") + name;
        if (isRegularFile(candidate) && isInside(candidate, VX_STR("skills"))) found = candidate;
    }
    if (!found)
        forEachInstalledWithSkills(extensions, [&](const Ref<Extension>& ext, const Ref<Vx::Collections::List<StringRef>>& skills) {
            for (const StringRef& entry : *skills) {
                if (!skillBaseName(entry)->equals(name.get())) continue;
                StringRef path = extensionSkillPath(ext, entry);
                if (path->isEmpty()) continue;
                found = path;
                return true;
            }
            return false;
        });
    if (!found)
        return errorJson(String::concat({VX_STR("no skill named '").get(), name.get(),
                                         VX_STR("' in skills/, .dovra/skills/ or any installed extension").get()}),
                         "not_found");
    try {
        StringRef text = Vx::IO::readFromFile(found);
        return successText(text ? text : String::empty());
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        return errorJson(VX_STR("read failed: ") + msgOf(*e.exception()), "io_error");
    }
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
    if (!scope->equals(VX_STR("personal").get()) && !dovra->isEmpty()) {
        if (!Vx::IO::File(dovra).exists()) Vx::IO::File::createDirectory(dovra);
        folder = dovra + "/skills";
        root = workspaceRoot();
        answerScope = VX_STR("workspace");
    }
    if (!Vx::IO::File(folder).exists()) Vx::IO::File::createDirectory(folder);
    StringRef path = join(folder, name);
    StringRef failed;
    struct stat st {};
    if (answerScope->equals(VX_STR("personal").get()) && !Vx::IO::File(folder).exists())
        failed = VX_STR("the folder ") + folder + " could not be made";
    else if (!isInside(path, root))
        failed = VX_STR("the skills folder leads outside ") + (root->equals(VX_STR("skills").get()) ? VX_STR("skills") : root);
    else if (lstat(path->cString(), &st) == 0 && (!S_ISREG(st.st_mode) || st.st_nlink > 1))
        failed = path + " is not a plain file with one name; refusing to write it";
    if (failed) return errorJson(VX_STR("write failed: ") + failed, "io_error");
    try {
        Vx::IO::AtomicFileWriter::replaceContents(path, content);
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
