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
// saves byte for byte as it was. A file that holds both is refused when it is read. Reading and
// writing such a file take time and memory in proportion to its length, however many NUL bytes
// it holds. A file larger than a tab holds (maxFileBytes) is refused with its size, before it
// is read; so is, where the caller asks, a file that looksBinary.
//
// Files are opened without waiting and looked at through the descriptor: a named pipe, a
// socket or a device is never read (nor waited on), also one put in the file's place after a
// look at the name.
//
// It also remembers which version of the file the tab holds: the file's stamp taken before it
// was read (or after it was written) and a hash of those bytes, so that a later look tells
// whether someone else wrote the file since. A stamp that moved while the bytes stayed (a
// touch, a rewrite of the same text) counts as no change.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/io/ConfinedFolder.h"
#include "foundation/io/FileStamp.h"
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
    // What a look at the file found against the version the tab holds.
    enum class DiskChange { None, Changed, Gone };

    // The format of a file that does not exist yet: UTF-8, no byte order mark, line feeds.
    TextFileFormat();

    // What read does with a file that looksBinary: reads it as any other, or refuses it.
    enum class Binary { Read, Refuse };
    // The largest file a tab holds.
    static constexpr int64_t maxFileBytes = int64_t(512) << 20;

    // The text of the file at path, and the format it was in; raises when the path is not a
    // regular file (a folder, a named pipe, a device, a socket), cannot be read, is larger than
    // maxFileBytes or (with Binary::Refuse) looks binary.
    static Vx::Ref<TextFileFormat> read(const StringRef& path, StringRef& text, Binary binary = Binary::Read);
    // The same for bytes already read.
    static Vx::Ref<TextFileFormat> decode(const Bytes& bytes, StringRef& text);

    // The bytes of text in this format; raises for a character the encoding cannot hold.
    Vx::Ref<Bytes> encode(const StringRef& text) const;
    // The file at path read again as the version the tab holds: a new format for its bytes
    // that keeps this one's realPath, so a link put in the file's place since does not move
    // where the tab saves. A file that looks binary now is refused: a tab that shows text does
    // not take in a sparse file or a run of NUL bytes put in its file's place.
    Vx::Ref<TextFileFormat> reread(const StringRef& path, StringRef& text) const;

    // Replaces the file at path with text in this format through the crash-safe writer: the
    // file is either the old one or the new one, and keeps its permission bits. Refused, with
    // nothing written, where the writer would make a file at the end of a dangling link or
    // land elsewhere than realPath outside the folder whose real path is root (SavePlace).
    // Afterwards the written bytes, and where they went, are the version the tab holds.
    void write(const StringRef& path, const StringRef& text, const StringRef& root = nullptr);

    // Whether the file at path still holds the version this format was read or written as.
    // Only a regular file that was on disk is compared (anything else is None); when the stamp moved,
    // or is too fresh to vouch for the bytes, the file is read and its bytes decide, and
    // unchanged bytes take the new stamp.
    DiskChange compareWithDisk(const StringRef& path);

    // Whether the regular file open at fd, of size bytes, is taken for a binary file: a NUL byte
    // in its first headBytes, or a block of NUL bytes only among probeBlocks blocks spread over
    // the rest (a hole of a sparse file, a log cut short by a crash). Reads at most headBytes
    // and probeBlocks blocks, whatever the file's size.
    static bool looksBinary(int fd, int64_t size, int32_t headBytes = defaultHeadBytes);
    // The same test of the head for bytes read elsewhere (a file's committed version): a NUL
    // byte among the first headBytes of `start`, the bytes a file begins with.
    static bool looksBinary(std::string_view start, int32_t headBytes = defaultHeadBytes);
    static constexpr int32_t defaultHeadBytes = 4096;
    static constexpr int32_t probeBlockBytes = 4096;
    static constexpr int32_t probeBlocks = 16;
    // "it holds NUL bytes, so it is taken for a binary file, which the editor does not open".
    static StringRef binaryReason();
    // "it is N MB, more than the M MB that a tab holds".
    static StringRef tooLargeReason(int64_t size);

    // "UTF-8" or "ISO-8859-1".
    StringRef encoding;
    bool byteOrderMark = false;
    LineEnd lineEnd = LineEnd::LF;
    bool holdsNul = false;
    // Whether the file was on disk when it was read or last saved (a new untitled file is
    // not), so that a file deleted since is not created again without a question.
    bool onDisk = false;
    // The real path of the file the tab holds: where it was read, last written, or where the
    // user agreed to write it (null while not known).
    StringRef realPath;
    // Where a link put in the file's place leads, once the user was told that the tab does not
    // read it (DiskChanges); null while no such link was met.
    StringRef unreadLinkTarget;
    // The stamp of the version the tab holds (null before the file was read or written) and
    // the hash of its bytes.
    Vx::Ref<Vx::IO::FileStamp> stamp;
    uint64_t contentHash = 0;

private:
    // Opens path for reading when it is a regular file (raising with what it is otherwise) and
    // gives its size.
    static int64_t openForReading(const StringRef& path, Vx::IO::ConfinedFolder::Descriptor& file);
    // The size bytes of the file open at fd (fewer when it was cut short meanwhile).
    static Vx::Ref<Bytes> readOpened(const StringRef& path, int fd, int64_t size);
    // Records bytes as the version at path, under the given stamp.
    void holdVersion(const Vx::Ref<Vx::IO::FileStamp>& taken, const Bytes& bytes);
};

}  // namespace RiDir
