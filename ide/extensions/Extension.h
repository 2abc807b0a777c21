// RiDir::Modules::Extensions::Extension: one known extension: its identity (`localName` is the
// install folder name, the catalog key and the registry id), its descriptive text, what its
// installation needs (resources, tool folders, install commands), the platforms it supports,
// the permissions it asks for and what it contributes to the IDE.
//
// A plain record filled by the manifest reader, the registry readers (ExtensionCatalog) and the
// workspace-extension reader. Text fields are never null once a reader has filled them; every
// list is owned by the record, and a reader that sets one replaces the whole list.
#pragma once

#include <cstdint>

#include "foundation/collections/List.h"
#include "foundation/lang/String.h"
#include "ide/extensions/ExtensionAiProvider.h"
#include "ide/extensions/ExtensionFileEditor.h"
#include "ide/extensions/ExtensionMenuItem.h"
#include "ide/extensions/ExtensionResource.h"
#include "ide/extensions/ExtensionTemplate.h"

namespace RiDir::Modules::Extensions {

class Extension : public Vx::Lang::Object {
    VX_OBJECT(Extension, "RiDir.Modules.Extensions.Extension", Vx::Lang::Object)
public:
    using TextList = Vx::Collections::List<Vx::Ref<Vx::Lang::String>>;
    using ResourceList = Vx::Collections::List<Vx::Ref<ExtensionResource>>;
    using MenuItemList = Vx::Collections::List<Vx::Ref<ExtensionMenuItem>>;
    using FileEditorList = Vx::Collections::List<Vx::Ref<ExtensionFileEditor>>;
    using AiProviderList = Vx::Collections::List<Vx::Ref<ExtensionAiProvider>>;
    using TemplateList = Vx::Collections::List<Vx::Ref<ExtensionTemplate>>;

    // The most the IDE reads of one file of an extension (Vx::IO::readBoundedText and the
    // bounds of Vx::IO::ConfinedFolder's reads): anything in the folder may be a hostile
    // package's, and a file read whole costs the IDE its size and more. A manifest,
    // "version.json", the install marker and a menu file are JSON read at every start and menu
    // rebuild, and the parsed model takes some sixty times the text's size: 1 MiB, past any
    // real one. Every other file (scripts, forms, skills, list files): 16 MiB.
    static constexpr int64_t maxManifestBytes = int64_t(1) << 20;
    static constexpr int64_t maxFileBytes = int64_t(16) << 20;

    Extension();

    // True when no platforms are named or the platform is unknown (null); otherwise the name
    // must be one of them exactly.
    bool availableOnPlatform(const Vx::Ref<Vx::Lang::String>& platform) const;

    Vx::Ref<Vx::Lang::String> name;
    Vx::Ref<Vx::Lang::String> description;
    Vx::Ref<Vx::Lang::String> type;
    Vx::Ref<Vx::Lang::String> remoteIdentifier;
    Vx::Ref<Vx::Lang::String> localName;
    Vx::Ref<TextList> onInstall;
    Vx::Ref<Vx::Lang::String> version;
    Vx::Ref<ResourceList> resources;
    Vx::Ref<TextList> path;
    Vx::Ref<MenuItemList> menuItems;
    Vx::Ref<FileEditorList> fileEditors;
    Vx::Ref<AiProviderList> aiProviders;
    Vx::Ref<TemplateList> templates;
    Vx::Ref<TextList> skills;
    Vx::Ref<TextList> permissions;
    Vx::Ref<TextList> platforms;
    // The folder of the extension's files when they are not in its install folder (an
    // extension developed in the open workspace), ending in a separator; null otherwise.
    Vx::Ref<Vx::Lang::String> rootDir;
    // The registry the record was listed from; null for records read from local files.
    Vx::Ref<Vx::Lang::String> registryBaseUrl;
};

}  // namespace RiDir::Modules::Extensions
