#include "ide/editing/TextFileFormat.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/io/AtomicFileWriter.h"
#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/lang/Exception.h"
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

void appendPiece(std::string& text, const uint8_t* p, uint32_t n, const Ref<String>& encoding) {
    auto piece = Vx::make<Vx::Lang::Array<uint8_t>>(n);
    std::copy(p, p + n, piece->data());
    Ref<String> decoded = String::fromBytes(*piece, encoding);
    text.append(decoded->bytes(), decoded->byteLength());
}

// The body's text with every NUL byte as the stand-in. A file that already holds the stand-in
// could not be told apart on the way back, so it is refused rather than changed.
Ref<String> decodeAroundNul(const Vx::Lang::Array<uint8_t>& body, const Ref<String>& encoding) {
    VX_FRAME();
    const uint8_t* p = body.data();
    uint32_t n = body.length();
    std::string text;
    uint32_t from = 0;
    for (uint32_t i = 0; i <= n; i++) {
        if (i < n && p[i] != 0) continue;
        appendPiece(text, p + from, i - from, encoding);
        if (i < n) text.append(nulStandIn);
        from = i + 1;
    }
    // Only UTF-8 can spell the stand-in; ISO-8859-1 has no such character.
    if (encoding->equals(VX_STR("UTF-8").get()) &&
        std::string_view(reinterpret_cast<const char*>(p), n).find(nulStandIn) != std::string_view::npos)
        VX_FAIL("it is a binary file: it holds NUL bytes and the symbol U+2400, which the editor cannot tell apart");
    return String::fromUtf8(text);
}

// The bytes of text in the encoding with every stand-in as a NUL byte again.
Ref<Vx::Lang::Array<uint8_t>> encodeAroundNul(const Ref<String>& text, const Ref<String>& encoding) {
    VX_FRAME();
    std::string_view all(text->bytes(), text->byteLength());
    std::vector<uint8_t> out;
    size_t from = 0;
    for (;;) {
        size_t at = all.find(nulStandIn, from);
        Ref<Vx::Lang::Array<uint8_t>> piece =
            String::fromUtf8(all.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from))
                ->toBytes(encoding);
        out.insert(out.end(), piece->data(), piece->data() + piece->length());
        if (at == std::string_view::npos) break;
        out.push_back(0);
        from = at + nulStandIn.size();
    }
    auto bytes = Vx::make<Vx::Lang::Array<uint8_t>>(static_cast<uint32_t>(out.size()));
    std::copy(out.begin(), out.end(), bytes->data());
    return bytes;
}

}  // namespace

TextFileFormat::TextFileFormat() : encoding(VX_STR("UTF-8")) {}

Ref<TextFileFormat> TextFileFormat::read(const StringRef& path, StringRef& text) {
    VX_FRAME();
    // Only a regular file is text to edit: a folder reads as nothing, and opening a named pipe
    // waits for a writer that may never come, which would freeze the IDE. Say what it is.
    const char* kind = nullptr;
    switch (Vx::IO::File(path).getKind()) {
        case Vx::IO::File::Kind::Directory: kind = " is a folder"; break;
        case Vx::IO::File::Kind::NamedPipe: kind = " is a named pipe, not a regular file"; break;
        case Vx::IO::File::Kind::Socket: kind = " is a socket, not a regular file"; break;
        case Vx::IO::File::Kind::Device: kind = " is a device, not a regular file"; break;
        case Vx::IO::File::Kind::Other: kind = " is not a regular file"; break;
        default: break;
    }
    if (kind) VX_RAISE(Vx::make<Vx::Lang::Exception>(path + kind));
    // Stamped before the read: a write in between leaves a stale stamp over the new bytes,
    // which the next look only re-reads, never a fresh stamp over old bytes, which it would
    // trust.
    // The file the name leads to, looked at before and after the read: a link swapped in
    // meanwhile leaves the tab no place of its own, so a save through a link asks first.
    StringRef placeBefore = SavePlace::of(path).realPath;
    Ref<Vx::IO::FileStamp> taken = Vx::IO::FileStamp::of(path);
    Ref<Bytes> bytes = Vx::IO::readBytesFromFile(path);
    Ref<TextFileFormat> format = decode(*bytes, text);
    format->onDisk = true;
    format->holdVersion(taken, *bytes);
    StringRef placeAfter = SavePlace::of(path).realPath;
    if (placeBefore && placeAfter && placeBefore->equals(placeAfter.get())) format->realPath = placeAfter;
    return format;
}

Ref<TextFileFormat> TextFileFormat::reread(const StringRef& path, StringRef& text) const {
    VX_FRAME();
    Ref<TextFileFormat> format = read(path, text);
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
    uint32_t dropped = format->lineEnd == LineEnd::CRLF ? crlf : 0;
    auto body = Vx::make<Bytes>(n - start - dropped);
    uint8_t* out = body->data();
    for (uint32_t i = start; i < n; i++) {
        uint8_t b = p[i];
        if (format->lineEnd == LineEnd::CRLF && b == '\r') continue;  // every CR here is before an LF
        if (format->lineEnd == LineEnd::CR && b == '\r') b = '\n';
        *out++ = b;
    }
    text = format->holdsNul ? decodeAroundNul(*body, format->encoding) : String::fromBytes(*body, format->encoding);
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
    auto writer = Vx::make<Vx::IO::AtomicFileWriter>(path);
    SavePlace::vet(*writer, realPath, root);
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
    // What is no regular file now (a folder in its place) holds no other version of the text:
    // writing to it fails and says why.
    if (Vx::IO::File(path).getKind() != Vx::IO::File::Kind::RegularFile) return DiskChange::None;
    Ref<Bytes> bytes;
    try {
        bytes = Vx::IO::readBytesFromFile(path);
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        // A file that cannot be read now is not the version the tab holds.
        return DiskChange::Changed;
    }
    if (Vx::IO::FileStamp::contentHash(bytes->data(), bytes->length()) != contentHash) return DiskChange::Changed;
    stamp = now;
    return DiskChange::None;
}

}  // namespace RiDir
