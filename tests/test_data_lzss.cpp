// LZSS coding: reference output, round trips, the reader's refill, seek
// and restart rules, and damaged input.
#include "tests/test_data_helpers.h"

#include <gtest/gtest.h>

namespace {

// Checks the LZSS coder from both ends: the encoder against fixed bytes and digests, and the
// streams against the encoder and the original data. Most tests build a file in a scratch folder,
// either in memory with lzssFile or through a compressed write stream, and reopen it with
// openStream, which picks the decoding reader from the magic. A writer has to be destroyed before
// its file is read, so writers sit in inner scopes. The last tests alter the header, cut the file
// short or feed in random bytes to see where decoding ends.
uint64_t fnv1a(const Bytes& b, size_t from = 0) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = from; i < b.size(); i++) {
        h ^= b[i];
        h *= 1099511628211ull;
    }
    return h;
}

// Compresses through a file written with OPEN_COMPRESSED; returns the file.
Bytes compressThroughStream(const std::string& path, const Bytes& data, bool byteWise) {
    {
        // The inner scope destroys the stream before readFile runs, so that everything still
        // buffered has reached the file.
        std::unique_ptr<Stream> s(openStream(path.c_str(), OPEN_WRITE | OPEN_COMPRESSED));
        if (!s) return Bytes();
        if (byteWise)
            for (uint8_t b : data) s->putc(b);
        else
            s->write(data.data(), int32_t(data.size()));
    }
    return readFile(path);
}

// The same layout the write stream should produce: the magic, then lzssEncode's output, which
// opens with the input length in four little-endian bytes.
Bytes lzssFile(const Bytes& data) {
    Bytes file = bytesOf("LZSS");
    Bytes body = lzssEncode(data.data(), data.size());
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// Coded bytes (after the length field) as the classic tree encoder makes them.
TEST(LzssEncode, MatchesTheReferenceCoderOnSmallInputs) {
    // Flag bits are used from the lowest up: 1 is a literal, 0 a two-byte match holding a 12-bit
    // ring position and the length minus 3. In the run of 40, flag 0x01 means one literal and then
    // matches: EE FF is position 0xFEE with length 18, 00 0F is position 0 with length 18, and 04
    // 00 is position 4 with length 3. That makes 1 + 18 + 18 + 3 = 40 bytes.
    struct Case {
        std::string input;
        Bytes coded;
    } cases[] = {
        {"", {}},
        {"a", {0x01, 0x61}},
        {"  ", {0x03, 0x20, 0x20}},
        // a literal, then matches that overlap what they produce
        {std::string(40, 'a'), {0x01, 0x61, 0xEE, 0xFF, 0x00, 0x0F, 0x04, 0x00}},
        // the spaces match the ring's initial fill
        {"   leading spaces",
         {0xFE, 0xED, 0xF0, 0x6C, 0x65, 0x61, 0x64, 0x69, 0x6E, 0x67, 0x7F, 0x20, 0x73, 0x70, 0x61, 0x63, 0x65, 0x73}},
        {"abcabcabcabcabc", {0x07, 0x61, 0x62, 0x63, 0xEE, 0xF9}},
        {std::string("\x01\x02\x03\x01\x02\x03\x01\x02\x03"), {0x07, 0x01, 0x02, 0x03, 0xEE, 0xF3}},
        {"The Plinthador",
         {0xFF, 0x54, 0x68, 0x65, 0x20, 0x50, 0x6C, 0x69, 0x6E, 0x3F, 0x74, 0x68, 0x61, 0x64, 0x6F, 0x72}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        Bytes out = lzssEncode(c.input.data(), c.input.size());
        // Stops here if the length field is incomplete, since the next lines index it and step
        // past it.
        ASSERT_GE(out.size(), 4u);
        EXPECT_EQ(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24, int(c.input.size()));
        EXPECT_EQ(Bytes(out.begin() + 4, out.end()), c.coded);
    }
}

TEST(LzssEncode, MatchesTheReferenceCoderOnLargeInputs) {
    // The sizes and digests are tied to the exact output of textSample and binarySample and to
    // fnv1a's constants; a change to any of these needs new values even if the encoder stays the
    // same.
    struct Case {
        const char* name;
        Bytes input;
        size_t codedSize;
        uint64_t digest;
    } cases[] = {
        {"text", textSample(300000), 78063, 0xd171cafa7995f928ull},
        {"binary", binarySample(300000), 272835, 0x5881f3d9710e5ff8ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out = lzssEncode(c.input.data(), c.input.size());
        EXPECT_EQ(out.size() - 4, c.codedSize);
        EXPECT_EQ(fnv1a(out, 4), c.digest);
    }
}

TEST(LzssWriteStream, OutputDoesNotDependOnHowInputArrives) {
    ScratchDir dir;
    // The sizes include both sides of the longest match, 18 bytes, and of the 4096-byte input
    // buffer, where a coder working piecewise could choose differently from one that sees all the
    // data.
    for (size_t n : {size_t(0), size_t(1), size_t(17), size_t(18), size_t(34), size_t(35), size_t(4095),
                     size_t(4096), size_t(4097), size_t(20000)}) {
        SCOPED_TRACE(n);
        Bytes data = textSample(n);
        Bytes expected = lzssFile(data);
        EXPECT_EQ(compressThroughStream(dir / "w", data, false), expected);
        EXPECT_EQ(compressThroughStream(dir / "p", data, true), expected);
    }
    // Uneven pieces.
    Bytes data = binarySample(30000);
    {
        std::unique_ptr<Stream> s(openStream((dir / "u").c_str(), OPEN_WRITE | OPEN_COMPRESSED));
        size_t i = 0, piece = 1;
        while (i < data.size()) {
            size_t n = std::min(piece, data.size() - i);
            EXPECT_EQ(s->write(data.data() + i, int32_t(n)), int32_t(n));
            i += n;
            // Gives pieces of 1, 4, 13, 40, 121 and so on, wrapping below 7919. The added 1 keeps
            // a piece from being empty, which would stall the loop.
            piece = piece * 3 % 7919 + 1;
        }
    }
    EXPECT_EQ(readFile(dir / "u"), lzssFile(data));
}

TEST(LzssWriteStream, SeekOnlySkipsForwardWithZeros) {
    ScratchDir dir;
    {
        std::unique_ptr<Stream> s(openStream((dir / "z").c_str(), OPEN_WRITE | OPEN_COMPRESSED));
        s->write("ab", 2);
        // Three bytes on from position 2 is 5, and the gap is coded as three zeros.
        EXPECT_EQ(s->seek(3, 1), 5);
        EXPECT_EQ(s->seek(0, 1), 5);
        // Bytes already coded can't be taken back, so a target behind position 5 is refused. The
        // refused seeks leave the position alone, as the size of 5 below confirms.
        EXPECT_EQ(s->seek(-1, 1), -1);
        EXPECT_EQ(s->seek(0, 0), -1);
        EXPECT_EQ(s->seek(0, 2), -1);
        EXPECT_EQ(s->size(), 5);
    }
    std::unique_ptr<Stream> r(openStream((dir / "z").c_str(), OPEN_READ));
    EXPECT_EQ(readAll(r.get()), (Bytes{'a', 'b', 0, 0, 0}));
}

TEST(LzssWriteStream, StopsEarlyWhenTheFileFails) {
    // Writes to /dev/full fail for lack of space. OPEN_NOCREATE keeps a system without the device
    // from getting an ordinary file of that name.
    std::unique_ptr<Stream> s(openStream("/dev/full", OPEN_WRITE | OPEN_NOCREATE | OPEN_COMPRESSED));
    if (!s) GTEST_SKIP() << "no /dev/full";
    Bytes data = binarySample(100000);
    // Coded bytes collect in the file stream's buffer first, so some input is accepted before the
    // failure shows. The sample compresses poorly, so its output far exceeds that buffer.
    int32_t taken = s->write(data.data(), int32_t(data.size()));
    EXPECT_GT(taken, 0);
    EXPECT_LT(taken, 100000);
    EXPECT_EQ(taken % 4096, 0); // whole input buffers
    EXPECT_NE(s->error(), 0);
}

TEST(LzssReadStream, EmptyInputGivesNothing) {
    ScratchDir dir;
    Bytes file = compressThroughStream(dir / "e", Bytes(), false);
    EXPECT_EQ(file, (Bytes{'L', 'Z', 'S', 'S', 0, 0, 0, 0}));
    std::unique_ptr<Stream> s(openStream((dir / "e").c_str(), OPEN_READ));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->size(), 0);
    // With no coded bytes after the length field, the first getc already meets the end and sets
    // eof.
    EXPECT_EQ(s->getc(), -1);
    EXPECT_NE(s->eof(), 0);
}

TEST(LzssReadStream, RoundTripsAndServesBytesAcrossBlocks) {
    ScratchDir dir;
    struct Case {
        const char* name;
        Bytes data;
    } cases[] = {
        {"run", Bytes(10000, 'q')},
        {"spaces", Bytes(5000, ' ')},
        {"text", textSample(50000)},
        {"binary", binarySample(50000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir / c.name, lzssFile(c.data));
        std::unique_ptr<Stream> s(openStream((dir / c.name).c_str(), OPEN_READ));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->size(), int32_t(c.data.size()));
        Bytes got;
        // Wider than a byte, so that the value 255 stays distinct from the -1 that ends the loop.
        int32_t ch;
        while ((ch = s->getc()) >= 0) got.push_back(uint8_t(ch));
        EXPECT_EQ(got, c.data);
        EXPECT_NE(s->eof(), 0);
        EXPECT_EQ(s->error(), 0);
    }
}

TEST(LzssReadStream, MatchCutByTheBlockEndContinues) {
    // 4090 literals, then one match of 18 that straddles the 4096-byte block.
    Bytes coded;
    // The length field covers the literals and the match: 4090 + 18 = 4108.
    putLe32(coded, 4108);
    Bytes expected;
    for (int i = 0; i < 4090; i++) {
        // Each group of eight items starts with a flag byte; 0xFF marks all eight as literals.
        if (i % 8 == 0) coded.push_back(0xFF);
        uint8_t b = uint8_t('A' + i % 23);
        coded.push_back(b);
        expected.push_back(b);
    }
    // 4090 = 511 * 8 + 2: the match is item 3 of the last group.
    coded[coded.size() - 3] = 0x03;
    // Source: ring position 4078 + 100, the 101st literal.
    uint32_t from = (4078 + 100) & 0xFFF;
    // 4178 & 0xFFF is 82, or 0x052, so the match is stored as 52 0F. The low byte of the position
    // comes first.
    coded.push_back(uint8_t(from));
    // The high half holds the position's top four bits, here 0, and the low half the length minus
    // 3, so 15 means 18 bytes.
    coded.push_back(uint8_t(((from >> 4) & 0xF0) | 15));
    // Six of these bytes complete the first block and twelve fall in the next, so the reader has
    // to remember the rest of the match across the refill.
    for (int k = 0; k < 18; k++) expected.push_back(expected[100 + k]);

    ScratchDir dir;
    Bytes file = bytesOf("LZSS");
    file.insert(file.end(), coded.begin(), coded.end());
    writeFile(dir / "cut", file);
    std::unique_ptr<Stream> s(openStream((dir / "cut").c_str(), OPEN_READ));
    ASSERT_TRUE(s);
    EXPECT_EQ(readAll(s.get()), expected);
}

TEST(LzssReadStream, SeeksBackwardForwardAndFromTheEnd) {
    ScratchDir dir;
    Bytes data = textSample(30000);
    writeFile(dir / "s", lzssFile(data));
    std::unique_ptr<Stream> s(openStream((dir / "s").c_str(), OPEN_READ));
    ASSERT_TRUE(s);
    uint8_t buf[100];
    ASSERT_EQ(s->read(buf, 100), 100);
    EXPECT_EQ(s->tell(), 100);
    EXPECT_EQ(s->seek(0, 1), 100);

    struct Step {
        int32_t offset, whence, expected;
    } steps[] = {
        {0, 0, 0},           // restart
        {12345, 0, 12345},   // forward from the start: decode and discard
        {-346, 1, 12000},    // backward (getc moved on by one): restart, then forward
        {19, 1, 12020},
        {-5, 2, 29995},      // from the header's length
        {-100000, 1, 0},     // clamped at 0
        {4096 * 5 + 7, 0, 4096 * 5 + 7},
    };
    // The steps depend on their order: getc leaves the position one past the expected value, and
    // the next relative seek starts there. After 12345 it is 12346, and -346 leads to 12000.
    for (const Step& st : steps) {
        SCOPED_TRACE(st.expected);
        EXPECT_EQ(s->seek(st.offset, st.whence), st.expected);
        EXPECT_EQ(s->tell(), st.expected);
        EXPECT_EQ(s->getc(), data[st.expected]);
    }
    // Past the end: stops at the data's end, which sets eof.
    EXPECT_EQ(s->seek(40000, 0), 30000);
    EXPECT_EQ(s->getc(), -1);
    EXPECT_NE(s->eof(), 0);
    // A seek back to the start clears eof and begins decoding afresh, so the whole text can be
    // read again.
    EXPECT_EQ(s->seek(0, 0), 0);
    EXPECT_EQ(s->eof(), 0);
    EXPECT_EQ(readAll(s.get()), data);
}

TEST(LzssReadStream, HeaderLengthOnlyAffectsSizeAndSeeksFromTheEnd) {
    ScratchDir dir;
    Bytes data = textSample(1000);
    Bytes file = lzssFile(data);
    file[4] = 0x10; // claims 0x3 10 = 784 bytes
    file[5] = 0x03;
    writeFile(dir / "h", file);
    std::unique_ptr<Stream> s(openStream((dir / "h").c_str(), OPEN_READ));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->size(), 784);
    // Counted from the header's claim: 784 - 4 = 780, although 1000 bytes can be decoded.
    EXPECT_EQ(s->seek(-4, 2), 780);
    EXPECT_EQ(s->seek(0, 0), 0);
    // Reading goes on past 784, because the end of the coded bytes stops it and not the header.
    EXPECT_EQ(readAll(s.get()), data);
}

TEST(LzssReadStream, DamagedDataDecodesWhatItCanAndEnds) {
    ScratchDir dir;
    Bytes data = textSample(20000);
    Bytes full = lzssFile(data);
    // Truncations at every kind of boundary decode a prefix of the data.
    for (size_t cut : {size_t(4), size_t(6), size_t(8), size_t(9), size_t(10), size_t(11), full.size() / 2,
                       full.size() - 1}) {
        SCOPED_TRACE(cut);
        // A cut at 4 leaves the magic alone, 6 splits the length field, 8 leaves no coded data and
        // 9 leaves a flag byte without items. All of them must still open.
        writeFile(dir / "t", Bytes(full.begin(), full.begin() + cut));
        std::unique_ptr<Stream> s(openStream((dir / "t").c_str(), OPEN_READ));
        ASSERT_TRUE(s);
        Bytes got = readAll(s.get());
        // Has to stop the test on failure, since the next line uses got.size() as an offset into
        // data.
        ASSERT_LE(got.size(), data.size());
        EXPECT_EQ(got, Bytes(data.begin(), data.begin() + got.size()));
        EXPECT_NE(s->eof(), 0);
        // With the full header present the target is 20000, but the seek stops where decoding runs
        // out, at the length of the prefix.
        EXPECT_EQ(s->seek(0, 2), int32_t(got.size()) < 20000 ? int32_t(got.size()) : 20000);
    }
    // Random bytes: every item yields 1 to 18 bytes, so the output is bounded.
    uint32_t seed = 99;
    for (int round = 0; round < 20; round++) {
        Bytes junk = bytesOf("LZSS");
        // From 8 to 9508 bytes. The first four are taken as the length field, which leaves n - 4
        // bytes of coded data.
        size_t n = 8 + round * 500;
        for (size_t i = 0; i < n; i++) {
            seed = seed * 1664525u + 1013904223u;
            junk.push_back(uint8_t(seed >> 24));
        }
        writeFile(dir / "r", junk);
        std::unique_ptr<Stream> s(openStream((dir / "r").c_str(), OPEN_READ));
        ASSERT_TRUE(s);
        Bytes got = readAll(s.get());
        // An item uses at least one byte and yields at most 18, and flag bytes only lower the
        // total.
        EXPECT_LE(got.size(), (n - 4) * 18);
        // Reading has left the position at the end of the output; going back 10 from there is
        // clamped at 0 when less was decoded.
        EXPECT_EQ(s->seek(-10, 1), int32_t(got.size() >= 10 ? got.size() - 10 : 0));
    }
}

TEST(LzssReadStream, ModeDerivesFromTheWrappedStream) {
    ScratchDir dir;
    writeFile(dir / "m", lzssFile(bytesOf("x")));
    std::unique_ptr<Stream> s(openStream((dir / "m").c_str(), OPEN_READ));
    ASSERT_TRUE(s);
    // The file stream underneath supplies the read and buffered bits, and the decoder adds the
    // compressed one.
    EXPECT_EQ(s->mode(), int32_t(MODE_READ | MODE_BUFFERED | MODE_COMPRESSED));
    EXPECT_EQ(s->write("a", 1), 0);
}

} // namespace
