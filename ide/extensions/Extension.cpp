/*
 * Starts an extension record with empty texts and empty lists, so readers can append and test
 * without null checks, and tells whether the record applies to a given platform.
 */
#include "ide/extensions/Extension.h"

namespace RiDir::Modules::Extensions {

using Vx::Ref;
using Vx::Lang::String;

// rootDir and registryBaseUrl are not set here and stay null, which marks a record without them.
Extension::Extension()
    : name(String::empty()),
      description(String::empty()),
      type(String::empty()),
      remoteIdentifier(String::empty()),
      localName(String::empty()),
      onInstall(Vx::make<TextList>()),
      version(String::empty()),
      resources(Vx::make<ResourceList>()),
      path(Vx::make<TextList>()),
      menuItems(Vx::make<MenuItemList>()),
      fileEditors(Vx::make<FileEditorList>()),
      aiProviders(Vx::make<AiProviderList>()),
      templates(Vx::make<TemplateList>()),
      skills(Vx::make<TextList>()),
      permissions(Vx::make<TextList>()),
      platforms(Vx::make<TextList>()) {}

bool Extension::availableOnPlatform(const Ref<String>& platform) const {
    if (platforms->isEmpty() || !platform) return true;
    // Null entries match nothing, yet they make the list non-empty and so restrict the extension.
    for (int32_t i = 0; i < platforms->getSize(); i++)
        if (platforms->get(i) && platforms->get(i)->equals(platform.get())) return true;
    return false;
}

}  // namespace RiDir::Modules::Extensions
