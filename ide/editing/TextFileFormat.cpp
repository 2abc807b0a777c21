#include "ide/editing/TextFileFormat.h"

#include "foundation/io/AtomicFileWriter.h"
#include "foundation/io/File.h"
#include "foundation/io/FileAccess.h"
#include "foundation/io/FileStream.h"
#include "foundation/lang/Exception.h"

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

}  // namespace

TextFileFormat::TextFileFormat() : encoding(VX_STR("UTF-8")) {}

Ref<TextFileFormat> TextFileFormat::read(const StringRef& path, StringRef& text) {
    VX_FRAME();
    Vx::IO::File file(path);
    // A folder opens for reading on this system and reads as nothing; say what it is instead.
    if (file.exists() && file.isDirectory())
        VX_RAISE(Vx::make<Vx::Lang::Exception>(String::concat({path.get(), VX_STR(" is a folder").get()})));
    auto stream = Vx::make<Vx::IO::FileStream>(Vx::make<Vx::IO::File>(path), Vx::IO::FileAccess::READ);
    Ref<Bytes> bytes = stream->readAll();
    stream->close();
    return decode(*bytes, text);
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

    // UTF-8 with line feeds is the text as it stands: one copy of a large file, not two.
    if (utf8 && format->lineEnd == LineEnd::LF) {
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
    text = String::fromBytes(*body, format->encoding);
    return format;
}

Ref<TextFileFormat::Bytes> TextFileFormat::encode(const StringRef& text) const {
    VX_FRAME();
    if (holdsNul) VX_FAIL("the file holds NUL bytes, which the editor cannot keep");
    Ref<Bytes> body = (text ? text : String::empty())->toBytes(encoding);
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

void TextFileFormat::write(const StringRef& path, const StringRef& text) const {
    VX_FRAME();
    Vx::IO::AtomicFileWriter::replaceContents(path, *encode(text));
}

}  // namespace RiDir
