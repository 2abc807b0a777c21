// RiDir::Modules::Extensions::ExtensionGrants: the permissions the user granted each installed
// extension, kept in "config/extension-grants.json" ({"<localName>":["internet",...]}), outside
// every extension's folder, so an extension's own files can never widen what it may do. An
// install grants the set the user was shown; an extension without an entry holds nothing.
//
// A workspace's own extension (its "extension.json") is granted in the same way, for that
// workspace and that manifest: "config/workspace-extension-grants.json" holds, by the
// workspace's real path and the extension's local name, the digest of the manifest and the
// files its items name that the user was asked about (ExtensionPermissionChecker::
// workspaceDigest) and the keys granted ({"<folder>":{"<localName>":{"manifest":"<hex>",
// "keys":[...]}}}). A manifest or item file that changed in any byte holds nothing until the
// user is asked again.
//
// Each file is read once on first use and written whole through replace-file on every change;
// main thread.
#pragma once

#include <set>
#include <string>

#include "foundation/json/JsonObject.h"
#include "foundation/lang/String.h"
#include "ide/extensions/Extension.h"

namespace RiDir::Modules::Extensions {

class ExtensionGrants : public Vx::Lang::Object {
    VX_OBJECT(ExtensionGrants, "RiDir.Modules.Extensions.ExtensionGrants", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using TextList = Extension::TextList;

    // "config/extension-grants.json", relative to the start-up folder.
    static StringRef path();

    // The keys granted to the extension; null when nothing was ever granted.
    static Vx::Ref<TextList> granted(const StringRef& localName);
    static bool isGranted(const StringRef& localName, const StringRef& key);
    // Whether every key the extension asks for is granted.
    static bool covers(const StringRef& localName, const Vx::Ref<TextList>& keys);
    // Replaces the extension's grant with these keys and saves; raises when it cannot save.
    static void grant(const StringRef& localName, const Vx::Ref<TextList>& keys);
    // Forgets the extension's grant and saves; raises when it cannot save.
    static void revoke(const StringRef& localName);
    // Whether the user may be asked now for the key on the extension's behalf, outside an
    // install: true once per run (and per reload), false from then on, so an extension is asked
    // once, not at every click, whatever the answer was.
    static bool firstQuestion(const StringRef& localName, const StringRef& key);
    // Drops what was read, so the next question reads the files again, and forgets which
    // questions were put.
    static void reload();

    // "config/workspace-extension-grants.json", relative to the start-up folder.
    static StringRef workspacePath();
    // The keys granted to the workspace's extension for the manifest with this digest; null
    // when nothing was granted for it.
    static Vx::Ref<TextList> grantedInWorkspace(const StringRef& workspace, const StringRef& localName,
                                                const StringRef& manifestDigest);
    // Replaces the workspace extension's grant with these keys for that manifest and saves;
    // raises when it cannot save.
    static void grantInWorkspace(const StringRef& workspace, const StringRef& localName,
                                 const StringRef& manifestDigest, const Vx::Ref<TextList>& keys);

private:
    // The file's object as read (an empty one when it is missing or damaged).
    static Vx::Ref<Vx::Json::JsonObject> readObject(const StringRef& file);
    static void saveObject(const StringRef& file, const Vx::Ref<Vx::Json::JsonObject>& next);
    // The installed extensions' file as read; members whose value is not an array grant nothing.
    static const Vx::Ref<Vx::Json::JsonObject>& grants();
    static void save(const Vx::Ref<Vx::Json::JsonObject>& next);
    static const Vx::Ref<Vx::Json::JsonObject>& workspaceGrants();
    static inline Vx::Ref<Vx::Json::JsonObject> loaded;
    static inline std::set<std::string> asked;
    static inline Vx::Ref<Vx::Json::JsonObject> loadedWorkspaces;
};

}  // namespace RiDir::Modules::Extensions
