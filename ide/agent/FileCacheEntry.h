// RiDir::FileCacheEntry: the text of one file as the agent's tools last read or wrote it, with
// the size and modification time the file had then, so that a later read can tell whether the
// disk still holds that version without reading it again.
//
// The entry also keeps the file's format (its encoding and line ends), so that an edit writes
// the file back the way it stood: an ISO-8859-1 file stays ISO-8859-1 byte for byte.
#pragma once

#include <cstdint>

#include "foundation/io/File.h"
#include "foundation/lang/String.h"
#include "ide/editing/TextFileFormat.h"

namespace RiDir {

class FileCacheEntry : public Vx::Lang::Object {
    VX_OBJECT(FileCacheEntry, "RiDir.FileCacheEntry", Vx::Lang::Object)
public:
    FileCacheEntry(const Vx::Ref<Vx::Lang::String>& content, int64_t size, int64_t lastModified,
                   const Vx::Ref<TextFileFormat>& format)
        : content(content), size(size), lastModified(lastModified), format(format) {}

    // True while the file has the size and, only then asked, the modification time it had
    // when the entry was stored.
    bool isFreshFor(const Vx::IO::File& file) const { return file.getSize() == size && file.getLastModified() == lastModified; }

    Vx::Ref<Vx::Lang::String> content;
    int64_t size;
    int64_t lastModified;
    Vx::Ref<TextFileFormat> format;
};

}  // namespace RiDir
