/*
 * Exercises the byte readers beneath the web client on in-memory input: how bytes are cut into
 * lines, what block reads do at and past the end, and how a gathering buffer is sized. Text
 * becomes a byte array, the array a memory stream and the stream a reader, so no socket takes
 * part. Failures are told apart by message, which a helper catches and hands back as a string.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/io/MemoryStream.h"
#include "foundation/lang/Exception.h"
#include "foundation/web/ByteAccumulator.h"
#include "foundation/web/StreamReader.h"

using namespace Vx;
using namespace Vx::Lang;
using namespace Vx::Web::Client;

namespace {

Ref<Array<uint8_t>> bytesOf(const std::string& text) {
    auto bytes = make<Array<uint8_t>>(static_cast<uint32_t>(text.size()));
    // The cast keeps bytes above 0x7F intact whatever the sign of char.
    for (size_t i = 0; i < text.size(); i++) bytes->set(static_cast<uint32_t>(i), static_cast<uint8_t>(text[i]));
    return bytes;
}

Ref<StreamReader> readerOf(const std::string& text) {
    return make<StreamReader>(IO::MemoryStream::newMemoryStream(*bytesOf(text)));
}

std::vector<std::string> linesOf(const std::string& text) {
    Ref<StreamReader> r = readerOf(text);
    // A null line ends the loop, so an empty line still counts as one.
    std::vector<std::string> lines;
    while (Ref<String> line = r->readLine()) lines.push_back(line->toStdString());
    return lines;
}

// An empty result stands for "nothing was raised", which is why some checks below ask only that it
// is not empty.
std::string failureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (Raised<Exception>& e) {
        return e.message()->toStdString();
    }
    return "";
}

}  // namespace

TEST(StreamReader, LinesEndAtLfOrCrLf) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(linesOf("a\r\nb\n"), (Lines{"a", "b"}));
    EXPECT_EQ(linesOf("a\rb\n"), (Lines{"a\rb"}));
    // A run of CRs counts as one: it vanishes before LF, but a single CR stays before another
    // byte.
    EXPECT_EQ(linesOf("a\r\r\n"), (Lines{"a"}));
    EXPECT_EQ(linesOf("a\r\rb\n"), (Lines{"a\rb"}));
    EXPECT_EQ(linesOf("\r"), (Lines{""}));
    EXPECT_EQ(linesOf("abc"), (Lines{"abc"}));
    EXPECT_EQ(linesOf("\xC3\xA9\n"), (Lines{"\xC3\x83\xC2\xA9"}));  // one character per byte
    EXPECT_EQ(linesOf(""), (Lines{}));
}

TEST(StreamReader, ALineLongerThanTheLimitRaisesInsteadOfGrowing) {
    Ref<StreamReader> r = readerOf(std::string(100, 'x') + "\n" + std::string(101, 'y') + "\n");
    r->maxLineLength = 100;
    EXPECT_EQ(r->readLine()->length(), 100);
    EXPECT_EQ(failureOf([&] { r->readLine(); }), "Line longer than 100 bytes");
    Ref<StreamReader> endless = readerOf(std::string(StreamReader::defaultMaxLineLength + 1, 'z'));
    EXPECT_EQ(failureOf([&] { endless->readLine(); }), "Line longer than 65536 bytes");
}

TEST(StreamReader, BlocksExactCountsAndTheEnd) {
    Ref<StreamReader> r = readerOf("abc");
    EXPECT_EQ(failureOf([&] { r->readExact(5); }), "Unexpected EOF \xE2\x80\x94 wanted 5 bytes, got 3");
    EXPECT_EQ(r->readExact(0)->length(), 0u);
    // The failed readExact(5) has already consumed the three bytes, so nothing is left here.
    EXPECT_EQ(r->readToEnd()->length(), 0u);
    EXPECT_EQ(r->read1(), -1);
    EXPECT_FALSE(r->readLine());
    EXPECT_NE(failureOf([&] { readerOf("x")->readExact(-1); }), "");

    std::string big(20000, 'q');
    // One odd byte among equal ones shows a block copied to the wrong offset.
    big[12345] = 'Z';
    Ref<StreamReader> b = readerOf("h" + big);
    auto dest = make<Array<uint8_t>>(4u);
    EXPECT_EQ(b->readInto(*dest, 0, 0), 0);
    EXPECT_EQ(b->readInto(*dest, 0, -3), 0);
    EXPECT_EQ(b->read1(), 'h');
    Ref<Array<uint8_t>> all = b->readExact(20000);  // past the buffer, partly straight from the stream
    EXPECT_EQ(std::string(reinterpret_cast<char*>(all->data()), all->length()), big);
    // Offset 2 plus 3 bytes needs 5 places, and dest has 4.
    EXPECT_NE(failureOf([&] { readerOf("abcdef")->readInto(*dest, 2, 3); }), "");
}

TEST(ByteAccumulator, GrowsByDoublingAndRefusesPastItsMaximum) {
    auto a = make<ByteAccumulator>();
    EXPECT_EQ(a->data->length(), 16384u);
    auto chunk = make<Array<uint8_t>>(20000u);
    for (uint32_t i = 0; i < 20000; i++) chunk->set(i, static_cast<uint8_t>(i));
    a->append(*chunk, 0);
    // Counts of zero or less add nothing.
    a->append(*chunk, -1);
    a->append(*chunk, 20000);
    // 20000 bytes exceed 16384, so one doubling to 32768 suffices.
    EXPECT_EQ(a->data->length(), 32768u);
    Ref<Array<uint8_t>> out = a->toArray();
    ASSERT_EQ(out->length(), 20000u);
    EXPECT_EQ(out->get(19999), static_cast<uint8_t>(19999));
    EXPECT_EQ(failureOf([&] { a->ensure(ByteAccumulator::maxSize + 1); }),
              "ByteAccumulator: more than 1073741824 bytes");
    // A refused ensure leaves the capacity as it was.
    EXPECT_EQ(a->data->length(), 32768u);
}
