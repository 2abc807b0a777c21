// Vx::IO::FileStream: a stream over one open file.
//
// The file opens in the constructor with one of the modes of FileAccess (any other number
// opens as READ_UPDATE) and stays open until close or until the last reference goes. The C
// library's stream holds the buffer and the position. Every write is flushed at once and
// checked: a write that does not reach the operating system raises, so a write that returns
// has happened. Reads do not tell an error from the end of the file.
#pragma once

#include <cstdint>
#include <cstdio>

#include "foundation/io/File.h"
#include "foundation/io/FileAccess.h"
#include "foundation/io/Stream.h"
#include "foundation/lang/Object.h"

namespace Vx::IO {

class FileStream : public Lang::Object, public Stream {
    VX_OBJECT(FileStream, "Vx.IO.FileStream", Lang::Object)
    VX_IMPLEMENTS()
public:
    FileStream(Ref<File> file, int32_t access);
    FileStream(Ref<File> file, FileAccess access) : FileStream(std::move(file), getValue(access)) {}
    // Closes a stream that is still open; a failure at this point goes unreported, so writers
    // that must know call close themselves.
    ~FileStream() override;

    // `offset` and `count` must lie within `bytes`; outside it they raise
    // Vx::Lang::IndexOutOfBoundsException and nothing is read or written.
    uint32_t read(Lang::Array<uint8_t>& bytes, int64_t offset, uint32_t count) override;
    void write(const Lang::Array<uint8_t>& bytes, int64_t offset, uint32_t count) override;
    // An fseek from the start; a failure leaves the position where it was.
    void seekFromStart(int64_t position) override;
    int32_t readByte() override;
    void writeByte(int32_t value) override;

    int64_t fileSize();
    Ref<Lang::Array<uint8_t>> readAll();
    // Raises when the C library cannot complete the close (the last bytes did not reach the
    // file); the stream is closed either way. A second close does nothing.
    void close();
    bool isOpen() const noexcept { return stream_ != nullptr; }

    const Ref<File>& getFile() const noexcept { return file_; }
    int32_t getAccess() const noexcept { return access_; }

    // The C library mode that an access number selects.
    static const char* modeText(int32_t access) noexcept;

private:
    void writeBytes(const void* data, size_t count);
    [[noreturn]] void failWrite(const char* reason);

    Ref<File> file_;
    int32_t access_;
    FILE* stream_ = nullptr;
};

}  // namespace Vx::IO
