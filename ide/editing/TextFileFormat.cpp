#include "ide/editing/TextFileFormat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/io/AtomicFileWriter.h"
#include "foundation/io/ConfinedFolder.h"
#include "foundation/io/File.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/Failures.h"
#include "ide/editing/SavePlace.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

namespace {

// The UTF-8 byte order mark.
constexpr uint8_t markBytes[3] = {0xEF, 0xBB, 0xBF};

// Where the bytes p[0..n) stop being UTF-8: the offset of the first byte that does not begin a
// whole character, or -1 when they are UTF-8 to the end.
int64_t firstBrokenUtf8(const uint8_t* p, uint32_t n) {
    for (uint32_t i = 0; i < n;) {
        if (p[i] < 0x80) {
            i++;
            continue;
        }
        uint32_t value;
        uint32_t used = Vx::Lang::Utf8::decode(p + i, n - i, value);
        // The decoder answers U+FFFD for one byte when the sequence is broken; a real U+FFFD
        // takes three.
        if (value == 0xFFFD && used == 1) return i;
        i += used;
    }
    return -1;
}

// What one pass over bytes counts: the line ends of each kind (a carriage return at the very
// end is a lone one), NUL bytes and where the first is, and the bytes above 127.
struct Counts {
    int64_t lineFeeds = 0;
    int64_t crLineFeeds = 0;
    int64_t loneCarriageReturns = 0;
    int64_t nuls = 0;
    int64_t firstNul = -1;
    int64_t high = 0;
};

Counts countBytes(const uint8_t* p, uint32_t n) {
    Counts k;
    for (uint32_t i = 0; i < n; i++) {
        uint8_t b = p[i];
        if (b == 0) {
            if (k.nuls++ == 0) k.firstNul = i;
        } else if (b == '\n') {
            k.lineFeeds++;
            if (i > 0 && p[i - 1] == '\r') k.crLineFeeds++;
        } else if (b == '\r' && (i + 1 >= n || p[i + 1] != '\n')) {
            k.loneCarriageReturns++;
        } else if (b >= 0x80) {
            k.high++;
        }
    }
    return k;
}

// The line end that every line of a file with these counts ends in, as the text holds it: CR
// LF or a lone CR when every line ends so, otherwise LF (carriage returns kept in the text).
TextFileFormat::LineEnd lineEndOf(int64_t lineFeeds, int64_t crLineFeeds, int64_t loneCarriageReturns) {
    using LineEnd = TextFileFormat::LineEnd;
    if (lineFeeds > 0 && crLineFeeds == lineFeeds && loneCarriageReturns == 0) return LineEnd::CRLF;
    if (loneCarriageReturns > 0 && lineFeeds == 0) return LineEnd::CR;
    return LineEnd::LF;
}

// The length of the text of n bytes with these counts: each NUL's symbol takes three bytes,
// each ISO-8859-1 letter above 127 two, and a CR before an LF none where the text drops it.
int64_t textLengthOf(uint32_t n, const Counts& k, bool utf8, TextFileFormat::LineEnd lineEnd) {
    return int64_t(n) + 2 * k.nuls + (utf8 ? 0 : k.high) -
           (lineEnd == TextFileFormat::LineEnd::CRLF ? k.crLineFeeds : 0);
}

// What a NUL byte reads as in the text of a file that holds NUL bytes: the editor's strings end
// at a NUL, and the symbol shows the user where each one is.
constexpr std::string_view nulStandIn = "\xE2\x90\x80";  // U+2400 SYMBOL FOR NULL

// The text of bytes p[0..n) in the encoding with each NUL byte as the stand-in and the line ends
// as lineEnd says they stand in the text, `length` bytes long: in one pass into the string's
// own storage, so a file of any number of NUL bytes costs its length in time and one output
// block in memory. A file that already holds the stand-in could not be told apart on the way
// back, so it is refused rather than changed.
Ref<String> decodeAroundNul(const uint8_t* p, uint32_t n, bool utf8, TextFileFormat::LineEnd lineEnd, int64_t length) {
    VX_FRAME();
    using LineEnd = TextFileFormat::LineEnd;
    if (utf8 && std::string_view(reinterpret_cast<const char*>(p), n).find(nulStandIn) != std::string_view::npos)
        VX_FAIL("it is a binary file: it holds NUL bytes and the symbol U+2400, which the editor cannot tell apart");
    if (length < 0 || uint64_t(length) + String::recordSize() + 1 > UINT32_MAX) Vx::Lang::Failures::outOfMemory();
    void* block = std::malloc(String::recordSize() + static_cast<size_t>(length) + 1);
    if (!block) Vx::Lang::Failures::outOfMemory();
    auto* out = static_cast<uint8_t*>(block) + String::recordSize();
    for (uint32_t i = 0; i < n; i++) {
        uint8_t b = p[i];
        if (b == 0) {
            std::memcpy(out, nulStandIn.data(), nulStandIn.size());
            out += nulStandIn.size();
        } else if (b == '\r' && lineEnd != LineEnd::LF) {
            if (lineEnd == LineEnd::CR) *out++ = '\n';
        } else if (!utf8 && b >= 0x80) {
            *out++ = static_cast<uint8_t>(0xC0 | (b >> 6));
            *out++ = static_cast<uint8_t>(0x80 | (b & 0x3F));
        } else {
            *out++ = b;
        }
    }
    return String::adoptBlock(block, static_cast<uint32_t>(length));
}

// The text of bytes p[0..n) read as a file of this encoding, line end and NUL rule reads,
// `length` bytes long (textLengthOf).
Ref<String> textOf(const uint8_t* p, uint32_t n, bool utf8, TextFileFormat::LineEnd lineEnd, bool holdsNul,
                   int64_t length) {
    VX_FRAME();
    using LineEnd = TextFileFormat::LineEnd;
    // UTF-8 with line feeds and no NUL is the text as it stands: one copy of a large file, not two.
    if (utf8 && lineEnd == LineEnd::LF && !holdsNul) return String::fromByteRange(p, n);
    if (holdsNul) return decodeAroundNul(p, n, utf8, lineEnd, length);
    std::vector<uint8_t> body;
    body.reserve(n);
    for (uint32_t i = 0; i < n; i++) {
        uint8_t b = p[i];
        if (lineEnd == LineEnd::CRLF && b == '\r') continue;  // every CR here is before an LF
        if (lineEnd == LineEnd::CR && b == '\r') b = '\n';
        body.push_back(b);
    }
    if (utf8) return String::fromByteRange(body.data(), static_cast<uint32_t>(body.size()));
    auto bytes = Vx::make<Vx::Lang::Array<uint8_t>>(static_cast<uint32_t>(body.size()));
    std::copy(body.begin(), body.end(), bytes->data());
    return String::fromBytes(*bytes, VX_STR("ISO-8859-1"));
}

// "its text makes N MB, more than the M MB that a tab holds", with what made it that long.
Ref<String> textTooLargeReason(int64_t length, const Counts& k, bool utf8) {
    auto megabytes = [](int64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20); };
    std::string why = k.nuls > 0 ? "its NUL bytes, each shown as a symbol of three bytes, make "
                      : !utf8    ? "read as ISO-8859-1, each letter above 127 taking two bytes, it makes "
                                 : "it makes ";
    return String::fromUtf8(why + megabytes(length) + " MB of text, more than the " +
                            megabytes(TextFileFormat::maxFileBytes) + " MB that a tab holds");
}

// The bytes of text in the encoding with every stand-in as a NUL byte again, in one pass.
Ref<Vx::Lang::Array<uint8_t>> encodeAroundNul(const Ref<String>& text, const Ref<String>& encoding) {
    VX_FRAME();
    const auto* p = reinterpret_cast<const uint8_t*>(text->bytes());
    uint32_t n = text->byteLength();
    bool utf8 = encoding->equals(VX_STR("UTF-8").get());
    std::vector<uint8_t> out;
    out.reserve(n);
    for (uint32_t i = 0; i < n;) {
        if (n - i >= nulStandIn.size() && std::memcmp(p + i, nulStandIn.data(), nulStandIn.size()) == 0) {
            out.push_back(0);
            i += static_cast<uint32_t>(nulStandIn.size());
        } else if (utf8 || p[i] < 0x80) {
            out.push_back(p[i++]);
        } else {
            uint32_t value;
            uint32_t used = Vx::Lang::Utf8::decode(p + i, n - i, value);
            if (value > 0xFF) {
                char code[16];
                std::snprintf(code, sizeof code, "U+%04X", value);
                VX_FAIL(String::fromUtf8(std::string("Character ") + code + " cannot be encoded in ISO-8859-1"));
            }
            out.push_back(static_cast<uint8_t>(value));
            i += used;
        }
    }
    return Vx::Lang::Array<uint8_t>::copyOf(out.data(), out.size());
}

}  // namespace

TextFileFormat::TextFileFormat() : encoding(VX_STR("UTF-8")) {}

Ref<TextFileFormat> TextFileFormat::read(const StringRef& path, StringRef& text, Binary binary) {
    VX_FRAME();
    // Stamped before the read: a write in between leaves a stale stamp over the new bytes,
    // which the next look only re-reads, never a fresh stamp over old bytes, which it would
    // trust.
    // The file the name leads to, looked at before and after the read: a link swapped in
    // meanwhile leaves the tab no place of its own, so a save through a link asks first.
    StringRef placeBefore = SavePlace::of(path).realPath;
    Ref<Vx::IO::FileStamp> taken = Vx::IO::FileStamp::of(path);
    Vx::IO::ConfinedFolder::Descriptor file;
    int64_t size = openForReading(path, file);
    if (size > maxFileBytes) VX_RAISE(Vx::make<Vx::Lang::Exception>(tooLargeReason(size)));
    Ref<Bytes> bytes = readToEnd(path, file.get(), size, 0);
    if (binary == Binary::Refuse &&
        std::memchr(bytes->data(), 0, std::min<uint32_t>(bytes->length(), defaultHeadBytes)))
        VX_RAISE(Vx::make<Vx::Lang::Exception>(binaryReason()));
    Ref<TextFileFormat> format = decode(*bytes, text);
    format->onDisk = true;
    format->holdVersion(taken, *bytes);
    StringRef placeAfter = SavePlace::of(path).realPath;
    if (placeBefore && placeAfter && placeBefore->equals(placeAfter.get())) format->realPath = placeAfter;
    return format;
}

int64_t TextFileFormat::openForReading(const StringRef& path, Vx::IO::ConfinedFolder::Descriptor& file) {
    VX_FRAME();
    // Only a regular file is text to edit. What the name leads to is looked at first and what
    // was opened last: a folder reads as nothing, a device may act on being opened, and a named
    // pipe (also one swapped in after the look at the name) would wait for a writer that may
    // never come, which would freeze the IDE. Say what it is.
    int error = Vx::IO::ConfinedFolder::openFileAnywhere(String::orEmpty(path)->toStdString(), file);
    if (error == EISDIR) VX_RAISE(Vx::make<Vx::Lang::Exception>(path + " is a folder"));
    if (error == EINVAL) {
        // Only for the words: what the look or the descriptor showed is what was refused.
        Vx::IO::File::Kind kind = Vx::IO::File(path).getKind();
        VX_RAISE(Vx::make<Vx::Lang::Exception>(
            String::fromUtf8(Vx::IO::File::notRegularReason(kind, String::orEmpty(path)->view()))));
    }
    if (error != 0)
        VX_RAISE(Vx::make<Vx::Lang::Exception>(String::concat({VX_STR("Failed to open file '").get(), String::orEmpty(path).get(),
                                                               VX_STR("' (mode rb): ").get(),
                                                               String::fromUtf8(std::strerror(error)).get()})));
    struct stat st;
    if (fstat(file.get(), &st) != 0) VX_FAIL(path + ": " + String::fromUtf8(std::strerror(errno)));
    return static_cast<int64_t>(st.st_size);
}

Ref<TextFileFormat::Bytes> TextFileFormat::readToEnd(const StringRef& path, int fd, int64_t sizeHint, int64_t already) {
    VX_FRAME();
    auto readSome = [&](uint8_t* into, size_t count) -> size_t {
        for (;;) {
            ssize_t n = ::read(fd, into, count);
            if (n >= 0) return static_cast<size_t>(n);
            if (errno == EINTR) continue;
            // Past the reported size the reads do not wait (below): a file that would make them
            // wait holds nothing more now.
            if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
            VX_FAIL(String::concat({VX_STR("Failed to read file '").get(), String::orEmpty(path).get(), VX_STR("': ").get(),
                                    String::fromUtf8(std::strerror(errno)).get()}));
        }
    };
    const int64_t room = maxFileBytes - already;
    auto bytes = Vx::make<Bytes>(static_cast<uint32_t>(std::clamp<int64_t>(sizeHint, 0, room)), Bytes::Unset{});
    uint32_t done = 0;
    while (done < bytes->length()) {
        size_t n = readSome(bytes->data() + done, bytes->length() - done);
        if (n == 0) break;
        done += static_cast<uint32_t>(n);
    }
    if (done < bytes->length()) {
        // The file was cut short meanwhile.
        auto shorter = Vx::make<Bytes>(done);
        std::copy(bytes->data(), bytes->data() + done, shorter->data());
        return shorter;
    }
    // Past the size the file reported: a file of /proc or /sys says 0 or 4096 whatever it
    // holds, and a file that grew since holds more (the stamp taken before shows that too).
    // Some of those files wait for what comes next (a kernel's trace pipe): no read here does.
    int status = ::fcntl(fd, F_GETFL);
    if (status >= 0 && !(status & O_NONBLOCK)) ::fcntl(fd, F_SETFL, status | O_NONBLOCK);
    std::vector<uint8_t> more;
    uint8_t chunk[65536];
    for (size_t n; (n = readSome(chunk, sizeof chunk)) > 0;) {
        more.insert(more.end(), chunk, chunk + n);
        if (int64_t(done) + int64_t(more.size()) > room)
            VX_RAISE(Vx::make<Vx::Lang::Exception>(tooLargeReason(already + int64_t(done) + int64_t(more.size()))));
    }
    if (more.empty()) return bytes;
    auto whole = Vx::make<Bytes>(static_cast<uint32_t>(done + more.size()), Bytes::Unset{});
    std::copy(bytes->data(), bytes->data() + done, whole->data());
    std::copy(more.begin(), more.end(), whole->data() + done);
    return whole;
}

bool TextFileFormat::looksBinary(int fd, int32_t headBytes) {
    std::vector<uint8_t> head(static_cast<size_t>(std::max(headBytes, 0)));
    size_t got = 0;
    while (got < head.size()) {
        ssize_t n = ::pread(fd, head.data() + got, head.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return std::memchr(head.data(), 0, got) != nullptr;
}

bool TextFileFormat::looksBinary(std::string_view start, int32_t headBytes) {
    return start.substr(0, static_cast<size_t>(std::max<int32_t>(0, headBytes))).find('\0') != std::string_view::npos;
}

TextFileFormat::StringRef TextFileFormat::binaryReason() {
    return VX_STR("it holds NUL bytes, so it is taken for a binary file, which the editor does not open");
}

TextFileFormat::StringRef TextFileFormat::tooLargeReason(int64_t size) {
    auto megabytes = [](int64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20); };
    return String::fromUtf8("it is " + megabytes(size) + " MB, more than the " + megabytes(maxFileBytes) +
                            " MB that a tab holds");
}

Ref<TextFileFormat> TextFileFormat::reread(const StringRef& path, StringRef& text) const {
    VX_FRAME();
    Ref<TextFileFormat> format = read(path, text, Binary::Refuse);
    if (realPath) format->realPath = realPath;
    return format;
}

Ref<TextFileFormat> TextFileFormat::copy() const {
    auto format = Vx::make<TextFileFormat>();
    format->encoding = encoding;
    format->byteOrderMark = byteOrderMark;
    format->lineEnd = lineEnd;
    format->holdsNul = holdsNul;
    format->onDisk = onDisk;
    format->realPath = realPath;
    format->unreadLinkTarget = unreadLinkTarget;
    format->stamp = stamp;
    format->contentHash = contentHash;
    format->census = census;
    return format;
}

Ref<TextFileFormat> TextFileFormat::rereadAgainst(const StringRef& path, StringRef& text, Reread& found) const {
    VX_FRAME();
    found = Reread::Whole;
    if (onDisk && stamp && census.bytes > 0) {
        Ref<Vx::IO::FileStamp> taken = Vx::IO::FileStamp::of(path);
        Vx::IO::ConfinedFolder::Descriptor file;
        int64_t size = openForReading(path, file);
        if (size > maxFileBytes) VX_RAISE(Vx::make<Vx::Lang::Exception>(tooLargeReason(size)));
        // The bytes of the version the tab holds, hashed as they come and not kept. No read
        // waits: a file that would make one wait (a kernel's trace pipe) is read whole below.
        int status = ::fcntl(file.get(), F_GETFL);
        if (status >= 0) ::fcntl(file.get(), F_SETFL, status | O_NONBLOCK);
        std::vector<uint8_t> block(size_t(1) << 20);
        uint64_t hash = Vx::IO::FileStamp::contentHashStart;
        int64_t done = 0;
        while (done < census.bytes) {
            ssize_t n = ::read(file.get(), block.data(),
                               static_cast<size_t>(std::min<int64_t>(int64_t(block.size()), census.bytes - done)));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            hash = Vx::IO::FileStamp::contentHash(block.data(), static_cast<uint64_t>(n), hash);
            done += n;
        }
        if (done == census.bytes && hash == contentHash) {
            Ref<Bytes> added = readToEnd(path, file.get(), size - done, done);
            Ref<TextFileFormat> format = copy();
            format->stamp = taken;
            if (added->length() == 0) {
                text = String::empty();
                found = Reread::Same;
                return format;
            }
            if (format->takeAppended(*added, text)) {
                found = Reread::Appended;
                return format;
            }
        }
    }
    return reread(path, text);
}

bool TextFileFormat::takeAppended(const Bytes& added, StringRef& text) {
    VX_FRAME();
    const uint8_t* p = added.data();
    const uint32_t n = added.length();
    const bool utf8 = encoding->equals(VX_STR("UTF-8").get());
    // A version shorter than the binary check's head, or one with a NUL byte in it (read on a
    // road that takes binary files), is for a whole read to judge; so is a carriage return
    // that ended it and a line feed that now follows.
    if (n == 0 || census.bytes < defaultHeadBytes || (census.firstNulAt >= 0 && census.firstNulAt < defaultHeadBytes))
        return false;
    if (census.lastByte == '\r' && p[0] == '\n') return false;
    // UTF-8 stays UTF-8 while what is added is; ISO-8859-1 stays so while its bytes break
    // UTF-8 before their last character, which the added bytes could complete.
    if (utf8 ? firstBrokenUtf8(p, n) >= 0 : census.brokenUtf8At < 0 || census.brokenUtf8At + 4 > census.bytes)
        return false;
    const Counts k = countBytes(p, n);
    if (k.nuls > 0 && !holdsNul) return false;
    if (holdsNul && utf8 && std::string_view(reinterpret_cast<const char*>(p), n).find(nulStandIn) != std::string_view::npos)
        return false;
    const int64_t lineFeeds = census.lineFeeds + k.lineFeeds;
    const int64_t crLineFeeds = census.crLineFeeds + k.crLineFeeds;
    const int64_t lone = census.loneCarriageReturns + k.loneCarriageReturns;
    if (lineEndOf(lineFeeds, crLineFeeds, lone) != lineEnd) return false;
    const int64_t length = textLengthOf(n, k, utf8, lineEnd);
    if (census.textBytes + length > maxFileBytes) return false;
    text = textOf(p, n, utf8, lineEnd, holdsNul, length);
    contentHash = Vx::IO::FileStamp::contentHash(p, n, contentHash);
    if (census.firstNulAt < 0 && k.firstNul >= 0) census.firstNulAt = census.bytes + k.firstNul;
    census.bytes += n;
    census.textBytes += length;
    census.lineFeeds = lineFeeds;
    census.crLineFeeds = crLineFeeds;
    census.loneCarriageReturns = lone;
    census.lastByte = p[n - 1];
    return true;
}

Ref<TextFileFormat> TextFileFormat::decode(const Bytes& bytes, StringRef& text) {
    VX_FRAME();
    auto format = Vx::make<TextFileFormat>();
    const uint8_t* p = bytes.data();
    uint32_t n = bytes.length();
    bool marked = n >= 3 && p[0] == markBytes[0] && p[1] == markBytes[1] && p[2] == markBytes[2];
    uint32_t start = marked ? 3 : 0;
    int64_t broken = firstBrokenUtf8(p + start, n - start);
    bool utf8 = broken < 0;
    // A mark before bytes that are not UTF-8 is no mark: the whole file is ISO-8859-1.
    if (!utf8) {
        broken += start;
        start = 0;
    }
    format->byteOrderMark = marked && utf8;
    format->encoding = utf8 ? VX_STR("UTF-8") : VX_STR("ISO-8859-1");

    const Counts k = countBytes(p + start, n - start);
    format->holdsNul = k.nuls > 0;
    format->lineEnd = lineEndOf(k.lineFeeds, k.crLineFeeds, k.loneCarriageReturns);
    const int64_t length = textLengthOf(n - start, k, utf8, format->lineEnd);
    // Each NUL byte is three bytes of text, each ISO-8859-1 letter above 127 two: a file a tab
    // holds can still make more text than that.
    if (length > maxFileBytes) VX_RAISE(Vx::make<Vx::Lang::Exception>(textTooLargeReason(length, k, utf8)));
    text = textOf(p + start, n - start, utf8, format->lineEnd, format->holdsNul, length);

    Census& c = format->census;
    c.bytes = n;
    c.textBytes = length;
    c.lineFeeds = k.lineFeeds;
    c.crLineFeeds = k.crLineFeeds;
    c.loneCarriageReturns = k.loneCarriageReturns;
    c.lastByte = n > 0 ? p[n - 1] : -1;
    c.brokenUtf8At = broken;
    c.firstNulAt = k.firstNul >= 0 ? start + k.firstNul : -1;
    return format;
}

Ref<TextFileFormat::Bytes> TextFileFormat::encode(const StringRef& text) const {
    VX_FRAME();
    Ref<String> whole = text ? text : String::empty();
    Ref<Bytes> body = holdsNul ? encodeAroundNul(whole, encoding) : whole->toBytes(encoding);
    uint32_t extra = 0;
    if (lineEnd == LineEnd::CRLF)
        for (uint8_t b : *body)
            if (b == '\n') extra++;
    uint32_t head = byteOrderMark ? 3 : 0;
    auto bytes = Vx::make<Bytes>(head + body->length() + extra);
    uint8_t* out = bytes->data();
    for (uint32_t i = 0; i < head; i++) *out++ = markBytes[i];
    for (uint8_t b : *body) {
        if (b == '\n' && lineEnd == LineEnd::CRLF) *out++ = '\r';
        *out++ = b == '\n' && lineEnd == LineEnd::CR ? '\r' : b;
    }
    return bytes;
}

void TextFileFormat::write(const StringRef& path, const StringRef& text, const StringRef& root) {
    VX_FRAME();
    Ref<Bytes> bytes = encode(text);
    Ref<Vx::IO::AtomicFileWriter> writer = SavePlace::writerFor(path, realPath, root);
    writer->write(*bytes, 0, bytes->length());
    writer->commit();
    realPath = writer->getTarget().realPath;
    holdVersion(Vx::IO::FileStamp::of(path), *bytes);
    // What was written is the version now: counted as a read of it would count it.
    const uint32_t head = byteOrderMark ? 3 : 0;
    const Counts k = countBytes(bytes->data() + head, bytes->length() - head);
    census.bytes = bytes->length();
    census.textBytes = text ? text->byteLength() : 0;
    census.lineFeeds = k.lineFeeds;
    census.crLineFeeds = k.crLineFeeds;
    census.loneCarriageReturns = k.loneCarriageReturns;
    census.lastByte = bytes->length() > 0 ? bytes->data()[bytes->length() - 1] : -1;
    census.brokenUtf8At = firstBrokenUtf8(bytes->data() + head, bytes->length() - head);
    if (census.brokenUtf8At >= 0) census.brokenUtf8At += head;
    census.firstNulAt = k.firstNul >= 0 ? head + k.firstNul : -1;
}

void TextFileFormat::holdVersion(const Ref<Vx::IO::FileStamp>& taken, const Bytes& bytes) {
    stamp = taken;
    contentHash = Vx::IO::FileStamp::contentHash(bytes.data(), bytes.length());
}

TextFileFormat::DiskChange TextFileFormat::compareWithDisk(const StringRef& path) {
    VX_FRAME();
    if (!onDisk || !stamp) return DiskChange::None;
    Ref<Vx::IO::FileStamp> now = Vx::IO::FileStamp::of(path);
    if (!now->exists) return DiskChange::Gone;
    if (now->sameVersionAs(*stamp) && !stamp->mayMissWrites()) return DiskChange::None;
    // What is no regular file now (a folder, a named pipe in its place) holds no other version
    // of the text: writing to it fails and says why. Opened without waiting, and asked through
    // the descriptor, so a pipe swapped in after any look by name never holds the IDE.
    Vx::IO::ConfinedFolder::Descriptor file;
    int error = Vx::IO::ConfinedFolder::openFileAnywhere(String::orEmpty(path)->toStdString(), file);
    if (error == EISDIR || error == EINVAL) return DiskChange::None;
    // A file that cannot be read now is not the version the tab holds, nor is one larger than
    // any a tab holds.
    struct stat st;
    if (error != 0 || fstat(file.get(), &st) != 0 || st.st_size > maxFileBytes) return DiskChange::Changed;
    Ref<Bytes> bytes;
    try {
        bytes = readToEnd(path, file.get(), st.st_size, 0);
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return DiskChange::Changed;
    }
    if (Vx::IO::FileStamp::contentHash(bytes->data(), bytes->length()) != contentHash) return DiskChange::Changed;
    stamp = now;
    return DiskChange::None;
}

}  // namespace RiDir
