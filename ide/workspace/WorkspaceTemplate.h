// RiDir::WorkspaceTemplate: the built-in workspace templates, JSON files named "<id>.json" in
// the folder "workspace-templates" of the start-up folder (the process's working folder).
//
// A template seeds a workspace's command menus: its "menus" object holds one array of
// ".dovra/menus.json" entries per platform name, plus "default", and applying it replaces the
// workspace's menus file with the array for the platform. "platforms" limits where the
// template is offered; "name" and "description" are what the picker shows. Nothing is cached:
// every listing and every apply reads the files again. A broken file is left out of the list
// and applies nothing; no operation here shows a message.
//
// An id names a file inside the template folder, whether it comes from a file name or from an
// extension's manifest, so only plain names are taken (isSafeId).
//
// Main thread only.
#pragma once

#include "foundation/collections/List.h"
#include "foundation/json/JsonObject.h"
#include "foundation/lang/String.h"

namespace RiDir {

class WorkspaceTemplate : public Vx::Lang::Object {
    VX_OBJECT(WorkspaceTemplate, "RiDir.WorkspaceTemplate", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using TemplateList = Vx::Collections::List<Vx::Ref<WorkspaceTemplate>>;

    static inline StringRef templatesFolder = VX_STR("workspace-templates");

    WorkspaceTemplate(const StringRef& id, const StringRef& name, const StringRef& description);

    // The templates offered on the platform (this build's platform when not given), in the
    // order the folder lists its files. Empty without a template folder; raises only when the
    // folder exists but cannot be listed.
    static Vx::Ref<TemplateList> list();
    static Vx::Ref<TemplateList> list(const StringRef& platform);
    // The template's name and description; null when the file is missing, broken, has no
    // safe id or is not offered on the platform.
    static Vx::Ref<WorkspaceTemplate> readMeta(const StringRef& id);
    static Vx::Ref<WorkspaceTemplate> readMeta(const StringRef& id, const StringRef& platform);
    // Whether a template's root object offers it on the platform: no "platforms", an empty
    // one, or one naming the platform exactly. A "platforms" that is not an array raises.
    static bool runsHere(const Vx::Ref<Vx::Json::JsonObject>& root);
    static bool runsHere(const Vx::Ref<Vx::Json::JsonObject>& root, const StringRef& platform);
    // Replaces "<workspaceFolder>/.dovra/menus.json" with the template's entries for the
    // platform (else its "default" entries), creating ".dovra" when needed; whether the file
    // was written.
    static bool apply(const StringRef& id, const StringRef& workspaceFolder, const StringRef& platform);
    // "workspace-templates/<id>.json".
    static StringRef pathFor(const StringRef& id);

    // One plain name: only A-Z, a-z, 0-9, ".", "_" and "-", at least one of them, and no "..".
    static bool isSafeId(const StringRef& id);
    // The real path of `script` joined to `folder` when it is an existing file whose real path
    // lies inside the folder's real path; null otherwise (an escape through "..", a symbolic
    // link leading out, a missing file, a folder).
    static StringRef scriptPathIn(const StringRef& folder, const StringRef& script);

    StringRef id;
    StringRef name;
    StringRef description;

private:
    // The template file's root object, or null when it is missing, empty or broken.
    static Vx::Ref<Vx::Json::JsonObject> readRoot(const StringRef& id);
};

}  // namespace RiDir
