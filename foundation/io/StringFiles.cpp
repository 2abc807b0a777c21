/*
 * Reads and writes whole files in two ways. The plain functions open a FileStream, move everything
 * through it and close it; the bounded ones let ConfinedFolder read the file under a size limit
 * and turn its error number into a raised message. boundedBytes is the shared step of the bounded
 * pair, so both fail with the words of readFailure.
 */
#include "foundation/io/StringFiles.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include "foundation/io/ConfinedFolder.h"
#include "foundation/io/File.h"
#include "foundation/io/FileStream.h"
#include "foundation/io/TextStream.h"
#include "foundation/lang/Exception.h"

namespace Vx::IO {

namespace {
// These are operations of the string class, and their sites read so.
VX_FILE_CLASS("Vx.Lang.String")
}  // namespace

Ref<Lang::String> readFromFile(const Ref<Lang::String>& path) {
    VX_FRAME();
    auto stream = make<FileStream>(make<File>(path), FileAccess::READ);
    Ref<Lang::String> text = make<TextStream>(stream)->readString();
    // The text is already complete, so closing here frees the file before the caller goes on. If
    // the read raises, releasing the last reference closes it instead.
    stream->close();
    return text;
}

Ref<Lang::Array<uint8_t>> readBytesFromFile(const Ref<Lang::String>& path) {
    VX_FRAME();
    // A read that fails leaves the stream to its destructor, which closes it.
    auto stream = make<FileStream>(make<File>(path), FileAccess::READ);
    Ref<Lang::Array<uint8_t>> bytes = stream->readAll();
    stream->close();
    return bytes;
}

namespace {

// The file's bytes within the bound; raises readFailure's words.
std::string boundedBytes(const Ref<Lang::String>& path, int64_t maxBytes) {
    std::string bytes;
    // The result is 0 or an error number, not an exception. A null path is passed on as an empty
    // one instead of being dereferenced.
    int error = ConfinedFolder::readFileAnywhere(path ? path->toStdString() : std::string(), bytes, maxBytes);
    if (error != 0) VX_FAIL(readFailure(path, error, maxBytes));
    return bytes;
}

}  // namespace

Ref<Lang::Array<uint8_t>> readBoundedBytes(const Ref<Lang::String>& path, int64_t maxBytes) {
    VX_FRAME();
    std::string bytes = boundedBytes(path, maxBytes);
    auto array = make<Lang::Array<uint8_t>>(static_cast<uint32_t>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), array->data());
    return array;
}

Ref<Lang::String> readBoundedText(const Ref<Lang::String>& path, int64_t maxBytes) {
    VX_FRAME();
    std::string bytes = boundedBytes(path, maxBytes);
    // Decoding takes the whole content at once, so no character is split.
    return Lang::String::fromByteRange(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
}

Ref<Lang::String> readFailure(const Ref<Lang::String>& path, int error, int64_t maxBytes) {
    Ref<Lang::String> shown = path ? path : Lang::String::empty();
    // With a bound of 4096, EFBIG for "a.json" gives "a.json is larger than 4096 bytes". A bound
    // of 0 or less, or another error, takes the general form below.
    if (error == EFBIG && maxBytes > 0)
        return Lang::String::fromUtf8(shown->toStdString() + " is larger than " + std::to_string(maxBytes) + " bytes");
    return Lang::String::concat({shown.get(), VX_STR(": ").get(), ConfinedFolder::describe(error).get()});
}

void writeToFile(const Ref<Lang::String>& text, const Ref<Lang::String>& path) {
    VX_FRAME();
    // Opening already empties the file, before the text is looked at: a null text raises in
    // writeString with the old content gone.
    auto stream = make<FileStream>(make<File>(path), FileAccess::WRITE_UPDATE);
    make<TextStream>(stream)->writeString(text);
    // Must be called explicitly, because the destructor would leave a failed close unreported.
    stream->close();
}

}  // namespace Vx::IO
