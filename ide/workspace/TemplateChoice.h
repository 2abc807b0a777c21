// RiDir::TemplateChoice: one template that the template picker offers, either a built-in
// template of "workspace-templates" (kind "menu": applying it writes the workspace's menus)
// or a template that an installed extension declares (kind "extension": picking it runs the
// extension's script in the workspace terminal).
#pragma once

#include "foundation/collections/List.h"
#include "foundation/lang/String.h"

namespace RiDir {

namespace Modules::Extensions {
class ExtensionCatalog;
}  // namespace Modules::Extensions

class TemplateChoice : public Vx::Lang::Object {
    VX_OBJECT(TemplateChoice, "RiDir.TemplateChoice", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using ChoiceList = Vx::Collections::List<Vx::Ref<TemplateChoice>>;

    static inline StringRef menuKind = VX_STR("menu");
    static inline StringRef extensionKind = VX_STR("extension");

    TemplateChoice(const StringRef& id, const StringRef& name, const StringRef& description,
                   const StringRef& kind, const StringRef& extensionName, const StringRef& script);

    // Every kind but "extension" counts as a built-in template.
    bool isExtension() const;

    // The built-in templates offered on the platform, then, for each extension of the catalog
    // (null: none) in catalog order that is installed and available on the platform, its
    // templates in manifest order. An extension template is left out when its id is not a
    // plain name, its extension's folder name is not one, or its script is not a file inside
    // the extension's folder.
    static Vx::Ref<ChoiceList> collect(const Vx::Ref<Modules::Extensions::ExtensionCatalog>& catalog,
                                       const StringRef& platform);

    StringRef id;
    StringRef name;
    StringRef description;
    StringRef kind;
    // The extension's folder name under "extensions"; "" for a built-in template.
    StringRef extensionName;
    // The script, a path inside the extension's folder; "" for a built-in template.
    StringRef script;
};

}  // namespace RiDir
