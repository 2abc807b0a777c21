/*
 * Checks the layers that turn bytes into text, numbers and whole files. TextStream runs over a
 * CountingStream, which shows how many calls reach the stream below and with what sizes.
 * BinaryStream runs over a rewound MemoryStream with chosen bytes, and the StringFiles functions
 * work on real files in a ScratchDir. Expected values are spelled out as bytes, lengths or exact
 * messages, so a change of encoding, byte order or chunking shows up here.
 */
#include <gtest/gtest.h>

#include <vector>

#include "IoTestSupport.h"
#include "foundation/io/BinaryStream.h"
#include "foundation/io/MemoryStream.h"
#include "foundation/io/StringFiles.h"
#include "foundation/io/TextStream.h"
#include "foundation/lang/Exception.h"

using namespace Vx;
using namespace Vx::IO;
using IoTest::S;
using IoTest::ScratchDir;

namespace {

// A memory stream that counts its calls and hands out at most `chunk` bytes per read, as a
// pipe or a socket does.
class CountingStream : public Lang::Object, public Stream {
    VX_OBJECT(CountingStream, "Test.CountingStream", Lang::Object)
    VX_IMPLEMENTS()
public:
    // The content goes straight into memory_, so the counters still stand at 0 when a test begins.
    // The seek back to 0 is needed because writing leaves the position at the end, where a read
    // would find nothing.
    explicit CountingStream(const std::string& content, uint32_t chunk = UINT32_MAX) : chunk_(chunk) {
        for (char c : content) memory_->writeByte(static_cast<uint8_t>(c));
        memory_->seekFromStart(0);
    }
    uint32_t read(Lang::Array<uint8_t>& bytes, int64_t offset, uint32_t count) override {
        // Counts calls, not bytes, so a read that returns 0 at the end counts as well.
        reads++;
        return memory_->read(bytes, offset, std::min(count, chunk_));
    }
    void write(const Lang::Array<uint8_t>& bytes, int64_t offset, uint32_t count) override {
        writes++;
        writeCounts.push_back(count);
        memory_->write(bytes, offset, count);
    }
    void seekFromStart(int64_t position) override { memory_->seekFromStart(position); }
    // Single-byte calls are passed on uncounted; reads and writes stand for the array calls alone.
    int32_t readByte() override { return memory_->readByte(); }
    void writeByte(int32_t value) override { memory_->writeByte(value); }
    // Copies the whole content wherever the position stands, so looking at it doesn't disturb
    // later reads.
    std::vector<uint8_t> written() const {
        auto a = memory_->toArray();
        return std::vector<uint8_t>(a->begin(), a->end());
    }

    int reads = 0;
    int writes = 0;
    std::vector<uint32_t> writeCounts;

private:
    Ref<MemoryStream> memory_ = make<MemoryStream>();
    uint32_t chunk_;
};

// Rewinds after filling, so the first value read starts at bytes[0].
Ref<BinaryStream> binaryOver(const std::vector<uint8_t>& bytes) {
    auto m = make<MemoryStream>();
    for (uint8_t b : bytes) m->writeByte(b);
    m->seekFromStart(0);
    return make<BinaryStream>(m);
}

}  // namespace

// readString asks for 1024 bytes at a time and stops at the first read that brings fewer. So 2048
// bytes take three reads (1024, 1024, 0) and 1500 take two (1024, 476). A source that hands out 10
// bytes at a time ends the text after one read, though more would follow.
TEST(TextStream, ReadStringChunksAndStops) {
    struct Case {
        std::string content;
        uint32_t chunk;
        int reads;
        std::string text;
    };
    std::string twoK(2048, 'k');
    std::string fifteenHundred(1500, 'f');
    std::string split = std::string(1023, 'a') + "é" + "z";  // é straddles the first chunk's end
    const std::vector<Case> cases = {
        {"", UINT32_MAX, 1, ""},
        {twoK, UINT32_MAX, 3, twoK},
        {fifteenHundred, UINT32_MAX, 2, fifteenHundred},
        {split, UINT32_MAX, 2, split},
        {"0123456789 and more after that", 10, 1, "0123456789"},
    };
    for (const Case& c : cases) {
        auto source = make<CountingStream>(c.content, c.chunk);
        Ref<Lang::String> text = make<TextStream>(source)->readString();
        EXPECT_EQ(text->toStdString(), c.text);
        EXPECT_EQ(source->reads, c.reads) << c.content.size() << " bytes";
    }
    auto source = make<CountingStream>(split);
    Ref<Lang::String> text = make<TextStream>(source)->readString();
    // 1023 letters, one é and one z make 1025 characters from 1026 bytes. The two bytes of é
    // arrive in different reads, so decoding each chunk by itself would break the character at
    // index 1023.
    EXPECT_EQ(text->length(), 1025);
    EXPECT_EQ(text->characterAt(1023), 0x00E9);

    // 0xC3 opens a two-byte character, but 0x28 can't continue it, so the replacement character
    // stands in its place and nothing is raised.
    auto invalid = make<TextStream>(make<CountingStream>("\xC3\x28\xC3\xA9"))->readString();
    EXPECT_EQ(invalid->characterAt(0), 0xFFFD);
}

TEST(TextStream, WriteStringAndForwarding) {
    auto sink = make<CountingStream>("");
    auto text = make<TextStream>(sink);
    text->writeString(S(""));
    text->writeString(S("é"));
    // An empty string still reaches the sink as a write of 0 bytes, and the count for é is its two
    // UTF-8 bytes, not one character.
    EXPECT_EQ(sink->writeCounts, (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(sink->written(), (std::vector<uint8_t>{0xC3, 0xA9}));
    text->writeByte('!');
    text->seekFromStart(0);
    EXPECT_EQ(text->readByte(), 0xC3);
    auto two = make<Lang::Array<uint8_t>>(2);
    // The sink holds C3 A9 21. readByte took C3 through the same position, so these two bytes are
    // A9 and '!'.
    EXPECT_EQ(text->read(*two, 0, 2), 2u);
    EXPECT_EQ(two->get(1), '!');
    EXPECT_THROW(make<TextStream>(nullptr), Raised<Lang::Exception>);
}

TEST(BinaryStream, BigEndianShortsAndInts) {
    struct ShortCase {
        std::vector<uint8_t> bytes;
        int16_t value;
    };
    // The high byte comes first: FF FE is 0xFFFE, which is -2 as a signed short. Input that ends
    // too early gives -1 and doesn't raise, so a caller can't tell it from a stored FF FF.
    const std::vector<ShortCase> shorts = {
        {{0x12, 0x34}, 0x1234}, {{0xFF, 0xFE}, -2}, {{0x12}, -1}, {{}, -1}, {{0x80, 0x00}, INT16_MIN},
    };
    for (const auto& c : shorts) EXPECT_EQ(binaryOver(c.bytes)->readShort(), c.value) << c.bytes.size();

    struct IntCase {
        std::vector<uint8_t> bytes;
        int32_t value;
    };
    // 00 01 80 00 is 65536 + 32768 = 98304. It guards against sign-extending the single bytes:
    // 0x80 taken as negative would spill ones into the upper half.
    const std::vector<IntCase> ints = {
        {{0x00, 0x01, 0x80, 0x00}, 98304},
        {{0xFF, 0xFF, 0xFF, 0xFE}, -2},
        {{0x80, 0x00, 0x00, 0x00}, INT32_MIN},
        {{0x12, 0x34, 0x56, 0x78}, 305419896},
        {{0x7F, 0xFF, 0xFF, 0xFF}, INT32_MAX},
    };
    for (const auto& c : ints) EXPECT_EQ(binaryOver(c.bytes)->readInt(), c.value);

    // Seven bytes are used up exactly, 2 + 4 + 1, which shows that no call reads ahead of its own
    // value.
    auto stream = binaryOver({0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x09});
    EXPECT_EQ(stream->readShort(), 2);
    EXPECT_EQ(stream->readInt(), 3);
    EXPECT_EQ(stream->readByte(), 9);
    EXPECT_EQ(stream->readByte(), -1);
}

TEST(StringFiles, RoundTripAndOpeningFailures) {
    ScratchDir dir;
    std::string path = dir / "text.txt";
    // Holds characters of two and four bytes in UTF-8 as well as line ends, each of which must
    // come back unchanged.
    std::string content = "first line\nzweite Zeile: straße\n\xF0\x9F\x98\x80 end\n";
    writeToFile(S(content), S(path));
    Ref<Lang::String> back = readFromFile(S(path));
    EXPECT_TRUE(back->equals(S(content).get()));
    EXPECT_EQ(IoTest::readText(path), content);

    // The new text is shorter than the old one, so a tail left from the earlier content would
    // show.
    writeToFile(S("short"), S(path));
    EXPECT_EQ(IoTest::readText(path), "short") << "the file is emptied first";

    std::string big(5000, 'x');
    writeToFile(S(big), S(path));
    EXPECT_EQ(readFromFile(S(path))->byteLength(), 5000);

    // The bytes as they are, a NUL and bytes that are no UTF-8 included; a folder is no file.
    std::string raw("a\0b\xFF\xFE", 5);
    IoTest::writeText(path, raw);
    Ref<Lang::Array<uint8_t>> bytes = readBytesFromFile(S(path));
    // Built with the explicit length, since a plain C string would end at the NUL after the first
    // byte.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->data()), bytes->length()), raw);
    EXPECT_THROW(readBytesFromFile(S(dir.path())), Raised<Lang::Exception>);

    try {
        readFromFile(S(dir / "missing"));
        FAIL();
    } catch (Raised<Lang::Exception>& e) {
        EXPECT_EQ(e.message()->toStdString(),
                  "Failed to open file '" + dir / "missing" + "' (mode rb): No such file or directory");
        bool stringSite = false;
        auto trace = e->getStackTrace();
        // Searches the whole trace, because only the presence of such a frame matters and not its
        // place.
        for (const auto& frame : *trace)
            if (frame->toStdString().rfind("... in class Vx.Lang.String on line ", 0) == 0) stringSite = true;
        EXPECT_TRUE(stringSite);
    }
    try {
        // Writing creates a missing file but not a missing folder, so the failure comes from
        // opening.
        writeToFile(S("x"), S(dir / "nofolder/f"));
        FAIL();
    } catch (Raised<Lang::Exception>& e) {
        EXPECT_EQ(e.message()->toStdString(),
                  "Failed to open file '" + dir / "nofolder/f" + "' (mode wb+): No such file or directory");
    }
}
