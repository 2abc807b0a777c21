// Vx::IO::AtomicFileWriter: the one way to replace a file so that it survives a crash.
//
// The new contents go to a temporary file in the target's own folder, named after the target
// so that anyone who meets it sees what it is (".name.dovra-save-XXXXXX"). The folder is held
// as a descriptor from the start, and the temporary file is made, renamed and the folder
// synced through it, so a folder swapped for a link meanwhile changes nothing. Commit flushes
// it, syncs it to the disk, gives it the old file's permission bits and owner and renames it
// over the target, so the target is at every moment either the whole old file or the whole
// new one. A target that is a symbolic link is replaced at the end of the link chain, and the
// link stays (but for a secret, below); a writer made for a path beneath a ConfinedFolder follows the chain by its rules
// and never leaves the folder. Every failure (full disk, short write, failing sync or close) raises and removes
// the temporary file, leaving the target as it was; a writer dropped without commit removes
// it too.
//
// A file that exists and that the process may not write (a read-only file in a folder it may
// write) is not replaced: the writer raises "Permission denied", as a plain open would. Nor is
// anything that is no regular file (a named pipe, a socket, a device, a folder): the writer
// raises with what it is, also when one takes the file's place while the writer works, and it
// never waits on one.
//
// A writer holds a lock on its temporary file until the file is renamed or removed. A process
// killed mid-save leaves its temporary file behind unlocked; the next save of the same target
// removes such leftovers, and never a file that a live writer, in any process, still holds.
//
// A rename would change what the user has when the target has more than one hard link (the
// other names would keep the old contents), belongs to an owner or group the new file cannot
// be given, or sits in a folder where no new file can be made. Such a
// target is written in place instead: the contents are collected until commit, the file is
// first grown to the new size (so a full disk fails before anything changed), then written
// from the start, cut to length and synced; it keeps its inode, owner, mode and links, and a
// failure part way through the write can leave it partly written.
//
// A file that holds a secret (Holds::Secret: tokens, keys) is the exception: it is always
// replaced by a rename, whatever its link count, and never written through a symbolic link (a
// link at its name, which could lead anywhere, a workspace included, is itself replaced by the
// new file, and what it led to is left as it was), and the file its other names still lead to is
// emptied once the new one is in place, so that no second name keeps the secret or receives
// the next one (a save whose other names cannot be emptied fails and says why). A secret that
// no rename can put in place (no new file can be made beside it, it is no regular file, or it
// belongs to another user, who would get the secret) is not written. Its group alone may
// change (a folder that gives new files its own group): then the new file's permission bits
// must give the group nothing, or the save fails.
#pragma once

#include <cstdint>
#include <cstdio>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "foundation/io/ConfinedFolder.h"
#include "foundation/io/Stream.h"
#include "foundation/lang/Array.h"
#include "foundation/lang/Function.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace Vx::IO {

class AtomicFileWriter : public Lang::Object, public Stream {
    VX_OBJECT(AtomicFileWriter, "Vx.IO.AtomicFileWriter", Lang::Object)
    VX_IMPLEMENTS()
public:
    struct Target;
    // Looks at where the file would go and raises to refuse the place.
    using Vet = Lang::Function<void(const Target&)>;
    enum class Holds { Ordinary, Secret };

    // Creates the temporary file; raises when it cannot.
    explicit AtomicFileWriter(const Ref<Lang::String>& targetPath, Holds holds = Holds::Ordinary);
    // The same, once vet has seen the place (as getTarget gives it, from the folder the writer
    // holds) and not refused it: a refused place has nothing made in its folder.
    AtomicFileWriter(const Ref<Lang::String>& targetPath, const Vet& vet, Holds holds = Holds::Ordinary);
    // The same for a path beneath the folder; raises "... outside the folder" for one that
    // leads out.
    AtomicFileWriter(const Ref<ConfinedFolder>& folder, const Ref<Lang::String>& path);
    ~AtomicFileWriter() override;

    void write(const Lang::Array<uint8_t>& bytes, int64_t offset, uint32_t count) override;
    void writeByte(int32_t value) override;
    void writeString(const Ref<Lang::String>& text);
    // A writer only writes: these raise.
    uint32_t read(Lang::Array<uint8_t>& bytes, int64_t offset, uint32_t count) override;
    int32_t readByte() override;
    void seekFromStart(int64_t position) override;

    // Puts the new contents in place; raises (and leaves the target untouched) on failure.
    void commit();
    // Puts the new contents in the target's folder under `name` (a name in that folder, no
    // path), only where nothing has that name: false, the contents still held for another
    // name, when something has. The file gets the fixed mode or a new file's; raises as
    // commit does, and for a writer that writes in place.
    bool commitAsNew(const std::string& name);
    // Puts the new contents in the target's folder under the first of the name's numbered
    // names (numberedName, from the `from`-th on) that nothing has, an entry of any kind (a
    // link too) holding its name; answers the number taken. Raises "no free name beside the
    // files already there" once maxNumberedNames have been passed over, and as commitAsNew does.
    int commitAsFreeName(const std::string& name, int from = 0);
    // The name with " (n)" before its first dot that does not begin it: "notes (1).txt",
    // "archive (1).tar.gz", ".profile (1)"; the name itself for 0. The names a download takes
    // where it must not replace what the user has.
    static std::string numberedName(const std::string& name, int n);
    // How many numbered names a save under a free name tries before it gives up.
    static constexpr int maxNumberedNames = 1000;
    // Drops what was written; the target is untouched. Does nothing once committed.
    void abandon() noexcept;

    // Gives the file these permission bits instead of the old file's (or, for a new file, the
    // umask's): for files that must stay private whatever an earlier version allowed. Set
    // before commit; a file written in place is changed before its new contents go in.
    void setMode(uint32_t permissionBits) noexcept { fixedMode_ = static_cast<int32_t>(permissionBits & 07777); }

    // The file that commit replaces: the target path with its symbolic links followed.
    Ref<Lang::String> getResolvedPath() const;

    // Where the file goes: its real path, read from the folder the writer holds (so links in
    // the folder's own path are resolved too, and whatever a name on the way is swapped for
    // later, this is where commit puts it); whether the target path was a symbolic link,
    // followed there; and whether nothing is there yet, so that commit makes a new file (at
    // the end of a dangling link, when a link was followed).
    struct Target {
        Ref<Lang::String> realPath;
        bool followedLink = false;
        bool createsFile = false;
    };
    Target getTarget() const;
    // The target a writer made now for the path would have, with nothing made or written;
    // raises as the constructor does when the path leads nowhere.
    static Target targetOf(const Ref<Lang::String>& path);

    enum class Method { Replace, InPlace };
    // How a target with these properties (a regular file, or none: nothing else is written)
    // is written: in place exactly when it exists and a rename would split its links, change
    // its owner, or cannot happen in its folder.
    static Method chooseMethod(bool exists, uint64_t links, bool ownerKept, bool folderWritable) noexcept;
    Method getMethod() const noexcept { return method_; }
    // The temporary file while it exists ("" when writing in place or once finished).
    const std::string& getTempPath() const noexcept { return tempPath_; }

    // True for a name that a writer gives its temporary files; views of the user's files
    // leave them out.
    static bool isTemporaryName(const Ref<Lang::String>& name);
    // Removes the temporary files for the target named so in the folder that no live writer
    // holds.
    static void removeLeftovers(const Ref<Lang::String>& folder, const Ref<Lang::String>& targetName) noexcept;
    // The same for a path beneath the folder; a path that leads out removes nothing.
    static void removeLeftovers(const Ref<ConfinedFolder>& folder, const Ref<Lang::String>& path) noexcept;

    // One whole-file replacement: write everything, then commit.
    static void replaceContents(const Ref<Lang::String>& path, const Lang::Array<uint8_t>& bytes);
    static void replaceContents(const Ref<Lang::String>& path, const Ref<Lang::String>& text);
    static void replaceContents(const Ref<ConfinedFolder>& folder, const Ref<Lang::String>& path,
                                const Lang::Array<uint8_t>& bytes);
    static void replaceContents(const Ref<ConfinedFolder>& folder, const Ref<Lang::String>& path,
                                const Ref<Lang::String>& text);

private:
    // Decides the method for name_ in folder_ and, for a replacement, makes the temporary file.
    void start();
    static void removeLeftoversIn(int folder, const std::string& targetName) noexcept;
    void writeBytes(const void* data, size_t count);
    void commitInPlace();
    // Flushes the temporary file to the disk and gives it its permission bits.
    void seal(mode_t mode);
    // After the rename: the writer is done, the file closed and the folder synced.
    void finish();
    [[noreturn]] void fail(const char* reason);

    std::string target_;    // as given, for messages
    std::string resolved_;  // the file actually replaced
    std::string tempPath_;
    ConfinedFolder::Descriptor folder_;  // the folder that holds the target
    std::string name_;                   // the target's name in it
    std::string tempName_;               // the temporary file's name in it
    FILE* stream_ = nullptr;
    bool done_ = false;
    bool followedLink_ = false;
    bool createsFile_ = false;
    Method method_ = Method::Replace;
    int32_t fixedMode_ = -1;  // -1: keep the old file's bits
    std::vector<uint8_t> pending_;  // the contents, when writing in place
    Holds holds_ = Holds::Ordinary;
    // A secret's old file that has other names, emptied after the rename.
    int otherNames_ = -1;
    // A secret's new file has another group than the old one had, which must get nothing.
    bool groupChanged_ = false;
};

}  // namespace Vx::IO
