// The text format of a file: what its bytes read as (encoding, byte order mark, line ends),
// that writing the text back gives the same bytes, how edited text is written in the file's
// own format, what cannot be written without changing the file, and how a later look at the
// file tells whether someone else wrote it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/io/File.h"
#include "foundation/lang/Exception.h"
#include "ide/editing/TextFileFormat.h"
#include "ide/program/Program.h"
#include "tests/ide/editing/EditorTabsFixture.h"
#include "tests/support/PipeWatchdog.h"
#include "tests/support/ScratchFolder.h"

namespace EditingTest {
namespace {

using RiDir::TextFileFormat;
using LineEnd = TextFileFormat::LineEnd;

Ref<Vx::Lang::Array<uint8_t>> arrayOf(const std::string& bytes) {
    auto array = make<Vx::Lang::Array<uint8_t>>(static_cast<uint32_t>(bytes.size()));
    for (size_t i = 0; i < bytes.size(); i++) array->set(static_cast<uint32_t>(i), static_cast<uint8_t>(bytes[i]));
    return array;
}

std::string stringOf(const Ref<Vx::Lang::Array<uint8_t>>& bytes) { return std::string(bytes->begin(), bytes->end()); }

std::string latin1Upper() {
    std::string all;
    for (int b = 0x80; b <= 0xFF; b++) all.push_back(static_cast<char>(b));
    return all;
}

// Every byte from 0x80 up as the UTF-8 of the same code point.
std::string latin1UpperAsUtf8() {
    std::string all;
    for (int b = 0x80; b <= 0xFF; b++) {
        all.push_back(static_cast<char>(0xC0 | (b >> 6)));
        all.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
    return all;
}

struct Case {
    const char* name;
    std::string bytes;
    std::string text;  // as UTF-8
    const char* encoding;
    bool mark;
    LineEnd lineEnd;
};

const Case cases[] = {
    {"empty file", "", "", "UTF-8", false, LineEnd::LF},
    {"UTF-8 without final newline", "a\n\xC3\xA4", "a\n\xC3\xA4", "UTF-8", false, LineEnd::LF},
    {"UTF-8 with final newline", "int x;\n", "int x;\n", "UTF-8", false, LineEnd::LF},
    {"CRLF", "a\r\nb\r\n", "a\nb\n", "UTF-8", false, LineEnd::CRLF},
    {"CRLF without final newline", "a\r\n\r\nb", "a\n\nb", "UTF-8", false, LineEnd::CRLF},
    {"lone CR", "a\rb\r", "a\nb\n", "UTF-8", false, LineEnd::CR},
    {"CRLF and LF mixed keep each", "a\r\nb\nc\r\n", "a\r\nb\nc\r\n", "UTF-8", false, LineEnd::LF},
    {"CR and LF mixed keep each", "a\rb\n", "a\rb\n", "UTF-8", false, LineEnd::LF},
    {"CR at the end of a LF file", "a\nb\r", "a\nb\r", "UTF-8", false, LineEnd::LF},
    {"ISO-8859-1 bytes 0x80-0xFF", "x=" + latin1Upper() + "\n", "x=" + latin1UpperAsUtf8() + "\n", "ISO-8859-1",
     false, LineEnd::LF},
    {"ISO-8859-1 with CRLF", "caf\xE9\r\n", "caf\xC3\xA9\n", "ISO-8859-1", false, LineEnd::CRLF},
    {"UTF-8 cut short at the end", "ok \xE2\x82", "ok \xC3\xA2\xC2\x82", "ISO-8859-1", false, LineEnd::LF},
    {"a real U+FFFD stays UTF-8", "\xEF\xBF\xBD", "\xEF\xBF\xBD", "UTF-8", false, LineEnd::LF},
    {"byte order mark", "\xEF\xBB\xBFhi\n", "hi\n", "UTF-8", true, LineEnd::LF},
    {"byte order mark alone", "\xEF\xBB\xBF", "", "UTF-8", true, LineEnd::LF},
    {"byte order mark and CRLF", "\xEF\xBB\xBF\x61\r\n", "a\n", "UTF-8", true, LineEnd::CRLF},
    {"mark before ISO-8859-1 is text", "\xEF\xBB\xBF\xE9", "\xC3\xAF\xC2\xBB\xC2\xBF\xC3\xA9", "ISO-8859-1", false,
     LineEnd::LF},
};

TEST(TextFileFormat, FilesReadAsTheirFormatAndWriteBackByteForByte) {
    VxTest::ScratchFolder folder;
    ASSERT_TRUE(folder.ready());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<String> text;
        Ref<TextFileFormat> format = TextFileFormat::decode(*arrayOf(c.bytes), text);
        EXPECT_EQ(text->toStdString(), c.text);
        EXPECT_EQ(format->encoding->toStdString(), c.encoding);
        EXPECT_EQ(format->byteOrderMark, c.mark);
        EXPECT_EQ(format->lineEnd, c.lineEnd);
        EXPECT_FALSE(format->holdsNul);

        // The same through a file on disk.
        std::string path = folder.path() + "/file";
        writeBytes(path, c.bytes);
        Ref<String> read;
        Ref<TextFileFormat> fromDisk = TextFileFormat::read(str(path), read);
        EXPECT_EQ(read->toStdString(), c.text);
        fromDisk->write(str(path), read);
        EXPECT_EQ(readBytes(path), c.bytes);
    }
}

TEST(TextFileFormat, EditedTextIsWrittenInTheFilesFormat) {
    struct Edit {
        const char* name;
        std::string original;
        std::string edited;  // as UTF-8, as the editor gives it
        std::string written;
    };
    const Edit edits[] = {
        {"new lines of a CRLF file", "a\r\n", "a\nb\nc", "a\r\nb\r\nc"},
        {"new lines of a CR file", "a\r", "a\nb\n", "a\rb\r"},
        {"a new line in a mixed file is a line feed", "a\r\nb\n", "a\r\nb\nc\n", "a\r\nb\nc\n"},
        {"ISO-8859-1 stays ISO-8859-1", "\xE9t\xE9", "\xC3\xA9t\xC3\xA9 \xC3\xBF", "\xE9t\xE9 \xFF"},
        {"the mark stays", "\xEF\xBB\xBF" "a", "b", "\xEF\xBB\xBF" "b"},
        {"a final newline removed stays removed", "a\n", "a", "a"},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        Ref<String> text;
        Ref<TextFileFormat> format = TextFileFormat::decode(*arrayOf(e.original), text);
        EXPECT_EQ(stringOf(format->encode(str(e.edited))), e.written);
    }
    // A new file is UTF-8 with line feeds.
    EXPECT_EQ(stringOf(make<TextFileFormat>()->encode(str("\xE2\x82\xAC\n"))), "\xE2\x82\xAC\n");
}

TEST(TextFileFormat, WhatCannotBeWrittenUnchangedRaisesAndLeavesTheFile) {
    VxTest::ScratchFolder folder;
    ASSERT_TRUE(folder.ready());
    auto failureOf = [](auto&& body) -> std::string {
        try {
            body();
        } catch (Vx::Raised<Vx::Lang::Exception>& e) {
            return e.message()->toStdString();
        }
        return "(nothing raised)";
    };

    // A character ISO-8859-1 has no byte for.
    std::string latin = folder.path() + "/latin.c";
    writeBytes(latin, "caf\xE9");
    Ref<String> text;
    Ref<TextFileFormat> format = TextFileFormat::read(str(latin), text);
    EXPECT_EQ(failureOf([&] { format->write(str(latin), str("\xE2\x82\xAC")); }),
              "Character U+20AC cannot be encoded in ISO-8859-1");
    EXPECT_EQ(readBytes(latin), "caf\xE9");

    // NUL bytes read as U+2400 and go back as NUL bytes; a file that holds both cannot be read
    // as text without changing on the way back.
    std::string nul = folder.path() + "/nul.txt";
    std::string bytes = "head" + std::string(1, '\0') + "tail\n";
    writeBytes(nul, bytes);
    format = TextFileFormat::read(str(nul), text);
    EXPECT_TRUE(format->holdsNul);
    EXPECT_EQ(text->toStdString(), "head\xE2\x90\x80tail\n");
    format->write(str(nul), text);
    EXPECT_EQ(readBytes(nul), bytes);
    std::string both = "\xE2\x90\x80" + bytes;
    writeBytes(nul, both);
    EXPECT_EQ(failureOf([&] { TextFileFormat::read(str(nul), text); }),
              "it is a binary file: it holds NUL bytes and the symbol U+2400, which the editor cannot tell apart");
    EXPECT_EQ(readBytes(nul), both);

    // Reading a folder or a missing file.
    EXPECT_EQ(failureOf([&] { TextFileFormat::read(str(folder.path()), text); }), folder.path() + " is a folder");
    EXPECT_NE(failureOf([&] { TextFileFormat::read(str(folder.path() + "/missing"), text); }), "(nothing raised)");
}

// NUL bytes in every position a file can hold them, with each line end and encoding: the text
// holds U+2400 for each, and writing it back gives the file byte for byte.
TEST(TextFileFormat, NulBytesReadAsTheirSymbolAndWriteBackByteForByte) {
    const std::string nul(1, '\0');
    const std::string mark = "\xE2\x90\x80";
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
        LineEnd lineEnd;
    };
    const Case nulCases[] = {
        {"LF", "a" + nul + "b\n" + nul + nul + "\n", "a" + mark + "b\n" + mark + mark + "\n", LineEnd::LF},
        {"CR LF", nul + "a\r\nb" + nul + "\r\n", mark + "a\nb" + mark + "\n", LineEnd::CRLF},
        {"lone CR", "a" + nul + "\rb\r" + nul, "a" + mark + "\nb\n" + mark, LineEnd::CR},
        {"mixed ends keep their CR", "a\r\nb" + nul + "\n", "a\r\nb" + mark + "\n", LineEnd::LF},
        {"ISO-8859-1", "caf\xE9" + nul + "\xFF\n", "caf\xC3\xA9" + mark + "\xC3\xBF\n", LineEnd::LF},
        {"ISO-8859-1 with CR LF", "\xE9\r\n" + nul + "\r\n", "\xC3\xA9\n" + mark + "\n", LineEnd::CRLF},
        {"a byte order mark", "\xEF\xBB\xBF" + nul + "x", mark + "x", LineEnd::LF},
        {"NUL bytes only", std::string(5000, '\0'), [&] {
             std::string all;
             for (int i = 0; i < 5000; i++) all += mark;
             return all;
         }(), LineEnd::LF},
    };
    for (const Case& c : nulCases) {
        SCOPED_TRACE(c.name);
        Ref<String> text;
        Ref<TextFileFormat> format = TextFileFormat::decode(*arrayOf(c.bytes), text);
        EXPECT_TRUE(format->holdsNul);
        EXPECT_EQ(format->lineEnd, c.lineEnd);
        EXPECT_EQ(text->toStdString(), c.text);
        EXPECT_EQ(stringOf(format->encode(text)), c.bytes);
    }
}

// Two checks tell what a tab does not take, each with its reason, and nothing else does: a NUL
// byte among the first 4 KB (binary, refused where the caller asks), and text longer than a tab
// holds (each NUL's symbol counted as its three bytes), refused before the read when the size
// already says so. NUL bytes anywhere after the first 4 KB leave a file text, wherever they fall
// and however large the file is: a log cut short by a crash opens, its NUL bytes as symbols.
TEST(TextFileFormat, OnlyANulInTheFirst4KBOrTheTabsBoundRefusesAFile) {
    VxTest::ScratchFolder folder;
    ASSERT_TRUE(folder.ready());
    auto failureOf = [](auto&& body) -> std::string {
        try {
            body();
        } catch (Vx::Raised<Vx::Lang::Exception>& e) {
            return e.message()->toStdString();
        }
        return "(nothing raised)";
    };
    auto looksBinary = [](const std::string& path) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        bool binary = TextFileFormat::looksBinary(fd);
        ::close(fd);
        return binary;
    };
    const std::string path = folder.path() + "/f.log";
    const std::string nul(1, '\0');
    const std::string binary = TextFileFormat::binaryReason()->toStdString();
    // Lines of a build log, `size` bytes of them.
    auto logOf = [](size_t size) {
        std::string log;
        for (int i = 0; log.size() < size; i++) log += "[" + std::to_string(i) + "] cc -c src/unit.c -o unit.o\n";
        log.resize(size);
        return log;
    };
    struct Head {
        const char* name;
        std::string bytes;
        bool binary;
    };
    const Head heads[] = {
        {"a NUL at the start", nul + "abc", true},
        {"a NUL at offset 4095", std::string(4095, 'a') + nul, true},
        {"the first NUL at offset 4096", std::string(4096, 'a') + nul + "z", false},
    };
    for (const Head& c : heads) {
        SCOPED_TRACE(c.name);
        writeBytes(path, c.bytes);
        EXPECT_EQ(looksBinary(path), c.binary);
        Ref<String> text;
        EXPECT_EQ(failureOf([&] { TextFileFormat::read(str(path), text, TextFileFormat::Binary::Refuse); }),
                  c.binary ? binary : "(nothing raised)");
        EXPECT_EQ(failureOf([&] { TextFileFormat::read(str(path), text); }), "(nothing raised)");
    }
    EXPECT_TRUE(looksBinary("/proc/self/cmdline")) << "its arguments end in NUL bytes, which only a read shows";

    // One run of 4 KB of NUL bytes past the head, at several places in logs of several sizes,
    // and the cases a crash leaves: NUL bytes to the end, a zeroed stretch in the middle.
    struct Run {
        size_t size, at, length;
    };
    std::vector<Run> runs;
    for (size_t size : {size_t(12) << 10, size_t(200) << 10, size_t(1) << 20, size_t(3) << 20})
        for (size_t at : {size_t(4096), size / 3, size / 2 + 1, size - 4096 - 5, size - 4096})
            runs.push_back({size, at, 4096});
    runs.push_back({size_t(200) << 10, (size_t(200) << 10) - 8192, 8192});
    runs.push_back({size_t(1) << 20, size_t(512) << 10, size_t(64) << 10});
    for (const Run& r : runs) {
        SCOPED_TRACE("a log of " + std::to_string(r.size) + " bytes, NUL bytes from " + std::to_string(r.at) + " for " +
                     std::to_string(r.length));
        std::string bytes = logOf(r.size);
        std::fill(bytes.begin() + static_cast<ptrdiff_t>(r.at), bytes.begin() + static_cast<ptrdiff_t>(r.at + r.length), '\0');
        writeBytes(path, bytes);
        EXPECT_FALSE(looksBinary(path));
        Ref<String> text;
        Ref<TextFileFormat> format;
        ASSERT_EQ(failureOf([&] { format = TextFileFormat::read(str(path), text, TextFileFormat::Binary::Refuse); }),
                  "(nothing raised)");
        EXPECT_TRUE(format->holdsNul);
        EXPECT_EQ(text->byteLength(), r.size + 2 * r.length) << "each NUL byte a symbol of three bytes";
        EXPECT_EQ(stringOf(format->encode(text)), bytes);
    }

    // A sparse file: its holes read as NUL bytes, and its size is more than a tab holds.
    const std::string sparse = folder.path() + "/disk.img";
    writeBytes(sparse, "text");
    ASSERT_EQ(truncate(sparse.c_str(), TextFileFormat::maxFileBytes + (8 << 20)), 0);
    Ref<String> text;
    EXPECT_EQ(failureOf([&] { TextFileFormat::read(str(sparse), text); }),
              "it is 520 MB, more than the 512 MB that a tab holds");
    // One that a tab holds: its NUL bytes would make three times its size in text.
    writeBytes(sparse, std::string(4096, 'a'));
    ASSERT_EQ(truncate(sparse.c_str(), int64_t(200) << 20), 0);
    EXPECT_FALSE(looksBinary(sparse));
    EXPECT_EQ(failureOf([&] { TextFileFormat::read(str(sparse), text, TextFileFormat::Binary::Refuse); }),
              "its NUL bytes, each shown as a symbol of three bytes, make 600 MB of text, more than the 512 MB "
              "that a tab holds");
}

// A command that keeps swapping a file and a named pipe in one place: every read of the tab's
// file, every look at it and every binary check either gets the file or refuses the pipe, and
// none waits for a writer.
TEST(TextFileFormat, AFileThatKeepsTurningIntoAPipeIsNeverWaitedOn) {
    VxTest::ScratchFolder folder;
    ASSERT_TRUE(folder.ready());
    VxTest::PipeWatchdog pipe(folder.path() + "/pipe");
    ASSERT_TRUE(pipe.made());
    const std::string name = folder.path() + "/main.c", next = folder.path() + "/next";
    writeBytes(name, "int main;\n");
    Ref<String> text;
    Ref<TextFileFormat> held = TextFileFormat::read(str(name), text);
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        for (int i = 0; !stop; i++) {
            if (i % 2 == 0) link(pipe.path().c_str(), next.c_str());
            else writeBytes(next, "int main(void);\n");
            std::rename(next.c_str(), name.c_str());
        }
    });
    int answered = 0;
    pipe.run([&] {
        for (int i = 0; i < 300; i++) {
            try {
                TextFileFormat::read(str(name), text);
            } catch (Vx::Raised<Vx::Lang::Exception>&) {
            }
            try {
                RiDir::Program::isBinaryFile(str(name));
            } catch (Vx::Raised<Vx::Lang::Exception>&) {
            }
            held->compareWithDisk(str(name));
            answered++;
        }
    });
    stop = true;
    swapper.join();
    EXPECT_FALSE(pipe.waited) << "a read waited on the pipe";
    EXPECT_EQ(answered, 300);
}

using DiskChange = TextFileFormat::DiskChange;

// Puts the file's modification time back to what a stat gave before, so that a write leaves
// every field of the stamp as it was.
void restoreModified(const std::string& path, const struct stat& before) {
    struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Another writer is told from the same bytes under a new stamp; a write in place of the same
// length whose stamp equals the one read (the file system's clock did not tick) is found by the
// bytes, because a stamp that fresh never vouches for them.
TEST(TextFileFormat, ALookAtTheFileTellsAnotherWritersBytesFromAMovedStamp) {
    VxTest::ScratchFolder folder;
    ASSERT_TRUE(folder.ready());
    struct Change {
        const char* name;
        void (*apply)(const std::string& path);
        DiskChange found;
    };
    const Change changes[] = {
        {"nothing", [](const std::string&) {}, DiskChange::None},
        {"an append", [](const std::string& p) { std::ofstream(p, std::ios::app) << "more\n"; }, DiskChange::Changed},
        {"the same length in place, stamp kept",
         [](const std::string& p) {
             struct stat before {};
             ASSERT_EQ(stat(p.c_str(), &before), 0);
             std::fstream(p, std::ios::in | std::ios::out | std::ios::binary) << "ALL=1\n";
             restoreModified(p, before);
         },
         DiskChange::Changed},
        {"a touch",
         [](const std::string& p) { ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), nullptr, 0), 0); },
         DiskChange::None},
        {"the same bytes under a new inode",
         [](const std::string& p) {
             writeBytes(p + ".new", "all=1\n");
             ASSERT_EQ(std::rename((p + ".new").c_str(), p.c_str()), 0);
         },
         DiskChange::None},
        {"a delete", [](const std::string& p) { std::remove(p.c_str()); }, DiskChange::Gone},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        std::string path = folder.path() + "/Makefile";
        writeBytes(path, "all=1\n");
        Ref<String> text;
        Ref<TextFileFormat> format = TextFileFormat::read(str(path), text);
        c.apply(path);
        EXPECT_EQ(format->compareWithDisk(str(path)), c.found);
    }

    // What the tab wrote itself is the version it holds; a file never read is never compared.
    std::string path = folder.path() + "/own.c";
    writeBytes(path, "a\n");
    Ref<String> text;
    Ref<TextFileFormat> format = TextFileFormat::read(str(path), text);
    format->write(str(path), str("b\n"));
    EXPECT_EQ(format->compareWithDisk(str(path)), DiskChange::None);
    EXPECT_EQ(make<TextFileFormat>()->compareWithDisk(str(path)), DiskChange::None);
}

}  // namespace
}  // namespace EditingTest
