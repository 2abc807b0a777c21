/*
 * Parses the extensions configuration on first use into a static root object and answers each
 * query from it. The getters check the value's kind again themselves, so a value of the wrong kind
 * reads as its default.
 */
#include "ide/settings/ExtensionsConfig.h"

#include <cstdio>

#include "foundation/lang/Exception.h"
#include "foundation/json/JsonFileReading.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

void ExtensionsConfig::reload() {
    VX_FRAME();
    // Set before the read, so a read that fails is not repeated by every getter; a direct call to
    // reload still reads again.
    loaded = true;
    Vx::Json::JsonFileReading file(path, Vx::Json::JsonFileReading::Written::Never);
    Vx::Json::JsonFields fields = file.root();
    root = fields.object();
    // A value of another kind keeps its default (no registry, the local catalog) and is told.
    Ref<String> base;
    // The two locals are dropped: these reads only let the reader check the kinds, while the
    // getters take their values from root.
    fields.readString(VX_STR("repoBaseUrl"), base);
    bool useLocal = true;
    fields.readBool(VX_STR("useLocalCatalog"), useLocal);
    file.finish();
}

void ExtensionsConfig::ensureLoaded() {
    VX_FRAME();
    if (!loaded) reload();
}

Ref<String> ExtensionsConfig::getRepoBaseUrl() {
    VX_FRAME();
    ensureLoaded();
    Ref<Vx::Json::JsonValue> value = root && root->has(VX_STR("repoBaseUrl")) ? root->getValue(VX_STR("repoBaseUrl")) : nullptr;
    if (!value || !value->isString()) return nullptr;
    Ref<String> base = value->asString()->trim();
    // For " repo/a// " the trimmed text has 8 characters and end stops at 6, giving "repo/a". A
    // lone "/" goes down to 0 and answers null, which also makes isRemoteEnabled false.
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
