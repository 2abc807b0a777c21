#include "foundation/io/StringFiles.h"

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

void writeToFile(const Ref<Lang::String>& text, const Ref<Lang::String>& path) {
    VX_FRAME();
    auto stream = make<FileStream>(make<File>(path), FileAccess::WRITE_UPDATE);
    make<TextStream>(stream)->writeString(text);
    stream->close();
}

}  // namespace Vx::IO
