// RiDir::Modules::Extensions::Extension: one known extension, as its manifest describes it.
//
// This build reads the manifest's identity, the lists the IDE's start-up and menus use (tool
// folders, platforms, permissions) and the workspace templates; the other contributions (menu
// items, file editors, providers) arrive with the extension subsystem.
#pragma once

#include "foundation/collections/List.h"
#include "foundation/lang/String.h"
#include "ide/extensions/ExtensionTemplate.h"

namespace RiDir::Modules::Extensions {

class Extension : public Vx::Lang::Object {
    VX_OBJECT(Extension, "RiDir.Modules.Extensions.Extension", Vx::Lang::Object)
public:
    using TextList = Vx::Collections::List<Vx::Ref<Vx::Lang::String>>;
    using TemplateList = Vx::Collections::List<Vx::Ref<ExtensionTemplate>>;

    Extension();

    // Whether the extension may be listed on the platform: no platforms named, or the platform
    // among them.
    bool availableOnPlatform(const Vx::Ref<Vx::Lang::String>& platform) const;

    Vx::Ref<Vx::Lang::String> name;
    Vx::Ref<Vx::Lang::String> description;
    Vx::Ref<Vx::Lang::String> type;
    Vx::Ref<Vx::Lang::String> remoteIdentifier;
    Vx::Ref<Vx::Lang::String> localName;
    Vx::Ref<TextList> path;
    Vx::Ref<TextList> permissions;
    Vx::Ref<TextList> platforms;
    // The manifest's "templates", in manifest order.
    Vx::Ref<TemplateList> templates;
};

}  // namespace RiDir::Modules::Extensions
