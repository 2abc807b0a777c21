// An installed extension that holds permissions for a test as the user granted them: its record
// in a catalog of its own that the permission checker reads, and its grant stored in the working
// folder's config/extension-grants.json (the test's scratch folder).
#pragma once

#include <string>
#include <vector>

#include "ide/extensions/ExtensionCatalog.h"
#include "ide/extensions/ExtensionGrants.h"
#include "ide/extensions/ExtensionPermissionChecker.h"

namespace VxTest {

// The extension `localName` asks for and is granted exactly these keys (none: it holds nothing).
inline void grantInstalled(const std::string& localName, const std::vector<std::string>& keys) {
    using namespace RiDir::Modules::Extensions;
    auto name = Vx::Lang::String::fromUtf8(localName);
    auto extension = Vx::make<Extension>();
    extension->localName = name;
    auto granted = Vx::make<Extension::TextList>();
    for (const std::string& key : keys) {
        extension->permissions->add(Vx::Lang::String::fromUtf8(key));
        granted->add(Vx::Lang::String::fromUtf8(key));
    }
    auto catalog = Vx::make<ExtensionCatalog>();
    catalog->entries->add(extension);
    ExtensionPermissionChecker::setCatalog(catalog);
    ExtensionGrants::reload();
    ExtensionGrants::grant(name, granted);
}

// No catalog and nothing read of the grants: every check is false again.
inline void forgetGrants() {
    RiDir::Modules::Extensions::ExtensionPermissionChecker::setCatalog(nullptr);
    RiDir::Modules::Extensions::ExtensionGrants::reload();
}

}  // namespace VxTest
