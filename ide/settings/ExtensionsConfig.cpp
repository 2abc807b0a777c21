#include "ide/settings/ExtensionsConfig.h"

#include <cstdio>

#include "foundation/lang/Exception.h"
#include "ide/settings/ConfigFile.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

void ExtensionsConfig::reload() {
    VX_FRAME();
    loaded = true;
    root = ConfigFile::readObjectOrReport(path, "extensionsconfig");
}

void ExtensionsConfig::ensureLoaded() {
    VX_FRAME();
    if (!loaded) reload();
}

Ref<String> ExtensionsConfig::getRepoBaseUrl() {
    VX_FRAME();
    ensureLoaded();
    if (!root || !root->has(VX_STR("repoBaseUrl"))) return nullptr;
    Ref<String> base = root->getString(VX_STR("repoBaseUrl"));
    if (!base) return nullptr;
    base = base->trim();
    uint32_t end = static_cast<uint32_t>(base->length());
    while (end > 0 && base->characterAt(end - 1) == '/') --end;
    if (end == 0) return nullptr;
    return base->substring(0, end);
}

bool ExtensionsConfig::isRemoteEnabled() {
    VX_FRAME();
    return static_cast<bool>(getRepoBaseUrl());
}

bool ExtensionsConfig::useLocalCatalog() {
    VX_FRAME();
    ensureLoaded();
    if (root && root->has(VX_STR("useLocalCatalog"))) {
        Ref<Vx::Json::JsonValue> value = root->getValue(VX_STR("useLocalCatalog"));
        if (value && value->isBool()) return value->asBool();
    }
    return true;
}

}  // namespace RiDir
