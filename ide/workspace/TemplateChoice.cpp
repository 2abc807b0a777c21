/*
 * Merges built-in templates and those of installed extensions into one list of plain string
 * records. The kind given to each record in collect is what isExtension tests later, and it
 * decides whether a template is applied as menus or run as a script. Extension templates are
 * checked while the list is built, so unsuitable ones never become a choice.
 */
#include "ide/workspace/TemplateChoice.h"

#include "foundation/lang/Exception.h"
#include "ide/extensions/ExtensionCatalog.h"
#include "ide/extensions/ExtensionManager.h"
#include "ide/workspace/WorkspaceTemplate.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;
using Modules::Extensions::Extension;
using Modules::Extensions::ExtensionManager;
using Modules::Extensions::ExtensionTemplate;

namespace {
}  // namespace

// Null strings become empty, so isExtension and the views can use the fields without null tests. A
// null kind therefore counts as built-in.
TemplateChoice::TemplateChoice(const StringRef& id, const StringRef& name, const StringRef& description,
                               const StringRef& kind, const StringRef& extensionName, const StringRef& script)
    : id(String::orEmpty(id)),
      name(String::orEmpty(name)),
      description(String::orEmpty(description)),
      kind(String::orEmpty(kind)),
      extensionName(String::orEmpty(extensionName)),
      script(String::orEmpty(script)) {}

bool TemplateChoice::isExtension() const { return kind->equals(extensionKind.get()); }

Ref<TemplateChoice::ChoiceList> TemplateChoice::collect(
    const Ref<Modules::Extensions::ExtensionCatalog>& catalog, const StringRef& platform) {
    VX_FRAME();
    auto choices = Vx::make<ChoiceList>();
    Ref<WorkspaceTemplate::TemplateList> builtIn = WorkspaceTemplate::list(platform);
    for (int32_t i = 0; i < builtIn->getSize(); i++) {
        const Ref<WorkspaceTemplate>& t = builtIn->get(i);
        choices->add(Vx::make<TemplateChoice>(t->id, t->name, t->description, menuKind, String::empty(),
                                              String::empty()));
    }
    if (!catalog) return choices;
    for (int32_t i = 0; i < catalog->entries->getSize(); i++) {
        const Ref<Extension>& ext = catalog->entries->get(i);
        // A failed check on the extension drops all its templates, while the checks in the inner
        // loop drop just the one template.
        if (!ext || !ExtensionManager::isInstalled(ext) || !ext->availableOnPlatform(platform)) continue;
        // The folder name and the template id become paths; the script must stay in the folder.
        if (!WorkspaceTemplate::isSafeId(ext->localName)) continue;
        Ref<String> folder = ExtensionManager::installFolder(ext);
        for (int32_t j = 0; j < ext->templates->getSize(); j++) {
            const Ref<ExtensionTemplate>& t = ext->templates->get(j);
            if (!WorkspaceTemplate::isSafeId(t->id)) continue;
            // The resolved path serves only as a test. The choice keeps the script as the
            // extension declares it, relative to the extension's folder, and extensionName tells
            // which folder that is.
            if (!WorkspaceTemplate::scriptPathIn(folder, t->script)) continue;
            choices->add(Vx::make<TemplateChoice>(t->id, t->name, t->description, extensionKind, ext->localName,
                                                  t->script));
        }
    }
    return choices;
}

}  // namespace RiDir
