/*
 * Pins down what callers of the file and memory streams can rely on: modes, positions, ends,
 * closing and failures. File cases prepare a real file in a ScratchDir, act through a FileStream,
 * then read the file back with IoTest::readText, so the stream is not its own witness. Memory
 * cases compare the bytes toArray returns along with position, length and capacity. The order of
 * calls matters throughout, since reads, writes and seeks on one stream share one position.
 */
#include <gtest/gtest.h>

#include <vector>

#include "IoTestSupport.h"
#include "foundation/io/FileStream.h"
#include "foundation/io/MemoryStream.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/IndexOutOfBoundsException.h"

using namespace Vx;
using namespace Vx::IO;
using IoTest::S;
using IoTest::ScratchDir;

namespace {

Ref<Lang::Array<uint8_t>> bytesOf(const std::vector<uint8_t>& values) {
    auto a = make<Lang::Array<uint8_t>>(static_cast<uint32_t>(values.size()));
    for (size_t i = 0; i < values.size(); i++) a->set(static_cast<uint32_t>(i), values[i]);
    return a;
}

std::vector<uint8_t> valuesOf(const Lang::Array<uint8_t>& a) { return std::vector<uint8_t>(a.begin(), a.end()); }

// Takes the mode as a plain number, so that values outside FileAccess, such as 0, 7 and -1, can be
// tried too. A caller that doesn't keep the result drops the stream at the end of that statement.
Ref<FileStream> open(const std::string& path, int32_t access) {
    return make<FileStream>(make<File>(S(path)), access);
}

}  // namespace

// Each mode meets three fresh situations: a missing file, a read from "abc" and a write to "abc".
// For example, mode 4 writes at the start and leaves "XYc", while mode 6 reads 'a' from the start
// but writes at the end, leaving "abcXY". The numbers 0, 7 and -1 behave as mode 4 does.
TEST(FileStream, TheSixAccessModesAndTheFallback) {
    struct Case {
        int32_t access;
        bool opensMissing;
        int32_t firstByte;      // readByte right after opening "abc"; -1 when not readable
        bool writable;
        const char* afterWrite; // the file after writing "XY" right after opening "abc"
    };
    const std::vector<Case> cases = {
        {1, false, 'a', false, "abc"},  {2, true, -1, true, "XY"},     {3, true, -1, true, "abcXY"},
        {4, false, 'a', true, "XYc"},   {5, true, -1, true, "XY"},     {6, true, 'a', true, "abcXY"},
        {0, false, 'a', true, "XYc"},   {7, false, 'a', true, "XYc"},  {-1, false, 'a', true, "XYc"},
    };
    auto xy = bytesOf({'X', 'Y'});
    for (const Case& c : cases) {
        SCOPED_TRACE("access " + std::to_string(c.access) + " (" + FileStream::modeText(c.access) + ")");
        ScratchDir dir;
        std::string path = dir / "f";
        bool opened = true;
        try {
            open(path, c.access)->close();
        } catch (Raised<Lang::Exception>&) {
            // For modes that need an existing file, raising is the expected result, so it is
            // recorded here and judged below.
            opened = false;
        }
        EXPECT_EQ(opened, c.opensMissing);

        // The text is put back before each opening because the step before may have created the
        // file empty, and modes 2 and 5 drop the old content. That is why mode 5 has no first byte
        // to give.
        IoTest::writeText(path, "abc");
        EXPECT_EQ(open(path, c.access)->readByte(), c.firstByte);

        IoTest::writeText(path, "abc");
        auto stream = open(path, c.access);
        if (c.writable) {
            stream->write(*xy, 0, 2);
        } else {
            EXPECT_THROW(stream->write(*xy, 0, 2), Raised<Lang::Exception>) << "a refused write raises";
        }
        // Closing comes before the file is read back, so that no written byte is still held in the
        // stream.
        stream->close();
        EXPECT_EQ(IoTest::readText(path), c.afterWrite);
    }
    // Ties both ends of the enum to the plain numbers used in the table.
    EXPECT_EQ(getValue(FileAccess::READ), 1);
    EXPECT_EQ(getValue(FileAccess::APPEND_UPDATE), 6);
}

TEST(FileStream, OpeningFailureNamesPathModeAndReason) {
    ScratchDir dir;
    std::string path = dir / "missing";
    try {
        make<FileStream>(make<File>(S(path)), FileAccess::READ);
        FAIL() << "opening a missing file for reading must raise";
    } catch (Raised<Lang::Exception>& e) {
        EXPECT_EQ(e.message()->toStdString(),
                  "Failed to open file '" + path + "' (mode rb): No such file or directory");
        auto trace = e->getStackTrace();
        // An assertion that ends the test, since the next lines index the first two frames.
        ASSERT_GE(trace->length(), 2u);
        EXPECT_EQ(trace->get(0)->toStdString(), "in Vx_IO_FileStream__native_init_0");
        // rfind with position 0 asks whether the text starts with this prefix. The line number
        // after it is left open because it moves with the source.
        EXPECT_EQ(trace->get(1)->toStdString().rfind("... in class Vx.IO.FileStream on line ", 0), 0u);
    }
    // A folder opens for reading with fopen, but is no file to read.
    try {
        make<FileStream>(make<File>(S(dir.path())), FileAccess::READ);
        FAIL() << "opening a folder must raise";
    } catch (Raised<Lang::Exception>& e) {
        EXPECT_EQ(e.message()->toStdString(), "Failed to open file '" + dir.path() + "' (mode rb): Is a directory");
    }
    try {
        // A null file must end in the same kind of exception, with '(null)' in place of the path.
        // Only the start of the message is compared, not the system's reason.
        make<FileStream>(nullptr, FileAccess::WRITE);
        FAIL();
    } catch (Raised<Lang::Exception>& e) {
        EXPECT_EQ(e.message()->toStdString().rfind("Failed to open file '(null)' (mode wb): ", 0), 0u);
    }
}

TEST(FileStream, ReadingSizesAndClosing) {
    ScratchDir dir;
    IoTest::writeText(dir / "empty", "");
    auto empty = open(dir / "empty", 1);
    EXPECT_EQ(empty->readByte(), -1);
    EXPECT_EQ(empty->readAll()->length(), 0u);

    IoTest::writeText(dir / "ten", "0123456789");
    auto ten = open(dir / "ten", 1);
    EXPECT_EQ(ten->fileSize(), 10);
    EXPECT_EQ(ten->readByte(), '0');
    EXPECT_EQ(ten->fileSize(), 10);
    EXPECT_EQ(ten->readByte(), '1') << "fileSize leaves the position where it was";
    // Back to index 1, so readAll must return nine of the ten bytes; one that always started at 0
    // would return ten.
    ten->seekFromStart(1);
    auto all = ten->readAll();
    EXPECT_EQ(std::string(all->begin(), all->end()), "123456789") << "from where reading stands, no tail of zeros";

    auto buffer = make<Lang::Array<uint8_t>>(8);
    // From position 4 six bytes are left, which fill buffer indexes 2 to 7 exactly.
    ten->seekFromStart(4);
    EXPECT_EQ(ten->read(*buffer, 2, 6), 6u);
    EXPECT_EQ(std::string(buffer->begin() + 2, buffer->end()), "456789");
    EXPECT_EQ(ten->read(*buffer, 0, 8), 0u) << "0 at the end";
    // The range is checked against the array even with the stream at its end: 4 + 5 = 9 goes past
    // the 8 elements.
    EXPECT_THROW(ten->read(*buffer, 4, 5), Raised<Lang::IndexOutOfBoundsException>);
    EXPECT_THROW(ten->read(*buffer, -1, 1), Raised<Lang::IndexOutOfBoundsException>);

    ten->close();
    // A second close must do no harm. After it, size and reads answer as for an empty file, while
    // a write raises, because a lost byte must not go unnoticed.
    ten->close();
    EXPECT_FALSE(ten->isOpen());
    EXPECT_EQ(ten->fileSize(), 0);
    EXPECT_EQ(ten->readByte(), -1);
    EXPECT_EQ(ten->read(*buffer, 0, 8), 0u);
    EXPECT_THROW(ten->writeByte(1), Raised<Lang::Exception>) << "a write after close did not happen";

    // Files whose size is unknown are read byte by byte to their end.
    auto proc = open("/proc/self/status", 1);
    // The size is reported as 0 although there is content, so readAll can't take 0 here to mean
    // that there is nothing to read.
    EXPECT_EQ(proc->fileSize(), 0);
    auto status = proc->readAll();
    EXPECT_GT(status->length(), 0u);
    EXPECT_EQ(std::string(status->begin(), status->begin() + 5), "Name:");
}

TEST(FileStream, DroppedStreamIsClosedAndFlushed) {
    ScratchDir dir;
    {
        auto stream = open(dir / "f", 2);
        // Only the low byte is written: 0x141 becomes 0x41, 'A'. Nothing calls close here, so the
        // end of the block has to bring the bytes to the file.
        stream->writeByte(0x141);
        stream->write(*bytesOf({'b', 'c'}), 0, 2);
    }
    EXPECT_EQ(IoTest::readText(dir / "f"), "Abc");
}

TEST(MemoryStream, ReadWriteSeekAndClear) {
    auto m = make<MemoryStream>();
    m->write(*bytesOf({10, 20, 30}), 0, 3);
    EXPECT_EQ(m->getPosition(), 3);
    m->seekFromStart(1);
    EXPECT_EQ(m->readByte(), 20);
    // A negative position is held at 0 and does not raise.
    m->seekFromStart(-5);
    EXPECT_EQ(m->getPosition(), 0);

    auto four = make<Lang::Array<uint8_t>>(4);
    // Three bytes are left and ten are asked for, but from offset 2 the array has room for two.
    // The position moves by those two only, so the next read finds just the 30.
    EXPECT_EQ(m->read(*four, 2, 10), 2u) << "stops at the end of the caller's array";
    EXPECT_EQ(valuesOf(*four), (std::vector<uint8_t>{0, 0, 10, 20}));
    EXPECT_EQ(m->read(*four, 0, 4), 1u);
    EXPECT_EQ(m->read(*four, 0, 4), 0u) << "at the end";
    EXPECT_EQ(m->readByte(), -1);

    // Writing overwrites inside and appends past the end.
    m->seekFromStart(2);
    // Takes 2 and 3 from the source's index 1. At position 2 the first replaces 30 and the second
    // lengthens the content to four bytes.
    m->write(*bytesOf({1, 2, 3, 4}), 1, 2);
    EXPECT_EQ(valuesOf(*m->toArray()), (std::vector<uint8_t>{10, 20, 2, 3}));
    m->write(*bytesOf({9}), 0, 5);
    EXPECT_EQ(m->getLength(), 5) << "a write stops at the end of the caller's array";

    // Beyond the end a write appends at the end while the position keeps counting.
    auto small = MemoryStream::newMemoryStream(*bytesOf({1, 2, 3}));
    EXPECT_EQ(small->getPosition(), 0);
    small->seekFromStart(10);
    // Position 10 lies past the three bytes, yet no gap is filled: 0xFF, the low byte of 0x1FF,
    // lands at index 3 and the position goes from 10 to 11.
    small->writeByte(0x1FF);
    EXPECT_EQ(valuesOf(*small->toArray()), (std::vector<uint8_t>{1, 2, 3, 0xFF}));
    EXPECT_EQ(small->getPosition(), 11);
    EXPECT_EQ(small->readByte(), -1);

    auto seven = MemoryStream::newMemoryStream(*bytesOf({1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(seven->getCapacity(), 7);
    EXPECT_EQ(seven->getLength(), 7);
    // Moves the position off 0, so that the check after clear shows it was really reset.
    seven->readByte();
    seven->clear();
    EXPECT_EQ(seven->getCapacity(), 0);
    EXPECT_EQ(seven->getLength(), 0);
    EXPECT_EQ(seven->getPosition(), 0);

    // A negative offset fails as an index, but only once a byte is actually moved.
    auto data = MemoryStream::newMemoryStream(*bytesOf({1}));
    auto target = make<Lang::Array<uint8_t>>(2);
    EXPECT_THROW(data->read(*target, -1, 1), Raised<Lang::IndexOutOfBoundsException>);
    EXPECT_THROW(data->write(*target, -1, 1), Raised<Lang::IndexOutOfBoundsException>);
    // At the end there is no byte to move, so the same offset of -1 that raised above now gives 0.
    data->seekFromStart(1);
    EXPECT_EQ(data->read(*target, -1, 1), 0u);
    data->write(*target, -1, 0);
    EXPECT_EQ(data->getLength(), 1);
}
