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
// it holds. What a tab does not take is told by two checks and nothing else: a file is binary
// when a NUL byte is among its first defaultHeadBytes (refused where the caller asks), and too
// large when its text (each NUL's symbol and each ISO-8859-1 letter counted in the bytes it
// takes) passes maxFileBytes; a file whose size already says so is refused before it is read.
//
// Files are looked at by name and never opened unless they are regular files (opening a device
// can act on it; a named pipe's writer would see a reader come), then opened without waiting
// and looked at through the descriptor: a named pipe, a socket or a device is never read (nor
// waited on), also one put in the file's place after the look at the name. A file is read to
// its end whatever size it reports, so a file of /proc or /sys, which says 0 or 4096, shows
// what it holds.
//
// It also remembers which version of the file the tab holds: the file's stamp taken before it
// was read (or after it was written), a hash of those bytes and what a count of them found, so
// that a later look tells whether someone else wrote the file since, and whether what was
// written only followed the bytes the tab holds (a log that grows), which the tab then adds
// without reading its text again. A stamp that moved while the bytes stayed (a touch, a
// rewrite of the same text) counts as no change.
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
    // not take in a run of NUL bytes put at the start of its file.
    Vx::Ref<TextFileFormat> reread(const StringRef& path, StringRef& text) const;

    // What reading a file again found against the version a format holds.
    enum class Reread {
        Same,      // the same bytes: text is empty
        Appended,  // the same bytes and more after them: text is what the more add
        Whole,     // other bytes: text is the whole text
    };
    // The file at path read again as reread reads it, told against the version this format
    // holds: the format of what it holds now (realPath kept), and in `found` what the text is.
    // Where the version's bytes still begin the file, they are only hashed on the way, and the
    // bytes after them are decoded alone when they read in this format (the encoding and the
    // line ends stay what they were); anything else is read whole. Raises as reread does. It
    // reads no field of this object that it changes, so a copy (`copy`) may be handed to
    // another thread while the tab keeps this one.
    Vx::Ref<TextFileFormat> rereadAgainst(const StringRef& path, StringRef& text, Reread& found) const;
    // A format with the same fields that shares nothing the tab changes.
    Vx::Ref<TextFileFormat> copy() const;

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

    // Whether the regular file open at fd is taken for a binary file: a NUL byte among its
    // first headBytes bytes, read from its start up to there or to its end, whatever size the
    // file reports. Nothing further on decides.
    static bool looksBinary(int fd, int32_t headBytes = defaultHeadBytes);
    // The same test of the head for bytes read elsewhere (a file's committed version): a NUL
    // byte among the first headBytes of `start`, the bytes a file begins with.
    static bool looksBinary(std::string_view start, int32_t headBytes = defaultHeadBytes);
    static constexpr int32_t defaultHeadBytes = 4096;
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
    // What the count of the version's bytes found, which tells whether bytes added after them
    // read the same way: how many there are (all that were read, more than the stamp's size
    // when the file grew meanwhile), the length of their text, the line ends of each kind, the
    // last byte (-1 for none), where the bytes stop being UTF-8 and where the first NUL byte is
    // (-1 for nowhere).
    struct Census {
        int64_t bytes = 0;
        int64_t textBytes = 0;
        int64_t lineFeeds = 0;
        int64_t crLineFeeds = 0;
        int64_t loneCarriageReturns = 0;
        int32_t lastByte = -1;
        int64_t brokenUtf8At = -1;
        int64_t firstNulAt = -1;
    };
    Census census;
    // Whether a look at the disk (DiskChanges) is reading the file for the tab on another
    // thread; main thread only.
    bool lookPending = false;

private:
    // Opens path for reading when it is a regular file (raising with what it is otherwise) and
    // gives the size it reports.
    static int64_t openForReading(const StringRef& path, Vx::IO::ConfinedFolder::Descriptor& file);
    // The rest of the file open at fd, to its end, however its size was reported (sizeHint is
    // where the buffer starts); raises with the tab's bound once more than `room` bytes come.
    static Vx::Ref<Bytes> readToEnd(const StringRef& path, int fd, int64_t sizeHint, int64_t room);
    // Records bytes as the version at path, under the given stamp.
    void holdVersion(const Vx::Ref<Vx::IO::FileStamp>& taken, const Bytes& bytes);
    // Takes bytes that followed this version's as part of it, with text their text: false,
    // changing nothing, where they would not read in this format (another encoding or kind of
    // line end, NUL bytes where there were none, a line end across the seam) or the whole would
    // not be text a tab takes, which only a whole read tells with the reason.
    bool takeAppended(const Bytes& added, StringRef& text);
};

}  // namespace RiDir
