// Vx::IO::FileStamp: what tells one version of a file on disk from another without reading it.
//
// A stamp is the file's device and inode, its size and its modification time to the
// nanosecond, as stat reports them through any symbolic links, and the moment the stamp was
// taken. A replace-file save gives the file a new inode, an append changes its size, and any
// other write moves its modification time, so two stamps that differ mean the file may hold
// other bytes, and equal stamps mean it holds the same ones, with one exception: the file
// system stamps writes from a coarse clock (a few milliseconds on Linux, two seconds on FAT), so
// a write of the same length in place within one tick of the stamped modification keeps every
// field. A stamp taken less than two seconds after the file's modification time cannot vouch
// for the bytes (`mayMissWrites`); whoever relies on it compares the content instead, until a
// stamp taken later is old enough.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace Vx::IO {

class FileStamp final : public Lang::Object {
    VX_OBJECT(FileStamp, "Vx.IO.FileStamp", Lang::Object)
public:
    // The longest tick of a file system's clock that a stamp allows for, in nanoseconds.
    static constexpr int64_t clockTickNanos = 2'000'000'000;

    // The stamp of the file at path now; a path that names nothing (or cannot be examined)
    // gives a stamp whose `exists` is false.
    static Ref<FileStamp> of(const Ref<Lang::String>& path);

    // Whether both stamps name the same version: the same file and size, modified at the same
    // moment (the moments the stamps were taken do not count).
    bool sameVersionAs(const FileStamp& other) const noexcept;
    // Whether a write in place of the same length could have left the file with this very
    // stamp: the stamp was taken within a clock tick of the file's modification.
    bool mayMissWrites() const noexcept;

    // FNV-1a over the bytes: a 64-bit content hash for telling versions apart when stamps
    // cannot. The hash of two pieces one after the other is that of the second from the hash of
    // the first, so a file can be hashed as it is read, and bytes added to it after its hash.
    static constexpr uint64_t contentHashStart = 0xcbf29ce484222325ULL;
    static uint64_t contentHash(const uint8_t* bytes, uint64_t length, uint64_t from = contentHashStart) noexcept;

    bool exists = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = -1;
    // Nanoseconds since the epoch.
    int64_t modifiedNanos = 0;
    int64_t takenNanos = 0;
    // Whether the path led to a regular file (not a folder, a named pipe, a socket, a device).
    bool regularFile = false;
};

}  // namespace Vx::IO
