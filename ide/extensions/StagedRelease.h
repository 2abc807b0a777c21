// RiDir::Modules::Extensions::StagedRelease: a release put together beside the installed
// extensions before it replaces anything. Its folder, "extensions/.ostrel-stage-XXXXXX" (mode
// 0700, on the extensions' own file system, so it can take the install folder's place by one
// rename), receives the downloads, the unpacked files and the checks; only a commit moves it
// into place. While an installer works on it, it holds an exclusive flock on the folder's own
// descriptor (a lock file inside would be swapped into the install with the rest), which
// tells the start-up sweep of another running IDE to leave it alone.
//
// Discarding removes the folder and lets the lock go; a release that is dropped without a
// commit is discarded, so a declined or failed install leaves nothing behind.
#pragma once

#include "foundation/lang/String.h"
#include "ide/extensions/Extension.h"

namespace RiDir::Modules::Extensions {

class StagedRelease : public Vx::Lang::Object {
    VX_OBJECT(StagedRelease, "RiDir.Modules.Extensions.StagedRelease", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;

    // ".ostrel-stage-": the start of every staging folder's name.
    static StringRef prefix();

    // Makes and locks a fresh staging folder inside `parent`; raises when it cannot.
    StagedRelease(const Vx::Ref<Extension>& extension, const StringRef& parent);
    ~StagedRelease() override;

    // The record being installed; staging merges the manifest the release brought into it.
    Vx::Ref<Extension> extension;
    // The staging folder's path; after a swap it holds the tree that was replaced.
    StringRef folder;

    // Removes the folder (whatever it holds by now) and lets the lock go; once.
    void discard();
    // Lets the lock go and leaves the folder as it is, as a killed installer would: for the
    // tests of the start-up sweep.
    void abandon();
    bool isOpen() const { return lockFd_ >= 0; }

    // Whether `path` (a staging folder or another leftover) is held by a running installer:
    // true unless an exclusive flock on it can be taken without waiting. What can be locked
    // is nobody's, and is removed while the lock is held.
    static bool removeIfUnheld(const StringRef& path);

private:
    int lockFd_ = -1;
};

}  // namespace RiDir::Modules::Extensions
