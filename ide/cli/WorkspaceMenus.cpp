#include "ide/cli/WorkspaceMenus.h"

#include "foundation/io/File.h"
#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonObject.h"
#include "foundation/json/JsonParser.h"
#include "foundation/lang/Exception.h"
#include "foundation/util/TextParser.h"
#include "ide/workspace/WorkspaceFiles.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

namespace {

// The member's string; "" when absent. A member of another kind raises, which ends the reading.
Ref<String> member(const Ref<Vx::Json::JsonObject>& object, const Ref<String>& key) {
    if (!object->has(key)) return String::empty();
    return object->getString(key);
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
        // Read beneath the workspace: a menus file that leads out of it is no workspace's.
        auto files = Vx::make<WorkspaceFiles>(workspaceRoot);
        if (!files->isFile(path)) return;
        Ref<String> text = files->readText(path);
        if (Vx::Lang::String::isNullOrEmpty(text)) return;
        Vx::Json::JsonParser parser(Vx::make<Vx::Util::Parsers::Text::TextParser>(text));
        Ref<Vx::Json::JsonArray> list = parser.parse()->asArray();
        for (int32_t i = 0; i < list->size(); i++) {
            Ref<Vx::Json::JsonObject> entry = list->getJsonObject(i);
            menus->add(Vx::make<WorkspaceMenu>(member(entry, VX_STR("name")),
                                               member(entry, VX_STR("command")),
                                               member(entry, VX_STR("workingDir"))));
        }
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        // A damaged file keeps the entries read before the fault.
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
