// The data layer's files and folders on this system: bytes pass unchanged,
// offsets are 64-bit, a rename replaces, UTF-8 names work, and failures
// are told in strerror's words. Only standard C++ around the layer, so
// that the same file builds and passes on every back end.
#include "data/data.h"
#include "data/file_system.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A fresh folder under the system's temporary folder, removed with
// everything in it on destruction. Paths are handed out in UTF-8.
class Scratch {
public:
    Scratch() {
        std::random_device random;
        // create_directory returns false when the name is already there, so a folder is taken only
        // if this call made it. Otherwise another random name is tried, up to 100 times.
        for (int i = 0; i < 100 && path_.empty(); i++) {
            const fs::path p = fs::temp_directory_path() / ("plinth-files-" + std::to_string(random()));
            std::error_code e;
            if (fs::create_directory(p, e)) path_ = p;
        }
    }
    ~Scratch() {
        std::error_code e;
        // With an error code remove_all reports failure without throwing, which matters in a
        // destructor.
        fs::remove_all(path_, e);
    }
    std::string path() const { return path_.u8string(); }
    std::string operator/(const std::string& name) const { return path() + "/" + name; }

private:
    fs::path path_;
};

// Read by the C++ library in binary, not by the layer.
Bytes bytesOnDisk(const std::string& utf8Path) {
    // u8path turns the UTF-8 name into the system's own form; a plain string would be read in the
    // native encoding.
    std::ifstream in(fs::u8path(utf8Path), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void putBytes(const std::string& path, const Bytes& data) {
    // Truncation makes this a full rewrite: no tail of an older, longer file stays behind.
    FileHandle f = openFile(path.c_str(), FILEOPEN_WRITE | FILEOPEN_CREATE | FILEOPEN_TRUNCATE);
    ASSERT_NE(f, kNoFile) << path << ": " << fileErrorText();
    EXPECT_EQ(writeFileBytes(f, data.data(), data.size()), int64_t(data.size()));
    EXPECT_TRUE(closeFile(f));
}

Bytes readAll(Stream* s) {
    Bytes out;
    uint8_t chunk[1000];
    int32_t n;
    while ((n = s->read(chunk, sizeof chunk)) > 0) out.insert(out.end(), chunk, chunk + n);
    return out;
}

// Line ends of both kinds, Ctrl-Z (an end of file to text-mode readers),
// a NUL, then every byte value.
Bytes trickyBytes() {
    // These 12 bytes, the 256 values and a last Ctrl-Z make 269. A layer that translated line ends
    // would change the count, and one that stopped at Ctrl-Z would lose the rest.
    Bytes b = {'a', '\r', '\n', 'b', '\n', '\r', 0x1A, 'c', 0x00, '\r', '\n', 0x1A};
    for (int i = 0; i < 256; i++) b.push_back(uint8_t(i));
    b.push_back(0x1A);
    return b;
}

TEST(FileLayer, BytesPassUnchanged) {
    Scratch dir;
    const Bytes data = trickyBytes();
    const std::string raw = dir / "raw.bin";
    putBytes(raw, data);
    EXPECT_EQ(bytesOnDisk(raw), data);
    FileHandle f = openFile(raw.c_str(), FILEOPEN_READ);
    ASSERT_NE(f, kNoFile);
    // Ten bytes more than the file holds, to show that the read stops at the end and returns 269,
    // not the 279 asked for. The next read then returns 0.
    Bytes back(data.size() + 10);
    EXPECT_EQ(readFileBytes(f, back.data(), back.size()), int64_t(data.size()));
    back.resize(data.size());
    EXPECT_EQ(back, data);
    EXPECT_EQ(readFileBytes(f, back.data(), back.size()), 0); // the end
    closeFile(f);

    // The same through the streams every loader uses.
    const std::string viaStream = dir / "stream.bin";
    {
        // The inner scope destroys the stream, and so closes the file, before its bytes are read
        // back from disk.
        std::unique_ptr<Stream> s(openStream(viaStream.c_str(), OPEN_WRITE));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->write(data.data(), int32_t(data.size())), int32_t(data.size()));
    }
    EXPECT_EQ(bytesOnDisk(viaStream), data);
    std::unique_ptr<Stream> s(openStream(viaStream.c_str(), OPEN_READ));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->size(), int32_t(data.size()));
    EXPECT_EQ(readAll(s.get()), data);
}

TEST(FileLayer, OffsetsAre64Bit) {
    Scratch dir;
    const std::string path = dir / "far";
    FileHandle f = openFile(path.c_str(), FILEOPEN_READ | FILEOPEN_WRITE | FILEOPEN_CREATE);
    ASSERT_NE(f, kNoFile);
    // 5368709120; cut to 32 bits it would come back as 1073741824.
    const int64_t far = int64_t(5) << 30; // beyond 32 bits; nothing is written there
    EXPECT_EQ(seekFile(f, far, 0), far);
    EXPECT_EQ(seekFile(f, 16, 1), far + 16);
    // Seeking past the end does not make the file longer, so its end is still at 0.
    EXPECT_EQ(seekFile(f, 0, 2), 0);
    // A position before the start and an unknown whence are both refused with -1. Unlike a member
    // stream, the file layer does not clamp.
    EXPECT_EQ(seekFile(f, -1, 0), -1);
    EXPECT_EQ(seekFile(f, 0, 3), -1);
    FileInfo info;
    ASSERT_TRUE(fileInfo(f, &info));
    EXPECT_EQ(info.size, 0);
    closeFile(f);
}

TEST(FileLayer, ReplaceFileTakesTheNameOfAnExistingFile) {
    Scratch dir;
    const std::string from = dir / "new", to = dir / "old";
    putBytes(from, {'n', 'e', 'w'});
    // One byte longer than the new contents, so a copy over the old file that did not shorten it
    // would leave the "!" behind.
    putBytes(to, {'o', 'l', 'd', '!'});
    ASSERT_TRUE(replaceFile(from.c_str(), to.c_str())) << fileErrorText();
    EXPECT_EQ(bytesOnDisk(to), (Bytes{'n', 'e', 'w'}));
    FileInfo info;
    EXPECT_FALSE(pathInfo(from.c_str(), &info));
    // The text belongs to the latest failure, so it has to be read right after the pathInfo that
    // failed.
    EXPECT_EQ(fileErrorText(), "No such file or directory");

    // The archive builder writes beside its target and renames over it.
    ASSERT_TRUE(fs::create_directory(fs::u8path(dir / "tree")));
    putBytes(dir / "tree/a.txt", {'a'});
    const std::string archive = dir / "tree.dat";
    std::string error;
    ASSERT_EQ(packArchive((dir / "tree").c_str(), archive.c_str(), false, &error), 0) << error;
    putBytes(dir / "tree/b.txt", {'b'});
    // The second build replaces the archive the first one made. b.txt exists only in the second,
    // so reading it shows that the new file took the name, and no ".part" may be left over.
    ASSERT_EQ(packArchive((dir / "tree").c_str(), archive.c_str(), false, &error), 0) << error;
    EXPECT_FALSE(pathInfo((archive + ".part").c_str(), &info));
    std::unique_ptr<Stream> s(openStream((archive + "|b.txt").c_str(), OPEN_READ));
    ASSERT_TRUE(s);
    EXPECT_EQ(readAll(s.get()), Bytes{'b'});
}

TEST(FileLayer, Utf8NamesWriteListAndRead) {
    Scratch dir;
    // The literals spell out the UTF-8 bytes, so the test does not depend on how the compiler
    // reads the source file's encoding.
    const std::string folderName = "Demos \xE2\x80\x94 \xC3\x84\xC3\xB6"; // "Demos — Äö"
    const std::string fileName = "\xC3\x85r \xE2\x82\xAC.txt";            // "År €.txt"
    const std::string folder = dir / folderName;
    ASSERT_TRUE(fs::create_directory(fs::u8path(folder)));
    {
        std::unique_ptr<Stream> s(openStream((folder + "/" + fileName).c_str(), OPEN_WRITE));
        ASSERT_TRUE(s) << fileErrorText();
        s->write("hej", 3);
    }
    EXPECT_TRUE(fs::exists(fs::u8path(folder) / fs::u8path(fileName))); // the system sees the same name

    DirectoryListing listing;
    bool sawFolder = false;
    ASSERT_EQ(listing.openListing(dir.path().c_str()), 0);
    // The names are compared byte by byte, so a layer that changed the encoding or split an
    // accented letter into two characters would fail here.
    do sawFolder |= listing.name == folderName && (listing.attributes & ATTR_DIRECTORY);
    while (listing.nextEntry() == 0);
    EXPECT_TRUE(sawFolder);
    bool sawFile = false;
    ASSERT_EQ(listing.openListing(folder.c_str()), 0);
    do sawFile |= listing.name == fileName && listing.entrySize == 3 && !(listing.attributes & ATTR_DIRECTORY);
    while (listing.nextEntry() == 0);
    EXPECT_TRUE(sawFile);

    std::unique_ptr<Stream> s(openStream((folder + "/" + fileName).c_str(), OPEN_READ));
    ASSERT_TRUE(s);
    EXPECT_EQ(readAll(s.get()), (Bytes{'h', 'e', 'j'}));

    const std::string before = currentDirectory();
    ASSERT_EQ(changeDirectory(folder.c_str()), 0);
    const std::string here = currentDirectory();
    // Only the end is compared, so it does not matter how the system spells the path to the
    // temporary folder.
    EXPECT_EQ(here.substr(here.size() - folderName.size()), folderName);
    std::unique_ptr<Stream> relative(openStream(fileName.c_str(), OPEN_READ));
    EXPECT_TRUE(relative);
    // The current directory belongs to the whole process and must not stay in a folder that is
    // removed at the end of the test.
    ASSERT_EQ(changeDirectory(before.c_str()), 0);

    const std::string archive = dir / "demos.dat";
    std::string error;
    ASSERT_EQ(packArchive(folder.c_str(), archive.c_str(), true, &error), 0) << error;
    // The same name goes through the archive: its 11 UTF-8 bytes fit the 24-byte limit on member
    // names.
    std::unique_ptr<Stream> member(openStream((archive + "|" + fileName).c_str(), OPEN_READ));
    ASSERT_TRUE(member);
    EXPECT_EQ(readAll(member.get()), (Bytes{'h', 'e', 'j'}));
}

TEST(FileLayer, InfoAndIdentity) {
    Scratch dir;
    const std::string file = dir / "f.bin";
    putBytes(file, Bytes(1234, 7));
    FileInfo info;
    ASSERT_TRUE(pathInfo(file.c_str(), &info));
    EXPECT_TRUE(info.regular);
    EXPECT_FALSE(info.folder);
    EXPECT_FALSE(info.readOnly);
    EXPECT_EQ(info.size, 1234);
    const int64_t now = int64_t(std::time(nullptr));
    // A day of slack keeps small clock differences out of the result but still catches a time in
    // another unit or counted from another epoch.
    EXPECT_LT(std::abs(info.modifiedTime - now), 24 * 3600) << info.modifiedTime << " vs " << now;
    ASSERT_TRUE(pathInfo(dir.path().c_str(), &info));
    EXPECT_TRUE(info.folder);
    EXPECT_FALSE(info.regular);

    // Taking away the owner's write permission must show up both in pathInfo and as an attribute
    // in a listing.
    fs::permissions(fs::u8path(file), fs::perms::owner_write, fs::perm_options::remove);
    ASSERT_TRUE(pathInfo(file.c_str(), &info));
    EXPECT_TRUE(info.readOnly);
    DirectoryListing listing;
    bool sawReadOnly = false;
    ASSERT_EQ(listing.openListing(dir.path().c_str()), 0);
    do sawReadOnly |= std::string(listing.name) == "f.bin" && (listing.attributes & ATTR_READONLY);
    while (listing.nextEntry() == 0);
    EXPECT_TRUE(sawReadOnly);
    // Given back before the clean-up, as some systems refuse to delete a read-only file.
    fs::permissions(fs::u8path(file), fs::perms::owner_write, fs::perm_options::add);

    ASSERT_TRUE(fs::create_directory(fs::u8path(dir / "sub")));
    FileIdentity top, again, sub;
    ASSERT_TRUE(fileIdentity(dir.path().c_str(), &top));
    // Another spelling of the same folder: the identity must follow the folder and not the text of
    // the path.
    ASSERT_TRUE(fileIdentity((dir / "sub/..").c_str(), &again));
    ASSERT_TRUE(fileIdentity((dir / "sub").c_str(), &sub));
    EXPECT_TRUE(top == again);
    EXPECT_FALSE(top == sub);
    EXPECT_FALSE(fileIdentity((dir / "missing").c_str(), &sub));
}

TEST(FileLayer, CausesInStrerrorsWords) {
    Scratch dir;
    const std::string file = dir / "file", missing = dir / "missing";
    putBytes(file, {'x'});
    EXPECT_EQ(openFailureCause(missing.c_str()), "No such file or directory");
    EXPECT_EQ(openFailureCause((missing + "/x").c_str()), "No such file or directory");
    // When the path has a bar, the cause speaks of the archive file, since the member was never
    // reached.
    EXPECT_EQ(openFailureCause((missing + "|x").c_str()), "the archive cannot be opened: No such file or directory");
    EXPECT_EQ(openFailureCause(dir.path().c_str()), "it is a folder");
    EXPECT_EQ(listingFailureCause(missing.c_str()), "No such file or directory");
    EXPECT_EQ(listingFailureCause(file.c_str()), "Not a directory");
    // Each failed call is followed at once by fileErrorText, because a call in between could
    // replace the stored cause.
    EXPECT_EQ(openFile(dir.path().c_str(), FILEOPEN_WRITE), kNoFile);
    EXPECT_EQ(fileErrorText(), "Is a directory");
    EXPECT_EQ(openFile(missing.c_str(), FILEOPEN_WRITE), kNoFile); // no FILEOPEN_CREATE
    EXPECT_EQ(fileErrorText(), "No such file or directory");
    std::string error;
    EXPECT_EQ(packArchive(missing.c_str(), (dir / "out.dat").c_str(), true, &error), 1);
    // The builder's message is the path, a colon and the cause.
    EXPECT_EQ(error, missing + ": No such file or directory");
}

TEST(FileLayer, ProblemsNameTheProgram) {
    // This is the name of the test's own executable, so renaming that program means changing both
    // expected texts here.
    EXPECT_STREQ(programName(), "test_data_files");
    testing::internal::CaptureStderr();
    reportProblem("a damaged member");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "test_data_files: a damaged member\n");
}

} // namespace
