#include "ide/cli/WorkspaceMenus.h"

#include "foundation/io/File.h"
#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonObject.h"
#include "foundation/json/JsonFileReading.h"
#include "foundation/lang/Exception.h"
#include "ide/workspace/WorkspaceFiles.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

namespace {

// The member's string; "" when absent or of another kind (which the reading notes).
Ref<String> member(const Vx::Json::JsonFields& entry, const Ref<String>& key) {
    Ref<String> text = String::empty();
    entry.readString(key, text);
    return text;
}

}  // namespace

Ref<String> WorkspaceMenus::dirName() { return VX_STR(".dovra"); }
Ref<String> WorkspaceMenus::fileName() { return VX_STR("menus.json"); }

WorkspaceMenus::WorkspaceMenus(const Ref<String>& workspaceRoot)
    : workspaceRoot(workspaceRoot), menus(Vx::make<MenuList>()) {}

Ref<String> WorkspaceMenus::menusDir() const {
    if (Vx::Lang::String::isNullOrEmpty(workspaceRoot)) return String::empty();
    return Vx::IO::File::joinPath(workspaceRoot, dirName());
}

Ref<String> WorkspaceMenus::menusPath() const {
    if (Vx::Lang::String::isNullOrEmpty(workspaceRoot)) return String::empty();
    return Vx::IO::File::joinPath(Vx::IO::File::joinPath(workspaceRoot, dirName()), fileName());
}

void WorkspaceMenus::load() {
    VX_FRAME();
    menus = Vx::make<MenuList>();
    Ref<String> path = menusPath();
    if (path->isEmpty()) return;
    try {
        // Read beneath the workspace: a menus file that leads out of it is no workspace's. Each
        // entry on its own: one that is no object is left out, a field of another kind is empty,
        // and both are told.
        auto files = Vx::make<WorkspaceFiles>(workspaceRoot);
        Vx::Json::JsonFileReading reading(files->getFolder(), path, Vx::Json::JsonFileReading::Written::Back);
        Vx::Json::JsonItems list = reading.rootItems();
        for (int32_t i = 0; i < list.size(); i++) {
            Vx::Json::JsonFields entry = list.fields(i);
            if (!entry.present()) continue;
            menus->add(Vx::make<WorkspaceMenu>(member(entry, VX_STR("name")), member(entry, VX_STR("command")),
                                               member(entry, VX_STR("workingDir"))));
        }
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        // No workspace folder to read beneath: no menus.
    }
}

void WorkspaceMenus::save() {
    VX_FRAME();
    if (Vx::Lang::String::isNullOrEmpty(workspaceRoot)) return;
    // Written beneath the workspace: a ".dovra" or a menus file that leads out of it is refused.
    auto files = Vx::make<WorkspaceFiles>(workspaceRoot);
    files->makeFolders(menusDir());
    auto list = Vx::make<Vx::Json::JsonArray>();
    for (int32_t i = 0; i < menus->getSize(); i++) {
        const Ref<WorkspaceMenu>& menu = menus->get(i);
        auto entry = Vx::make<Vx::Json::JsonObject>();
        entry->putString(VX_STR("name"), menu->name ? menu->name : String::empty());
        entry->putString(VX_STR("command"), menu->command ? menu->command : String::empty());
        entry->putString(VX_STR("workingDir"), menu->workingDir ? menu->workingDir : String::empty());
        list->addObject(entry);
    }
    files->replaceText(menusPath(), list->toJsonString());
}

Ref<String> WorkspaceMenus::resolveWorkingDir(const Ref<WorkspaceMenu>& menu) const {
    Ref<String> dir = menu->workingDir ? menu->workingDir : String::empty();
    if (dir->isEmpty()) return workspaceRoot;
    if (Vx::IO::File::isAbsolutePath(dir->view())) return dir;
    return Vx::IO::File::joinPath(workspaceRoot, dir);
}

}  // namespace RiDir
