// RiDir::TextFileFormat: how a text file's bytes stood on disk, so that saving writes them the
// same way.
//
// A file reads as UTF-8 when its bytes are valid UTF-8 (after an optional byte order mark),
// otherwise as ISO-8859-1, the encoding most Amiga sources are in; either way every byte
// comes back on write, so nothing becomes U+FFFD. Line ends: when every line ends in CR LF,
// or every line in a lone CR, the text holds plain line feeds and writing puts the file's own
// line end back; any other file (LF only, or a mix) keeps its carriage returns in the text, so
// each line keeps its own end. A final line feed is part of the text (the editor's empty last
// line), so it stays exactly as the file had it.
//
// A NUL byte cannot pass through the editor's strings, which end at one: in a file that holds
// NUL bytes each reads as the symbol U+2400 and is written back as a NUL byte, so the file
// saves byte for byte as it was. A file that holds both is refused when it is read.
#pragma once

#include <cstdint>

#include "foundation/lang/Array.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace RiDir {

class TextFileFormat : public Vx::Lang::Object {
    VX_OBJECT(TextFileFormat, "RiDir.TextFileFormat", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using Bytes = Vx::Lang::Array<uint8_t>;

    enum class LineEnd { LF, CRLF, CR };

    // The format of a file that does not exist yet: UTF-8, no byte order mark, line feeds.
    TextFileFormat();

    // The text of the file at path, and the format it was in; raises when the path is not a
    // regular file (a folder, a named pipe, a device, a socket) or cannot be read.
    static Vx::Ref<TextFileFormat> read(const StringRef& path, StringRef& text);
    // The same for bytes already read.
    static Vx::Ref<TextFileFormat> decode(const Bytes& bytes, StringRef& text);

    // The bytes of text in this format; raises for a character the encoding cannot hold.
    Vx::Ref<Bytes> encode(const StringRef& text) const;
    // Replaces the file at path with text in this format through the crash-safe writer: the
    // file is either the old one or the new one, and keeps its permission bits.
    void write(const StringRef& path, const StringRef& text) const;

    // "UTF-8" or "ISO-8859-1".
    StringRef encoding;
    bool byteOrderMark = false;
    LineEnd lineEnd = LineEnd::LF;
    bool holdsNul = false;
    // Whether the file was on disk when it was read or last saved (a new untitled file is
    // not), so that a file deleted since is not created again without a question.
    bool onDisk = false;
};

}  // namespace RiDir
