// File streams and openStream.
#include "tests/test_data_helpers.h"

#include <gtest/gtest.h>

namespace {

// Pins down how openStream chooses a stream and how the file streams behave. The access value and
// flags select a buffered reader, a buffered writer or an unbuffered stream for both directions,
// and a compressing or decoding layer may sit on top. Operations a stream doesn't support fall
// back to the base class, which answers 0. Several tests depend on the 4096-byte buffer, since the
// position counts buffered bytes while the file's size doesn't, and on destroying a writer before
// its file is read.
TEST(StreamBase, UnsupportedOperationsReturnZero) {
    Stream s;
    uint8_t b[4] = {};
    EXPECT_EQ(s.read(b, 4), 0);
    EXPECT_EQ(s.write(b, 4), 0);
    EXPECT_EQ(s.getc(), 0); // not -1
    s.putc('x');
    EXPECT_EQ(s.seek(3, 0), 0);
    EXPECT_EQ(s.tell(), 0);
    EXPECT_EQ(s.size(), 0);
    EXPECT_EQ(s.eof(), 0);
    EXPECT_EQ(s.error(), 0);
    EXPECT_EQ(s.mode(), 0);
}

TEST(OpenStream, RecognisesLzssOnlyByAFullMagic) {
    ScratchDir dir;
    struct Case {
        const char* name;
        Bytes content;
        Bytes expected;
        int32_t mode;
    } cases[] = {
        {"plain", bytesOf("plain text"), bytesOf("plain text"), 0x500},
        {"short2", bytesOf("LZ"), bytesOf("LZ"), 0x500},
        {"short3", bytesOf("LZS"), bytesOf("LZS"), 0x500},
        {"lower", bytesOf("lzss1234"), bytesOf("lzss1234"), 0x500},
        {"empty", Bytes(), Bytes(), 0x500},
        // "LZSS", length 1, flag byte 1, literal 'a'
        {"coded", Bytes{'L', 'Z', 'S', 'S', 1, 0, 0, 0, 1, 'a'}, bytesOf("a"), 0xD00},
    };
    // The files shorter than four bytes show that whatever is read in search of the magic is given
    // back: their content must still arrive whole, from position 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir / c.name, c.content);
        std::unique_ptr<Stream> s(openStream((dir / c.name).c_str(), OPEN_READ));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->mode(), c.mode);
        EXPECT_EQ(s->tell(), 0);
        EXPECT_EQ(readAll(s.get()), c.expected);
    }
}

TEST(OpenStream, FailsForMissingFilesFoldersAndUnknownAccess) {
    ScratchDir dir;
    writeFile(dir / "f", bytesOf("x"));
    EXPECT_EQ(openStream((dir / "missing").c_str(), OPEN_READ), nullptr);
    // On Linux open() accepts a folder for reading, so the null result can't come from open()
    // alone.
    EXPECT_EQ(openStream(dir.path().c_str(), OPEN_READ), nullptr);
    // The file exists, so it is the access value that makes these two calls fail.
    EXPECT_EQ(openStream((dir / "f").c_str(), 3), nullptr);
    EXPECT_EQ(openStream((dir / "f").c_str(), 0xFF), nullptr);
    EXPECT_EQ(openStream(nullptr, OPEN_READ), nullptr);
}

TEST(OpenStream, NoCreateRefusesMissingFiles) {
    ScratchDir dir;
    std::string path = dir / "new";
    EXPECT_EQ(openStream(path.c_str(), OPEN_WRITE | OPEN_NOCREATE), nullptr);
    EXPECT_EQ(openStream(path.c_str(), OPEN_READWRITE | OPEN_NOCREATE), nullptr);
    // The refused calls must not leave an empty file behind either.
    EXPECT_NE(access(path.c_str(), F_OK), 0);

    // Opening for writing is enough to create the file, and the delete closes it at once.
    delete openStream(path.c_str(), OPEN_WRITE);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // umask() swaps in 022 and returns the mask that was in force when the file was created. With
    // an old mask of 077 the expected mode would be 0600.
    EXPECT_EQ(st.st_mode & 0777, 0644u & ~umask(022));
    std::unique_ptr<Stream> s(openStream(path.c_str(), OPEN_WRITE | OPEN_NOCREATE));
    EXPECT_TRUE(s);
}

TEST(FileReadStream, GetcEofAndSeek) {
    ScratchDir dir;
    writeFile(dir / "f", bytesOf("abc"));
    std::unique_ptr<Stream> s(openStream((dir / "f").c_str(), OPEN_READ));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->size(), 3);
    EXPECT_EQ(s->getc(), 'a');
    EXPECT_EQ(s->getc(), 'b');
    EXPECT_EQ(s->getc(), 'c');
    // Taking the last byte doesn't set eof; the getc that finds nothing does.
    EXPECT_EQ(s->eof(), 0);
    EXPECT_EQ(s->getc(), -1);
    EXPECT_NE(s->eof(), 0);
    EXPECT_EQ(s->getc(), -1);
    EXPECT_EQ(s->error(), 0);
    EXPECT_EQ(s->seek(1, 0), 1);
    // A successful seek clears eof, so reading can resume after the end was met.
    EXPECT_EQ(s->eof(), 0);
    EXPECT_EQ(s->getc(), 'b');
    EXPECT_EQ(s->seek(-1, 2), 2);
    EXPECT_EQ(s->getc(), 'c');
    // Reading 'c' has moved the position to 3, so three back is the start.
    EXPECT_EQ(s->seek(-3, 1), 0);
    EXPECT_EQ(s->getc(), 'a');
}

TEST(FileReadStream, RelativeSeekCountsFromTheLogicalPosition) {
    ScratchDir dir;
    Bytes data = textSample(10000);
    writeFile(dir / "f", data);
    std::unique_ptr<Stream> s(openStream((dir / "f").c_str(), OPEN_READ));
    ASSERT_TRUE(s);
    uint8_t buf[5];
    ASSERT_EQ(s->read(buf, 5), 5);
    EXPECT_EQ(s->tell(), 5);
    EXPECT_EQ(s->seek(0, 1), 5); // not 4096, where the buffer ends
    EXPECT_EQ(s->getc(), data[5]);
    // The getc above moved the position to 6, and 6 + 10 = 16.
    EXPECT_EQ(s->seek(10, 1), 16);
    EXPECT_EQ(s->getc(), data[16]);
    // A read across the buffer's edge.
    ASSERT_EQ(s->seek(4090, 0), 4090);
    uint8_t big[20];
    ASSERT_EQ(s->read(big, 20), 20);
    EXPECT_EQ(Bytes(big, big + 20), Bytes(data.begin() + 4090, data.begin() + 4110));
    EXPECT_EQ(s->tell(), 4110);
    // A short read at the end.
    ASSERT_EQ(s->seek(-3, 2), 9997);
    // Only offsets 9997 to 9999 are left. Falling short of the requested 20 is what sets eof.
    EXPECT_EQ(s->read(big, 20), 3);
    EXPECT_NE(s->eof(), 0);
}

TEST(FileWriteStream, TellCountsBufferedBytesAndWritesOnClose) {
    ScratchDir dir;
    std::string path = dir / "w";
    Bytes data = binarySample(9000);
    {
        std::unique_ptr<Stream> s(openStream(path.c_str(), OPEN_WRITE));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->mode(), 0x600);
        s->putc(data[0]);
        s->putc(data[1]);
        // Counts the two bytes that are still in the buffer.
        EXPECT_EQ(s->tell(), 2);
        EXPECT_EQ(s->size(), 0); // nothing flushed yet
        EXPECT_EQ(s->write(data.data() + 2, 8998), 8998);
        EXPECT_EQ(s->tell(), 9000);
        // Two full buffers of 4096 have been written out; the other 808 bytes wait until the
        // stream is destroyed.
        EXPECT_EQ(s->size(), 8192);
        EXPECT_EQ(s->eof(), 0);
        // The writer has no getc of its own, so this is the base class's 0 and not the -1 of a
        // reader at its end.
        EXPECT_EQ(s->getc(), 0);
    }
    EXPECT_EQ(readFile(path), data);
}

TEST(FileWriteStream, TruncatesUnlessAppending) {
    ScratchDir dir;
    std::string path = dir / "w";
    writeFile(path, bytesOf("old content"));
    // Truncation happens on opening, so the old content goes although nothing is written.
    delete openStream(path.c_str(), OPEN_WRITE);
    EXPECT_TRUE(readFile(path).empty());

    writeFile(path, bytesOf("head"));
    {
        std::unique_ptr<Stream> s(openStream(path.c_str(), OPEN_WRITE | OPEN_APPEND));
        ASSERT_TRUE(s);
        // Appending starts at the end of the existing four bytes, and tell counts from the start
        // of the file.
        EXPECT_EQ(s->tell(), 4);
        s->write("tail", 4);
    }
    EXPECT_EQ(readFile(path), bytesOf("headtail"));

    // Seeking flushes, so later bytes overwrite in place.
    {
        std::unique_ptr<Stream> s(openStream(path.c_str(), OPEN_WRITE | OPEN_APPEND));
        s->write("XY", 2);
        EXPECT_EQ(s->seek(0, 0), 0);
        // OPEN_APPEND only sets the starting position. If it forced each write to the end of the
        // file, as O_APPEND does, this byte would follow XY and not replace the first one.
        s->putc('H');
    }
    EXPECT_EQ(readFile(path), bytesOf("HeadtailXY"));
}

TEST(FileWriteStream, ReportsAFailedFlush) {
    std::unique_ptr<Stream> s(openStream("/dev/full", OPEN_WRITE | OPEN_NOCREATE));
    if (!s) GTEST_SKIP() << "no /dev/full";
    Bytes data(5000, 'x');
    // The 4096th byte completes the buffer whose write fails.
    EXPECT_EQ(s->write(data.data(), 5000), 4095);
    EXPECT_NE(s->error(), 0);
}

TEST(RawFileStream, ReadsWritesAndNeverTruncates) {
    ScratchDir dir;
    std::string path = dir / "r";
    writeFile(path, bytesOf("0123456789"));
    std::unique_ptr<Stream> s(openStream(path.c_str(), OPEN_READWRITE));
    ASSERT_TRUE(s);
    // The read and write bits without the buffered bit 0x400, which the modes 0x500 and 0x600 of
    // the one-way file streams include.
    EXPECT_EQ(s->mode(), 0x300);
    // All ten bytes are still there, so opening for both directions keeps the content.
    EXPECT_EQ(s->size(), 10);
    uint8_t buf[16];
    EXPECT_EQ(s->read(buf, 4), 4);
    EXPECT_EQ(s->tell(), 4);
    // Reads and writes share one position: after four bytes read, this replaces '4' and '5' and
    // moves on to 6.
    EXPECT_EQ(s->write("ab", 2), 2);
    // From position 6 only "6789" remains, and the short count sets eof.
    EXPECT_EQ(s->read(buf, 16), 4);
    EXPECT_NE(s->eof(), 0);
    EXPECT_EQ(s->seek(0, 0), 0);
    EXPECT_EQ(s->eof(), 0);
    EXPECT_EQ(s->getc(), 0); // not supported
    EXPECT_EQ(s->read(buf, 10), 10);
    EXPECT_EQ(Bytes(buf, buf + 10), bytesOf("0123ab6789"));
}

TEST(OpenStream, CompressedWriteRoundTrips) {
    ScratchDir dir;
    std::string path = dir / "c";
    Bytes data = textSample(20000);
    {
        std::unique_ptr<Stream> s(openStream(path.c_str(), OPEN_WRITE | OPEN_COMPRESSED));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->mode(), 0xE00); // write, buffered, compressed
        EXPECT_EQ(s->write(data.data(), int32_t(data.size())), int32_t(data.size()));
        // The position counts the bytes passed in, not the smaller number of coded bytes.
        EXPECT_EQ(s->tell(), 20000);
    }
    Bytes file = readFile(path);
    ASSERT_GE(file.size(), 8u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), bytesOf("LZSS"));
    // The length isn't known when the stream is opened, so the header can be complete only once
    // writing has ended. Here it is read low byte first.
    EXPECT_EQ(file[4] | file[5] << 8 | file[6] << 16 | file[7] << 24, 20000);
    // A loose bound: the same generator's 300000-byte sample codes to 78063 bytes, about a
    // quarter.
    EXPECT_LT(file.size(), data.size() / 2);
    std::unique_ptr<Stream> r(openStream(path.c_str(), OPEN_READ));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->size(), 20000);
    EXPECT_EQ(readAll(r.get()), data);
}

} // namespace
