// RiDir::Modules::Extensions::ExtensionPermissionChecker: whether an extension may do what a
// script host operation is about to do on its behalf. An installed extension holds a key when
// its record asks for it and the user granted it (ExtensionGrants). The extension the open
// workspace describes in its own manifest is no exception: anything in the workspace may have
// been written by the agent, so it holds a key only when its manifest asks for it and the user
// granted it for that workspace and that very manifest and the files its items name (its
// scripts and forms run as the manifest does, so a grant is for their text too: workspaceDigest).
// It runs under a name of its own
// (workspaceIdentity), so it never takes the place of an installed extension of the same local
// name, whose checks stay with that extension's grant. Unknown keys never grant anything.
// Class-wide state, set and read on the main thread.
#pragma once

#include <string_view>

#include "foundation/lang/String.h"
#include "ide/extensions/ExtensionCatalog.h"

namespace RiDir::Modules::Extensions {

class ExtensionPermissionChecker : public Vx::Lang::Object {
    VX_OBJECT(ExtensionPermissionChecker, "RiDir.Modules.Extensions.ExtensionPermissionChecker",
              Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using TextList = Extension::TextList;

    static void setCatalog(const Vx::Ref<ExtensionCatalog>& catalog);
    static const Vx::Ref<ExtensionCatalog>& getCatalog();
    // The extension the open workspace's manifest describes (null: none), the workspace folder
    // and the SHA-256 of the manifest's bytes it was read from (lower-case hex).
    static void setWorkspaceExtension(const Vx::Ref<Extension>& extension, const StringRef& workspaceFolder = nullptr,
                                      const StringRef& manifestDigest = nullptr);
    static const Vx::Ref<Extension>& getWorkspaceExtension();
    // The name the workspace's extension runs under: "workspace:" and its local name. No
    // installed extension has it: a local name holds no ":".
    static StringRef workspaceIdentity(const StringRef& localName);
    // What the workspace's extension asks the user for: the known keys of its manifest, and
    // "system.execute" when one of its menu items runs a command line or opens a form with a
    // list row that does.
    static Vx::Ref<TextList> workspaceAsks();
    // What a grant of the workspace's extension is for: the SHA-256 (lower-case hex) of the
    // manifest's digest followed by the bytes of every script and form its items name, item by
    // item, each file read now (a missing one counts as empty, one past Extension::maxFileBytes,
    // which is never read, as its size), so a change to any of them
    // holds nothing until the user is asked again. Null without a workspace extension.
    static StringRef workspaceDigest();
    // Whether the user granted every key of workspaceAsks, for this workspace and digest.
    static bool workspaceGranted();
    // Records the user's grant of workspaceAsks for this workspace and digest; raises when it
    // cannot be saved.
    static void grantWorkspace();
    // The SHA-256 of the bytes, in lower-case hex.
    static StringRef sha256Hex(std::string_view bytes);
    static bool check(const StringRef& name, const StringRef& permission);
    // Whether the extension's own list names the key.
    static bool holds(const Vx::Ref<Extension>& extension, const StringRef& permission);
    // Raises "extension '<name>' lacks permission '<key>'. ..." unless `check` is true.
    static void require(const StringRef& name, const StringRef& permission);

private:
    // The workspace folder by its real path, the key of its grants.
    static StringRef workspaceKey();
    static inline Vx::Ref<ExtensionCatalog> catalog;
    static inline Vx::Ref<Extension> workspaceExtension;
    static inline StringRef workspaceFolder;
    static inline StringRef manifestDigest;
};

}  // namespace RiDir::Modules::Extensions
