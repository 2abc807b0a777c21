/*
 * Takes a stamp with one stat call and compares stamps by their stored fields alone, without going
 * back to disk.
 */
#include "foundation/io/FileStamp.h"

#include <sys/stat.h>

#include <ctime>
#include <string>

namespace Vx::IO {

namespace {

int64_t nanosOf(const struct timespec& t) noexcept {
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + static_cast<int64_t>(t.tv_nsec);
}

}  // namespace

Ref<FileStamp> FileStamp::of(const Ref<Lang::String>& path) {
    auto stamp = make<FileStamp>();
    // The clock is read before the file: a write between the two makes the stamp look fresh
    // (and so careful), never old.
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    stamp->takenNanos = nanosOf(now);
    struct stat st {};
    // A null path or failed stat keeps the defaults (size -1, exists false), so two such stamps
    // count as the same version.
    if (!path || stat(path->toStdString().c_str(), &st) != 0) return stamp;
    stamp->exists = true;
    stamp->device = static_cast<uint64_t>(st.st_dev);
    stamp->inode = static_cast<uint64_t>(st.st_ino);
    stamp->size = static_cast<int64_t>(st.st_size);
    stamp->modifiedNanos = nanosOf(st.st_mtim);
    stamp->regularFile = S_ISREG(st.st_mode);
    return stamp;
}

bool FileStamp::sameVersionAs(const FileStamp& other) const noexcept {
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
           modifiedNanos == other.modifiedNanos;
}

bool FileStamp::mayMissWrites() const noexcept {
    // Modified at 10.0 s and stamped at 11.5 s gives 1.5 s, under the tick, so true; a
    // modification time ahead of the clock gives a negative difference, also true.
    return exists && takenNanos - modifiedNanos < clockTickNanos;
}

uint64_t FileStamp::contentHash(const uint8_t* bytes, uint64_t length, uint64_t from) noexcept {
    uint64_t hash = from;
    for (uint64_t i = 0; i < length; i++) {
        // FNV-1a needs the xor before the multiply, which wraps modulo 2^64; zero length returns
        // `from` unchanged.
        hash ^= bytes[i];
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

}  // namespace Vx::IO
