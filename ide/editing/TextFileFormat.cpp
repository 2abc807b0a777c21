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

bool isValidUtf8(const uint8_t* p, uint32_t n) {
    for (uint32_t i = 0; i < n;) {
        if (p[i] < 0x80) {
            i++;
            continue;
        }
        uint32_t value;
        uint32_t used = Vx::Lang::Utf8::decode(p + i, n - i, value);
        // The decoder answers U+FFFD for one byte when the sequence is broken; a real U+FFFD
        // takes three.
        if (value == 0xFFFD && used == 1) return false;
        i += used;
    }
    return true;
}

// What a NUL byte reads as in the text of a file that holds NUL bytes: the editor's strings end
// at a NUL, and the symbol shows the user where each one is.
constexpr std::string_view nulStandIn = "\xE2\x90\x80";  // U+2400 SYMBOL FOR NULL

// The text of bytes p[0..n) in the encoding with each NUL byte as the stand-in and the line ends
// as lineEnd says they stand in the text: in one pass into the string's own storage, measured
// first, so a file of any number of NUL bytes costs its length in time and one output block in
// memory. A file that already holds the stand-in could not be told apart on the way back, so it
// is refused rather than changed.
Ref<String> decodeAroundNul(const uint8_t* p, uint32_t n, bool utf8, TextFileFormat::LineEnd lineEnd) {
    VX_FRAME();
    using LineEnd = TextFileFormat::LineEnd;
    // Only UTF-8 can spell the stand-in; ISO-8859-1 has no such character.
    if (utf8 && std::string_view(reinterpret_cast<const char*>(p), n).find(nulStandIn) != std::string_view::npos)
        VX_FAIL("it is a binary file: it holds NUL bytes and the symbol U+2400, which the editor cannot tell apart");
    uint64_t length = 0;
    for (uint32_t i = 0; i < n; i++) {
        uint8_t b = p[i];
        if (b == 0) length += nulStandIn.size();
        else if (b == '\r' && lineEnd == LineEnd::CRLF) continue;  // every CR here is before an LF
        else length += !utf8 && b >= 0x80 ? 2 : 1;
    }
    // Each NUL byte is three bytes of text: a file a tab holds can still make more text than that.
    if (length > static_cast<uint64_t>(TextFileFormat::maxFileBytes))
        VX_RAISE(Vx::make<Vx::Lang::Exception>(String::fromUtf8(
            "its NUL bytes, each shown as a symbol of three bytes, make " +
            std::to_string((length + (1 << 20) - 1) >> 20) + " MB of text, more than the " +
            std::to_string(TextFileFormat::maxFileBytes >> 20) + " MB that a tab holds")));
    if (length + String::recordSize() + 1 > UINT32_MAX) Vx::Lang::Failures::outOfMemory();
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
    if (binary == Binary::Refuse && looksBinary(file.get(), size)) VX_RAISE(Vx::make<Vx::Lang::Exception>(binaryReason()));
    Ref<Bytes> bytes = readOpened(path, file.get(), size);
    Ref<TextFileFormat> format = decode(*bytes, text);
    format->onDisk = true;
    format->holdVersion(taken, *bytes);
    StringRef placeAfter = SavePlace::of(path).realPath;
    if (placeBefore && placeAfter && placeBefore->equals(placeAfter.get())) format->realPath = placeAfter;
    return format;
}

int64_t TextFileFormat::openForReading(const StringRef& path, Vx::IO::ConfinedFolder::Descriptor& file) {
    VX_FRAME();
    // Only a regular file is text to edit, and whether it is one is asked of what was opened: a
    // folder reads as nothing, and a named pipe (also one swapped in after a look at the name)
    // would wait for a writer that may never come, which would freeze the IDE. Say what it is.
    int error = Vx::IO::ConfinedFolder::openFileAnywhere(String::orEmpty(path)->toStdString(), file);
    if (error == EISDIR) VX_RAISE(Vx::make<Vx::Lang::Exception>(path + " is a folder"));
    if (error == EINVAL) {
        // Only for the words: what the descriptor showed is what was refused.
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

Ref<TextFileFormat::Bytes> TextFileFormat::readOpened(const StringRef& path, int fd, int64_t size) {
    VX_FRAME();
    // What the file held at the open: bytes added since are the next look's, whose stamp shows
    // them (the stamp was taken before).
    auto bytes = Vx::make<Bytes>(static_cast<uint32_t>(size), Bytes::Unset{});
    uint32_t done = 0;
    while (done < bytes->length()) {
        ssize_t n = ::read(fd, bytes->data() + done, bytes->length() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) VX_FAIL(String::concat({VX_STR("Failed to read file '").get(), String::orEmpty(path).get(),
                                           VX_STR("': ").get(), String::fromUtf8(std::strerror(errno)).get()}));
        if (n == 0) break;
        done += static_cast<uint32_t>(n);
    }
    if (done == bytes->length()) return bytes;
    // The file was cut short meanwhile.
    auto shorter = Vx::make<Bytes>(done);
    std::copy(bytes->data(), bytes->data() + done, shorter->data());
    return shorter;
}

bool TextFileFormat::looksBinary(int fd, int64_t size, int32_t headBytes) {
    auto readAt = [fd](uint8_t* into, size_t count, off_t at) {
        size_t got = 0;
        while (got < count) {
            ssize_t n = ::pread(fd, into + got, count - got, at + static_cast<off_t>(got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        return got;
    };
    size_t head = static_cast<size_t>(std::max<int64_t>(0, std::min<int64_t>(headBytes, size)));
    std::vector<uint8_t> buffer(std::max<size_t>(head, probeBlockBytes));
    size_t got = readAt(buffer.data(), head, 0);
    if (std::memchr(buffer.data(), 0, got)) return true;
    // Past the head a few blocks spread evenly over the rest: one that holds nothing but NUL
    // bytes is a hole or a run of them (a sparse file, a log cut short by a crash), which no
    // text has. Stray NUL bytes in a text file leave it text.
    int64_t room = size - static_cast<int64_t>(head) - probeBlockBytes;
    if (room < 0) return false;
    for (int32_t i = 0; i < probeBlocks; i++) {
        off_t at = static_cast<off_t>(static_cast<int64_t>(head) + room * i / (probeBlocks - 1));
        if (readAt(buffer.data(), probeBlockBytes, at) != probeBlockBytes) continue;
        if (std::all_of(buffer.begin(), buffer.begin() + probeBlockBytes, [](uint8_t b) { return b == 0; })) return true;
    }
    return false;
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

Ref<TextFileFormat> TextFileFormat::decode(const Bytes& bytes, StringRef& text) {
    VX_FRAME();
    auto format = Vx::make<TextFileFormat>();
    const uint8_t* p = bytes.data();
    uint32_t n = bytes.length();
    bool marked = n >= 3 && p[0] == markBytes[0] && p[1] == markBytes[1] && p[2] == markBytes[2];
    uint32_t start = marked ? 3 : 0;
    bool utf8 = isValidUtf8(p + start, n - start);
    // A mark before bytes that are not UTF-8 is no mark: the whole file is ISO-8859-1.
    if (!utf8) start = 0;
    format->byteOrderMark = marked && utf8;
    format->encoding = utf8 ? VX_STR("UTF-8") : VX_STR("ISO-8859-1");

    uint32_t lineFeeds = 0, crlf = 0, loneCr = 0;
    for (uint32_t i = start; i < n; i++) {
        if (p[i] == 0) format->holdsNul = true;
        if (p[i] == '\n') {
            lineFeeds++;
            if (i > start && p[i - 1] == '\r') crlf++;
        } else if (p[i] == '\r' && (i + 1 >= n || p[i + 1] != '\n')) {
            loneCr++;
        }
    }
    if (lineFeeds > 0 && crlf == lineFeeds && loneCr == 0)
        format->lineEnd = LineEnd::CRLF;
    else if (loneCr > 0 && lineFeeds == 0)
        format->lineEnd = LineEnd::CR;

    // UTF-8 with line feeds and no NUL is the text as it stands: one copy of a large file, not two.
    if (utf8 && format->lineEnd == LineEnd::LF && !format->holdsNul) {
        text = String::fromByteRange(p + start, n - start);
        return format;
    }
    if (format->holdsNul) {
        text = decodeAroundNul(p + start, n - start, utf8, format->lineEnd);
        return format;
    }
    uint32_t dropped = format->lineEnd == LineEnd::CRLF ? crlf : 0;
    auto body = Vx::make<Bytes>(n - start - dropped);
    uint8_t* out = body->data();
    for (uint32_t i = start; i < n; i++) {
        uint8_t b = p[i];
        if (format->lineEnd == LineEnd::CRLF && b == '\r') continue;  // every CR here is before an LF
        if (format->lineEnd == LineEnd::CR && b == '\r') b = '\n';
        *out++ = b;
    }
    text = String::fromBytes(*body, format->encoding);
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
        bytes = readOpened(path, file.get(), st.st_size);
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return DiskChange::Changed;
    }
    if (Vx::IO::FileStamp::contentHash(bytes->data(), bytes->length()) != contentHash) return DiskChange::Changed;
    stamp = now;
    return DiskChange::None;
}

}  // namespace RiDir
