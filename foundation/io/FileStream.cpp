#include "foundation/io/FileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/collections/List.h"
#include "foundation/io/ConfinedFolder.h"
#include "foundation/io/File.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/IndexOutOfBoundsException.h"

namespace Vx::IO {

using Lang::Array;

namespace {

VX_FILE_CLASS("Vx.IO.FileStream")

void checkRange(int64_t offset, uint32_t count, uint32_t length) {
    if (offset < 0 || offset > length || count > length - static_cast<uint64_t>(offset))
        VX_RAISE(make<Lang::IndexOutOfBoundsException>(static_cast<int32_t>(offset + count), length));
}

// The open(2) flags of each access, as fopen takes its mode.
int openFlags(int32_t access) noexcept {
    switch (access) {
        case 1: return O_RDONLY;
        case 2: return O_WRONLY | O_CREAT | O_TRUNC;
        case 3: return O_WRONLY | O_CREAT | O_APPEND;
        case 5: return O_RDWR | O_CREAT | O_TRUNC;
        case 6: return O_RDWR | O_CREAT | O_APPEND;
        default: return O_RDWR;
    }
}

}  // namespace

const char* FileStream::modeText(int32_t access) noexcept {
    switch (access) {
        case 1: return "rb";
        case 2: return "wb";
        case 3: return "ab";
        case 4: return "rb+";
        case 5: return "wb+";
        case 6: return "ab+";
        default: return "rb+";
    }
}

FileStream::FileStream(Ref<File> file, int32_t access) : file_(std::move(file)), access_(access) {
    VX_FRAME();
    const char* mode = modeText(access_);
    std::string path = file_ ? file_->toString()->toStdString() : std::string();
    // Only a regular file is a file's stream: a named pipe or a device would hold the open, or
    // every read, for as long as nobody writes; a folder opens for reading, but reads of it fail
    // and its end offset is no size. What the name leads to is looked at first, and anything but
    // a regular file is never opened (opening a device can act on it, opening a pipe shows its
    // other end a partner). The open never waits (O_NONBLOCK) and the descriptor's own status
    // decides, so a pipe put in the file's place after the look is refused too; closed on exec,
    // so a child process started meanwhile does not inherit the file.
    std::string reason;
    struct stat st;
    const bool named = file_ && path.find('\0') == std::string::npos;
    int error = named ? 0 : ENOENT;
    if (named && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) error = EISDIR;
        else reason = File::notRegularReason(File::kindOfMode(st.st_mode));
    }
    int fd = named && error == 0 && reason.empty()
                 ? ::open(path.c_str(), openFlags(access_) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666)
                 : -1;
    if (fd < 0 && error == 0 && reason.empty()) error = errno;
    // A socket, or a pipe nobody reads that is opened for writing, cannot be opened at all.
    if (fd < 0 && error == ENXIO && stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        reason = File::notRegularReason(File::kindOfMode(st.st_mode));
    if (fd >= 0 && fstat(fd, &st) != 0) error = errno;
    else if (fd >= 0 && S_ISDIR(st.st_mode)) error = EISDIR;
    else if (fd >= 0 && !S_ISREG(st.st_mode))
        reason = File::notRegularReason(File::kindOfMode(st.st_mode));
    else if (fd >= 0) error = ConfinedFolder::clearNonBlocking(fd);
    if (fd >= 0 && !error && reason.empty()) {
        stream_ = fdopen(fd, mode);
        if (!stream_) error = errno;
    }
    if (!stream_) {
        if (fd >= 0) ::close(fd);
        if (reason.empty()) reason = std::strerror(error ? error : EIO);
        char message[1024];
        std::snprintf(message, sizeof message, "Failed to open file '%s' (mode %s): %s",
                      file_ ? path.c_str() : "(null)", mode, reason.c_str());
        Lang::raiseNative(message, "in Vx_IO_FileStream__native_init_0");
    }
}

FileStream::~FileStream() {
    if (stream_) std::fclose(stream_);
}

void FileStream::failWrite(const char* reason) {
    char message[1024];
    std::snprintf(message, sizeof message, "Failed to write file '%s': %s",
                  file_ ? file_->toString()->cString() : "(null)", reason);
    Lang::raiseNative(message, "in Vx_IO_FileStream__native_write_0");
}

void FileStream::writeBytes(const void* data, size_t count) {
    VX_FRAME();
    if (!stream_) failWrite("the stream is closed");
    errno = 0;
    size_t written = count ? std::fwrite(data, 1, count, stream_) : 0;
    // The flush is where a full disk usually shows, since fwrite only fills the buffer.
    if (written < count || std::fflush(stream_) != 0) {
        int error = errno ? errno : EIO;
        std::clearerr(stream_);
        failWrite(std::strerror(error));
    }
}

uint32_t FileStream::read(Array<uint8_t>& bytes, int64_t offset, uint32_t count) {
    VX_FRAME();
    checkRange(offset, count, bytes.length());
    if (!stream_ || count == 0) return 0;
    return static_cast<uint32_t>(std::fread(bytes.data() + offset, 1, count, stream_));
}

void FileStream::write(const Array<uint8_t>& bytes, int64_t offset, uint32_t count) {
    VX_FRAME();
    checkRange(offset, count, bytes.length());
    writeBytes(bytes.data() + offset, count);
}

void FileStream::seekFromStart(int64_t position) {
    if (stream_) fseeko(stream_, static_cast<off_t>(position), SEEK_SET);
}

int32_t FileStream::readByte() {
    if (!stream_) return -1;
    unsigned char byte;
    if (std::fread(&byte, 1, 1, stream_) != 1) return -1;
    return byte;
}

void FileStream::writeByte(int32_t value) {
    VX_FRAME();
    unsigned char byte = static_cast<unsigned char>(value);
    writeBytes(&byte, 1);
}

int64_t FileStream::fileSize() {
    if (!stream_) return 0;
    // A stream that only reads has nothing buffered to write, so the file's own record of its
    // size is the answer; one call instead of two seeks.
    struct stat st;
    if (access_ == getValue(FileAccess::READ) && fstat(fileno(stream_), &st) == 0 && S_ISREG(st.st_mode))
        return static_cast<int64_t>(st.st_size);
    off_t here = ftello(stream_);
    if (fseeko(stream_, 0, SEEK_END) != 0) return 0;
    off_t size = ftello(stream_);
    fseeko(stream_, here < 0 ? 0 : here, SEEK_SET);
    return size < 0 ? 0 : static_cast<int64_t>(size);
}

Ref<Array<uint8_t>> FileStream::readAll() {
    VX_FRAME();
    // From the current position to the end. The size the file reports is where the buffer
    // starts, not where reading stops: a file of /proc or /sys says 0 or 4096 whatever it holds,
    // and a file that grew since holds more; the result holds what was read, never a tail of
    // bytes that were not there.
    int64_t size = fileSize();
    if (size > UINT32_MAX) Lang::Failures::outOfMemory();
    auto result = make<Array<uint8_t>>(static_cast<uint32_t>(size > 0 ? size : 0));
    uint32_t done = 0;
    while (done < result->length()) {
        uint32_t n = read(*result, done, result->length() - done);
        if (n == 0) break;
        done += n;
    }
    // Past that size no read waits: some of those files wait for what comes next (a kernel's
    // trace pipe), and hold nothing more now.
    std::vector<uint8_t> more;
    if (done == result->length() && stream_) {
        int status = ::fcntl(fileno(stream_), F_GETFL);
        if (status >= 0 && !(status & O_NONBLOCK)) ::fcntl(fileno(stream_), F_SETFL, status | O_NONBLOCK);
        uint8_t chunk[65536];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, stream_)) > 0;) {
            more.insert(more.end(), chunk, chunk + n);
            if (uint64_t(done) + more.size() > UINT32_MAX) Lang::Failures::outOfMemory();
        }
        std::clearerr(stream_);
        if (status >= 0 && !(status & O_NONBLOCK)) ::fcntl(fileno(stream_), F_SETFL, status);
    }
    if (done == result->length() && more.empty()) return result;
    auto whole = make<Array<uint8_t>>(static_cast<uint32_t>(done + more.size()));
    std::copy(result->data(), result->data() + done, whole->data());
    std::copy(more.begin(), more.end(), whole->data() + done);
    return whole;
}

void FileStream::close() {
    VX_FRAME();
    if (!stream_) return;
    FILE* stream = stream_;
    stream_ = nullptr;
    if (std::fclose(stream) != 0) {
        int error = errno;
        char message[1024];
        std::snprintf(message, sizeof message, "Failed to close file '%s': %s",
                      file_ ? file_->toString()->cString() : "(null)", std::strerror(error));
        Lang::raiseNative(message, "in Vx_IO_FileStream__native_close_0");
    }
}

}  // namespace Vx::IO
