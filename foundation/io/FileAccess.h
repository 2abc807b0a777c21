// Vx::IO::FileAccess: the six ways a file stream opens its file. A file stream takes the
// number itself, and any number outside these six opens as READ_UPDATE.
#pragma once

#include <cstdint>

namespace Vx::IO {

enum class FileAccess : int32_t {
    READ = 1,           // "rb": an existing file
    WRITE = 2,          // "wb": created or truncated, write only
    APPEND = 3,         // "ab": created if missing, every write at the end
    READ_UPDATE = 4,    // "rb+": an existing file, read and write, nothing truncated
    WRITE_UPDATE = 5,   // "wb+": created or truncated, read and write
    APPEND_UPDATE = 6,  // "ab+": created if missing, read anywhere, write at the end
};

constexpr int32_t getValue(FileAccess access) noexcept { return static_cast<int32_t>(access); }

}  // namespace Vx::IO
