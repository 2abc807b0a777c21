// The whole-file text operations of Vx::Lang::String, readFromFile and writeToFile: a file
// stream on the path with a text stream over it. writeToFile empties the file first and then
// writes it in place; every failure to open, write or close raises, so a return means the
// whole text reached the file. Files that must survive a crash go through
// Vx::IO::AtomicFileWriter instead.
#pragma once

#include <cstdint>

#include "foundation/lang/Array.h"
#include "foundation/lang/String.h"

namespace Vx::IO {

// The whole file as text (invalid UTF-8 reads as U+FFFD); raises when it cannot be opened.
Ref<Lang::String> readFromFile(const Ref<Lang::String>& path);
// The whole file's bytes, as they are; raises when it cannot be opened or read.
Ref<Lang::Array<uint8_t>> readBytesFromFile(const Ref<Lang::String>& path);
// The whole regular file's bytes when it holds at most maxBytes, for files whose size the IDE
// does not choose (an extension's, a registry's): it is opened without waiting (a named pipe, a
// device or a socket of the name is refused, never waited on) and measured before anything is
// read, so a file past the bound costs nothing. Raises "<path> is larger than <maxBytes>
// bytes" past it, and "<path>: <why>" when it cannot be opened or read.
Ref<Lang::Array<uint8_t>> readBoundedBytes(const Ref<Lang::String>& path, int64_t maxBytes);
// The same file as text, decoded as readFromFile decodes it.
Ref<Lang::String> readBoundedText(const Ref<Lang::String>& path, int64_t maxBytes);
// The words of those failures for a read that answered `error` (EFBIG: past maxBytes).
Ref<Lang::String> readFailure(const Ref<Lang::String>& path, int error, int64_t maxBytes);
// Creates or empties the file at `path` and writes `text` to it as UTF-8.
void writeToFile(const Ref<Lang::String>& text, const Ref<Lang::String>& path);

}  // namespace Vx::IO
