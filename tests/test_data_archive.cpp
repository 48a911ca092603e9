// Archives: look-up, member streams, member paths, the archive current
// directory, listings, the builder, and damaged archives.
#include "tests/test_data_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

namespace {

// Exactly 24 characters, the longest member name the builder takes. One character more makes
// packArchive fail and findMember miss, and the tests use kName24 + "y" for that.
const std::string kName24 = "abcdefghijklmnopqrstuvwx";

// A small tree packed into "gfx.dat" (compressed) and "raw.dat" (stored)
// inside a scratch folder.
class PackedTree : public ::testing::Test {
protected:
    // Packs the same tree twice, so a test can hold the compressed and the stored archive to the
    // same expectations. The folder "empty" gets no file, which makes it the case of a folder
    // without entries.
    void SetUp() override {
        tree = dir / "tree";
        mkdir(tree.c_str(), 0755);
        mkdir((tree + "/fonts").c_str(), 0755);
        mkdir((tree + "/fonts/deep").c_str(), 0755);
        mkdir((tree + "/empty").c_str(), 0755);
        // This map is also the expected contents: keys are member paths with forward slashes, and
        // tests compare what they read back against it. Its five files include an empty one and
        // one nested two folders deep.
        files = {
            {"splash.bmp", textSample(9000)},
            {"fonts/c64.tga", binarySample(5000)},
            {"fonts/deep/x.bin", Bytes(3000, 'x')},
            {kName24, bytesOf("twenty-four")},
            {"two.dots.txt", Bytes()},
        };
        for (auto& f : files) writeFile(tree + "/" + f.first, f.second);
        std::string error;
        ASSERT_EQ(packArchive(tree.c_str(), (dir / "gfx.dat").c_str(), true, &error), 0) << error;
        ASSERT_EQ(packArchive(tree.c_str(), (dir / "raw.dat").c_str(), false, &error), 0) << error;
        gfx = dir / "gfx.dat";
        raw = dir / "raw.dat";
    }

    // Returns null when the member cannot be opened. Otherwise the caller owns the stream, so the
    // tests put it in a unique_ptr.
    Stream* open(const std::string& archive, const std::string& member) {
        return openStream((archive + "|" + member).c_str(), OPEN_READ);
    }

    ScratchDir dir;
    std::string tree, gfx, raw;
    std::map<std::string, Bytes> files;
};

// Restores the working directory and clears the archive current directory.
struct DirectoryGuard {
    std::string saved;
    DirectoryGuard() {
        char buf[4096];
        saved = getcwd(buf, sizeof buf);
    }
    // getcwd gave an absolute path, so this works even while the current directory is inside an
    // archive, where a relative path would be looked up from there.
    ~DirectoryGuard() { changeDirectory(saved.c_str()); }
};

// Look-up by path in one open archive: 0 for a hit, -1 for a miss. Either slash separates folders,
// an empty path means the root, and names must match in case and in full.
TEST_F(PackedTree, FindMemberResolvesPaths) {
    struct Case {
        std::string path;
        int result;
        const char* type;
    } cases[] = {
        {"", 0, "DIR"},
        {"splash.bmp", 0, "FILE"},
        {"fonts", 0, "DIR"},
        {"fonts/c64.tga", 0, "FILE"},
        {"fonts\\c64.tga", 0, "FILE"},
        {"fonts/deep\\x.bin", 0, "FILE"},
        {kName24, 0, "FILE"},
        {kName24 + "y", -1, nullptr},     // 25 characters
        {"FONTS/c64.tga", -1, nullptr},   // case matters
        {"Splash.bmp", -1, nullptr},
        {"fonts/", -1, nullptr},          // separator at the end
        {"fonts//c64.tga", -1, nullptr},
        {"splash.bmp/x", -1, nullptr},    // a file in the middle
        {"nope", -1, nullptr},
        {"empty/x", -1, nullptr},
    };
    std::unique_ptr<Stream> s(openStream(gfx.c_str(), OPEN_READ));
    ASSERT_TRUE(s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ArchiveTrailer trailer;
        ArchiveEntry entry;
        // The same stream serves every case, so a look-up must not depend on where the previous
        // one left the position. The trailer is checked after misses too: it is filled in before
        // the path is resolved.
        EXPECT_EQ(findMember(s.get(), c.path.c_str(), &trailer, &entry), c.result);
        EXPECT_EQ(std::string(trailer.magic, 4), "ARCH");
        EXPECT_EQ(std::string(trailer.compression, 4), "LZSS");
        if (c.type) {
            // "FILE" takes all four bytes of the type field and leaves no terminator, while "DIR"
            // ends in a NUL. The length is therefore bounded to 4.
            EXPECT_EQ(std::string(entry.type, strnlen(entry.type, 4)), c.type);
        }
    }
}

TEST_F(PackedTree, MembersReadBackFromBothKindsOfArchive) {
    for (const std::string& archive : {gfx, raw}) {
        bool compressed = archive == gfx;
        for (auto& f : files) {
            SCOPED_TRACE(archive + "|" + f.first);
            std::string member = f.first;
            // The map's keys have forward slashes, so the swap makes nested members go through the
            // backslash form of the path.
            std::replace(member.begin(), member.end(), '/', '\\');
            std::unique_ptr<Stream> s(open(archive, member));
            ASSERT_TRUE(s);
            // The two modes differ in the single bit 0x0800, set for the compressed archive.
            EXPECT_EQ(s->mode(), int32_t(compressed ? 0x1D00 : 0x1500));
            // The size is the unpacked length for both kinds of archive, so a loader can size its
            // buffer from it without knowing how the member is packed.
            EXPECT_EQ(s->size(), int32_t(f.second.size()));
            EXPECT_EQ(readAll(s.get()), f.second);
            // Reading on at the end gives -1 and sets end of file, but that is not an error. The
            // empty member reaches this state without giving a byte.
            EXPECT_EQ(s->getc(), -1);
            EXPECT_NE(s->eof(), 0);
            EXPECT_EQ(s->error(), 0);
        }
    }
}

TEST_F(PackedTree, OpenFailsForDirectoriesRootsAndMissingThings) {
    // The empty name is the root, which is a directory like "fonts" and "empty". Only file members
    // open as streams.
    for (const char* member : {"", "fonts", "empty", "nope", "fonts/", "FONTS/c64.tga"})
        EXPECT_EQ(open(gfx, member), nullptr) << member;
    EXPECT_EQ(open(dir / "missing.dat", "splash.bmp"), nullptr);
    EXPECT_EQ(open(tree + "/splash.bmp", "x"), nullptr); // not an archive
}

// Offsets are relative to the member, not to the archive around it. Whence 0 counts from the
// start, 1 from the current position and 2 from the end, and targets outside the member are
// clamped to it.
TEST_F(PackedTree, MemberStreamSeeksWithinTheMember) {
    const Bytes& data = files["splash.bmp"];
    std::unique_ptr<Stream> s(open(raw, "splash.bmp"));
    ASSERT_TRUE(s);
    uint8_t buf[10];
    ASSERT_EQ(s->read(buf, 10), 10);
    struct Step {
        int32_t offset, whence, expected;
    } steps[] = {
        {0, 1, 10}, {5000, 0, 5000}, {-1, 1, 5000}, {-10, 2, 8990}, {-50, 0, 0}, {4096, 1, 4097}, {100, 2, 9000},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.expected);
        EXPECT_EQ(s->seek(st.offset, st.whence), st.expected);
        EXPECT_EQ(s->tell(), st.expected);
        int32_t c = s->getc();
        EXPECT_EQ(c, st.expected < 9000 ? data[st.expected] : -1);
    }
    EXPECT_NE(s->eof(), 0);
    // Seeking back clears the end-of-file state that the last getc set. From 8995 five of the 9000
    // bytes are left, so a request for 100 returns 5 although the archive has more bytes after the
    // member.
    EXPECT_EQ(s->seek(8995, 0), 8995);
    EXPECT_EQ(s->eof(), 0);
    uint8_t tail[100];
    EXPECT_EQ(s->read(tail, 100), 5); // never past the member's end
}

// Packing an unchanged tree again must give the same bytes, so nothing like a time or the folder's
// own listing order may get into the archive.
TEST_F(PackedTree, BuilderIsDeterministicAndSorted) {
    std::string error;
    ASSERT_EQ(packArchive(tree.c_str(), (dir / "again.dat").c_str(), true, &error), 0);
    EXPECT_EQ(readFile(dir / "again.dat"), readFile(gfx));
    // The stored archive is searched because its members keep their bytes as they are; in the
    // compressed one the samples could not be found by a plain search.
    Bytes bytes = readFile(raw);
    // Stored members appear in the file in name order, depth first.
    auto at = [&](const Bytes& needle) {
        return std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end()) - bytes.begin();
    };
    EXPECT_LT(at(files[kName24]), at(files["fonts/c64.tga"]));
    EXPECT_LT(at(files["fonts/c64.tga"]), at(files["splash.bmp"]));
    // The trailer is the last 16 bytes: the magic, then the compression tag, which is four zero
    // bytes for a stored archive and "LZSS" for a compressed one.
    EXPECT_EQ(Bytes(bytes.end() - 16, bytes.end() - 8), (Bytes{'A', 'R', 'C', 'H', 0, 0, 0, 0}));
}

TEST_F(PackedTree, StoredArchiveStartingWithTheLzssMagicStaysListable) {
    // kName24 sorts before the other names, so its contents open the archive and the file itself
    // begins with "LZSS". Those bytes must not make a stored archive be taken for compressed data,
    // neither when listing nor when reading.
    writeFile(tree + "/" + kName24, bytesOf("LZSS, but stored"));
    std::string error;
    ASSERT_EQ(packArchive(tree.c_str(), raw.c_str(), false, &error), 0) << error;
    DirectoryListing l;
    ASSERT_EQ(l.openListing((raw + "|").c_str()), 0);
    EXPECT_STREQ(l.name, kName24.c_str());
    std::unique_ptr<Stream> s(open(raw, kName24));
    ASSERT_TRUE(s);
    EXPECT_EQ(readAll(s.get()), bytesOf("LZSS, but stored"));
}

// Each refusal returns 1 and names the culprit in the error text: a missing folder, a name that is
// too long, a symbolic link.
TEST_F(PackedTree, BuilderRejectsWhatItCannotStore) {
    std::string error;
    EXPECT_EQ(packArchive((dir / "missing").c_str(), (dir / "o.dat").c_str(), true, &error), 1);
    EXPECT_NE(error.find("missing"), std::string::npos);
    writeFile(tree + "/fonts/" + kName24 + "y", Bytes());
    EXPECT_EQ(packArchive(tree.c_str(), (dir / "o.dat").c_str(), true, &error), 1);
    EXPECT_NE(error.find(kName24 + "y"), std::string::npos) << error;
    EXPECT_NE(error.find("24"), std::string::npos) << error;
    // A failed build leaves no archive under the target name.
    EXPECT_NE(access((dir / "o.dat").c_str(), F_OK), 0);
    // The long name has to go first, or the next build would fail because of it and not because of
    // the link.
    unlink((tree + "/fonts/" + kName24 + "y").c_str());
    // The link leads from "fonts" back to the root of the tree, so a builder that followed it
    // would go round in circles.
    symlink("..", (tree + "/fonts/up").c_str());
    EXPECT_EQ(packArchive(tree.c_str(), (dir / "o.dat").c_str(), true, &error), 1);
    EXPECT_NE(error.find("up"), std::string::npos) << error;
}

TEST(ArchiveBuilder, EmptyFolderLastInItsParentIsFound) {
    // An empty folder's table takes no bytes: "zz" shares its offset with
    // the table of the folder that holds it.
    ScratchDir dir;
    const std::string tree = dir / "t";
    // Parents come before children because mkdir creates only the last part of a path; the empty
    // string is the tree itself. Both "zz" folders sort last in their parents, one at the root and
    // one a level down.
    for (const char* d : {"", "/sub", "/sub/zz", "/zz"})
        mkdir((tree + d).c_str(), 0755);
    writeFile(tree + "/a.txt", bytesOf("a"));
    writeFile(tree + "/sub/b.txt", bytesOf("b"));
    for (bool compress : {true, false}) {
        const std::string archive = dir / (compress ? "packed.dat" : "stored.dat");
        std::string error;
        ASSERT_EQ(packArchive(tree.c_str(), archive.c_str(), compress, &error), 0) << error;
        for (const char* member : {"zz", "sub/zz"}) {
            SCOPED_TRACE(archive + "|" + member);
            const std::string path = archive + "|" + member;
            EXPECT_TRUE(isArchiveDirectory(path.c_str()));
            EXPECT_EQ(listingFailureCause(path.c_str()), ""); // empty, not missing
            // Made anew for each member, so that the change into the archive is undone before the
            // next round and before the scratch folder is removed.
            DirectoryGuard guard;
            EXPECT_EQ(changeDirectory(path.c_str()), 0);
        }
        std::unique_ptr<Stream> s(openStream((archive + "|sub/b.txt").c_str(), OPEN_READ));
        ASSERT_TRUE(s);
        EXPECT_EQ(readAll(s.get()), bytesOf("b"));
    }
}

// Path splitting is pure text work; none of these files exist. The first bar ends the archive
// part, so "a|b|c" gives "a" and "b|c", while the base name starts after the last separator of any
// kind and gives "c".
TEST(ArchivePaths, SplitAndName) {
    struct Case {
        const char* path;
        bool separator;
        const char* archive;
        const char* member;
        const char* base;
        const char* ext;
    } cases[] = {
        {"gfx.dat|splash.bmp", true, "gfx.dat", "splash.bmp", "splash.bmp", "bmp"},
        {"gfx.dat|", true, "gfx.dat", "", "gfx.dat", ""},
        {"/data/gfx.dat|", true, "/data/gfx.dat", "", "gfx.dat", ""},
        {"gfx.dat|fonts/deep\\c64.tga", true, "gfx.dat", "fonts/deep\\c64.tga", "c64.tga", "tga"},
        {"a|b|c", true, "a", "b|c", "c", ""},
        {"dir.d/name", false, "dir.d/name", "", "name", ""},
        {"tahoma.bold.emboss.tga", false, "tahoma.bold.emboss.tga", "", "tahoma.bold.emboss.tga", "tga"},
        {"x.dat|dir.d\\file", true, "x.dat", "dir.d\\file", "file", ""},
        {"", false, "", "", "", ""},
        {"name.", false, "name.", "", "name.", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(hasArchiveSeparator(c.path), c.separator);
        EXPECT_EQ(archivePart(c.path), c.archive);
        EXPECT_EQ(memberPart(c.path), c.member);
        EXPECT_EQ(baseName(c.path), c.base);
        EXPECT_EQ(extension(c.path), c.ext);
    }
    // Absolute means a leading forward slash or a letter followed by a colon. A colon further in,
    // as in "demo/C:x", or a leading backslash does not count.
    for (const char* p : {"C:\\demo", "c:", "/usr/share", "/"}) EXPECT_TRUE(isAbsolutePath(p)) << p;
    for (const char* p : {"", "C", "gfx.dat|", "demo/C:x", "\\x"}) EXPECT_FALSE(isAbsolutePath(p)) << p;
}

// Walks into an archive, down a folder and out again, checking at each stop what currentDirectory
// says and how relative names resolve.
TEST_F(PackedTree, ChangeDirectoryIntoTheArchiveAndBack) {
    DirectoryGuard guard;
    ASSERT_EQ(changeDirectory(dir.path().c_str()), 0);
    std::string cwd = currentDirectory();
    EXPECT_EQ(cwd, dir.path());
    EXPECT_TRUE(isArchiveDirectory("gfx.dat|"));
    EXPECT_TRUE(isArchiveDirectory("gfx.dat|fonts/deep"));
    EXPECT_FALSE(isArchiveDirectory("gfx.dat|splash.bmp"));
    // The bar alone does not make an archive: "tree" exists but is an ordinary folder.
    EXPECT_FALSE(isArchiveDirectory("tree|"));
    EXPECT_FALSE(isArchiveDirectory("missing.dat|"));

    ASSERT_EQ(changeDirectory("gfx.dat|"), 0);
    // The root is written with the bar last and no slash after it, so a folder name follows the
    // bar directly, as in "gfx.dat|fonts".
    EXPECT_EQ(currentDirectory(), cwd + "/gfx.dat|");
    std::string atRoot = currentDirectory();
    {
        std::unique_ptr<Stream> s(openStream("splash.bmp", OPEN_READ));
        ASSERT_TRUE(s);
        EXPECT_EQ(readAll(s.get()), files["splash.bmp"]);
    }
    EXPECT_TRUE(std::unique_ptr<Stream>(openStream("fonts/deep/x.bin", OPEN_READ)));
    // A drive-letter path is not looked up inside the archive directory.
    writeFile(dir / "C:plain", bytesOf("outside"));
    {
        std::unique_ptr<Stream> s(openStream("C:plain", OPEN_READ));
        ASSERT_TRUE(s);
        EXPECT_EQ(readAll(s.get()), bytesOf("outside"));
    }

    ASSERT_EQ(changeDirectory("fonts"), 0);
    EXPECT_EQ(currentDirectory(), cwd + "/gfx.dat|fonts");
    EXPECT_TRUE(std::unique_ptr<Stream>(openStream("c64.tga", OPEN_READ)));
    // A file or a missing name is refused, and the failed change must leave the current directory
    // as it was.
    EXPECT_NE(changeDirectory("c64.tga"), 0);
    EXPECT_NE(changeDirectory("nope"), 0);
    EXPECT_EQ(currentDirectory(), cwd + "/gfx.dat|fonts");

    char small[8];
    // Eight bytes cannot hold the path, as "/gfx.dat|fonts" alone has 14 characters. The call
    // returns null and not a cut path; with enough room it returns the caller's buffer.
    EXPECT_EQ(currentDirectory(small, sizeof small), nullptr);
    char buf[300];
    ASSERT_EQ(currentDirectory(buf, sizeof buf), buf);
    std::string inFonts = buf;

    // What currentDirectory returned is a full path, so it can be passed back from anywhere: up to
    // the root, down into "fonts", and out to the real folder.
    ASSERT_EQ(changeDirectory(atRoot.c_str()), 0);
    EXPECT_EQ(currentDirectory(), atRoot);
    ASSERT_EQ(changeDirectory(inFonts.c_str()), 0);
    EXPECT_EQ(currentDirectory(), inFonts);
    ASSERT_EQ(changeDirectory(cwd.c_str()), 0);
    EXPECT_EQ(currentDirectory(), cwd);
    // Outside the archive again, "gfx.dat" resolves to the file on disk; no member has that name.
    EXPECT_TRUE(std::unique_ptr<Stream>(openStream("gfx.dat", OPEN_READ)));
}

TEST_F(PackedTree, OverlongPathsFailWithoutTruncation) {
    DirectoryGuard guard;
    // append changes the fixture's own gfx, which from here on names the archive's root.
    ASSERT_EQ(changeDirectory(gfx.append("|").c_str()), 0);
    std::string current = currentDirectory();
    // The current directory ends in the bar, so the name is joined on directly and the result is
    // kMaxPath + 1 characters. Cut to fit it would be some other name, so opening, changing and
    // listing must all fail and leave the current directory alone.
    std::string longName(kMaxPath - current.size() + 1, 'a');
    EXPECT_EQ(openStream(longName.c_str(), OPEN_READ), nullptr);
    EXPECT_NE(changeDirectory(longName.c_str()), 0);
    DirectoryListing listing;
    EXPECT_EQ(listing.openListing(longName.c_str()), -1);
    EXPECT_EQ(currentDirectory(), current);
}

TEST_F(PackedTree, ListsArchiveDirectoriesInTableOrder) {
    DirectoryListing l;
    ASSERT_EQ(l.openListing((gfx + "|").c_str()), 0);
    // The state tells what is being listed: 3 for an archive directory, 1 for a folder on disk, 0
    // once the listing has ended or failed to open.
    EXPECT_EQ(l.state, 3u);
    struct stat st;
    ASSERT_EQ(stat(gfx.c_str(), &st), 0);
    std::vector<std::string> names;
    do {
        names.push_back(l.name);
        // Each entry reports the modification time of the archive file itself.
        EXPECT_EQ(l.entryTime, uint32_t(st.st_mtime));
        if (names.back() == "fonts" || names.back() == "empty") {
            // 0x10 marks a directory and 0x01 read-only, which is set on everything inside an
            // archive.
            EXPECT_EQ(l.attributes, 0x11u);
            EXPECT_EQ(l.entrySize, 0u);
        } else {
            EXPECT_EQ(l.attributes, 0x01u);
        }
        if (names.back() == kName24) {
            // In a compressed archive the listing gives the packed size, here 17 bytes for a text
            // of 11. The stored archive below gives the plain 3000.
            EXPECT_EQ(l.entrySize, 4u + 2u + 11u); // length, two flag bytes, eleven literals
        }
    } while (l.nextEntry() == 0);
    // Archives list no "." or "..", unlike folders on disk, and sub-folders stand among the files
    // in name order.
    EXPECT_EQ(names, (std::vector<std::string>{kName24, "empty", "fonts", "splash.bmp", "two.dots.txt"}));
    EXPECT_EQ(l.state, 0u);
    // Asking again after the end keeps giving -1, and the same object can then be opened on
    // another directory.
    EXPECT_EQ(l.nextEntry(), -1);
    EXPECT_EQ(l.nextEntry(), -1);

    ASSERT_EQ(l.openListing((raw + "|fonts\\deep").c_str()), 0);
    EXPECT_STREQ(l.name, "x.bin");
    EXPECT_EQ(l.entrySize, 3000u);
    EXPECT_EQ(l.nextEntry(), -1);

    // An empty archive folder fails to open like a missing one, since there is no first entry to
    // deliver. listingFailureCause tells the two apart with an empty text.
    for (const std::string& p : {gfx + "|empty", gfx + "|splash.bmp", gfx + "|nope", dir / "missing.dat|",
                                 tree + "/splash.bmp|"}) {
        EXPECT_EQ(l.openListing(p.c_str()), -1) << p;
        EXPECT_EQ(l.state, 0u);
    }
}

TEST_F(PackedTree, ListsFoldersWithDotEntries) {
    // Without write permission the file should show the read-only bit, which is checked below
    // against the 0x00 of a writable one.
    chmod((tree + "/splash.bmp").c_str(), 0444);
    DirectoryListing l;
    ASSERT_EQ(l.openListing(tree.c_str()), 0);
    EXPECT_EQ(l.state, 1u);
    // The system decides the order of a folder's entries, so they are gathered by name and not
    // compared as a list.
    std::map<std::string, std::pair<uint32_t, uint32_t>> seen;
    do seen[l.name] = {l.attributes, l.entrySize};
    while (l.nextEntry() == 0);
    // Five entries at the top of the tree, plus "." and "..".
    EXPECT_EQ(seen.size(), 7u);
    EXPECT_TRUE(seen.count(".") && seen.count(".."));
    EXPECT_EQ(seen["fonts"].first & 0x10u, 0x10u);
    EXPECT_EQ(seen["splash.bmp"], std::make_pair(0x01u, 9000u));
    EXPECT_EQ(seen["two.dots.txt"], std::make_pair(0x00u, 0u));
    EXPECT_EQ(l.nextEntry(), -1);

    ASSERT_EQ(l.openListing((tree + "/empty").c_str()), 0);
    // Starts at 1 because openListing has already delivered the first entry; each nextEntry that
    // succeeds adds one.
    int count = 1;
    while (l.nextEntry() == 0) count++;
    EXPECT_EQ(count, 2); // "." and ".."
    EXPECT_EQ(l.openListing((dir / "missing").c_str()), -1);
}

TEST_F(PackedTree, ListingFollowsTheArchiveCurrentDirectory) {
    DirectoryGuard guard;
    ASSERT_EQ(changeDirectory((gfx + "|fonts").c_str()), 0);
    DirectoryListing l;
    ASSERT_EQ(l.openListing("deep"), 0);
    EXPECT_STREQ(l.name, "x.bin");
}

// Walks a directory tree the way the texture loader does: list, then
// descend into every sub-directory by changing into it.
int scanTree(const char* path, int depth) {
    // A loop of directories would otherwise recurse without end. The huge count spoils the
    // caller's total, so the comparison fails visibly.
    if (depth > 200) return 1000000; // runaway: fail loudly
    DirectoryListing l;
    // A directory that does not open counts as holding no files. That covers an empty archive
    // folder and a directory entry that loops back.
    if (l.openListing(path) != 0) return 0;
    std::vector<std::string> subdirs;
    int files = 0;
    do {
        if (!strcmp(l.name, ".") || !strcmp(l.name, "..")) continue;
        if (l.attributes & ATTR_DIRECTORY) subdirs.push_back(l.name);
        else files++;
    } while (l.nextEntry() == 0);
    // Saved as a full path before the change, because path is often a bare name that means
    // something only from here. Each level must return to its own start, or the caller's next
    // sub-directory would be looked up in the wrong place.
    std::string back = currentDirectory();
    if (changeDirectory(path) != 0) return files;
    for (const std::string& d : subdirs) files += scanTree(d.c_str(), depth + 1);
    changeDirectory(back.c_str());
    return files;
}

// Compares the whole tree in two ways: walk names each member by its full path, scanTree moves
// through the current directory. Both must find the same five files, in either archive and, for
// scanTree, on disk.
TEST_F(PackedTree, RoundTripThroughListingsAndMembers) {
    DirectoryGuard guard;
    for (const std::string& archive : {gfx, raw}) {
        std::map<std::string, Bytes> found;
        std::function<void(const std::string&)> walk = [&](const std::string& member) {
            DirectoryListing l;
            // An empty folder comes back here, so "empty" adds nothing to found.
            if (l.openListing((archive + "|" + member).c_str()) != 0) return;
            std::vector<std::pair<std::string, bool>> entries;
            do entries.push_back({l.name, (l.attributes & ATTR_DIRECTORY) != 0});
            while (l.nextEntry() == 0);
            for (auto& e : entries) {
                std::string path = member.empty() ? e.first : member + "/" + e.first;
                if (e.second) {
                    walk(path);
                    continue;
                }
                std::unique_ptr<Stream> s(open(archive, path));
                // ASSERT_TRUE leaves only this call of the lambda. A member skipped that way is
                // still missed when found is compared with files.
                ASSERT_TRUE(s) << path;
                found[path] = readAll(s.get());
            }
        };
        walk("");
        EXPECT_EQ(found, files) << archive;
        EXPECT_EQ(scanTree((archive + "|").c_str(), 0), int(files.size()));
    }
    EXPECT_EQ(scanTree(tree.c_str(), 0), int(files.size()));
}

// ---- Damaged archives -------------------------------------------------------

class DamagedArchive : public ::testing::Test {
protected:
    // A new name for each call, so one test can write several archives side by side.
    std::string make(const Bytes& bytes) {
        std::string path = dir / ("a" + std::to_string(counter++) + ".dat");
        writeFile(path, bytes);
        return path;
    }
    // Returns findMember's result, or 99 when the file itself does not open, a value the tests do
    // not expect from findMember: 0 is found, -1 no such member, 1 not an archive.
    int find(const std::string& archive, const char* member, ArchiveEntry* entry = nullptr) {
        std::unique_ptr<Stream> s(openStream(archive.c_str(), OPEN_READ));
        if (!s) return 99;
        ArchiveTrailer t;
        ArchiveEntry e;
        int r = findMember(s.get(), member, &t, &e);
        if (entry) *entry = e;
        return r;
    }
    // Counts entries, or gives -1 if the listing does not open. The limit ends a listing that
    // would go on for ever.
    int listCount(const std::string& path) {
        DirectoryListing l;
        if (l.openListing(path.c_str()) != 0) return -1;
        int n = 1;
        while (l.nextEntry() == 0 && n < 1000000) n++;
        return n;
    }
    ScratchDir dir;
    int counter = 0;
};

TEST_F(DamagedArchive, ShortFilesAreNotArchives) {
    // A trailer takes 16 bytes, so none of these can hold one. The 15-byte file has the magic at
    // its start and must still be refused.
    for (size_t n : {size_t(0), size_t(3), size_t(15)}) {
        Bytes b(n, 'A');
        if (n >= 4) std::memcpy(b.data(), "ARCH", 4);
        std::string a = make(b);
        EXPECT_EQ(find(a, ""), 1);
        EXPECT_EQ(find(a, "x"), 1);
        EXPECT_EQ(openStream((a + "|x").c_str(), OPEN_READ), nullptr);
        EXPECT_FALSE(isArchiveDirectory((a + "|").c_str()));
        EXPECT_EQ(listCount(a + "|"), -1);
    }
}

TEST_F(DamagedArchive, TablesBeyondTheEnd) {
    // Root table far past the end.
    Bytes b;
    // The trailer is sound but points outside the file, so the answer is -1, no such member, and
    // not 1, not an archive.
    putTrailer(b, "\0\0\0\0", 2, 100000);
    std::string a = make(b);
    EXPECT_EQ(find(a, "x"), -1);
    EXPECT_EQ(listCount(a + "|"), -1);
    // Negative as a signed offset.
    b.clear();
    // 0xFFFFFFF0 reads as -16 when taken as signed, so a check against the end alone would let it
    // pass.
    putTrailer(b, "\0\0\0\0", 1, 0xFFFFFFF0u);
    a = make(b);
    EXPECT_EQ(find(a, "x"), -1);
    EXPECT_EQ(listCount(a + "|"), -1);
    // Counts larger than the table: one real entry, claims of 65535 and 2^31-1.
    b.clear();
    // An entry takes 40 bytes: the data is at 0, "f" at 4, "sub" at 44 and the trailer at 84,
    // which makes 100 bytes in all. A table is read only as far as whole entries fit, whatever its
    // count claims.
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    putEntry(b, "FILE", "f", 0, 4);
    putEntry(b, "DIR\0", "sub", 44, 0x7FFFFFFF); // its table starts at its own entry
    putTrailer(b, "\0\0\0\0", 0xFFFF, 4);
    a = make(b);
    EXPECT_EQ(find(a, "f"), 0);
    EXPECT_EQ(find(a, "missing"), -1);
    EXPECT_EQ(listCount(a + "|"), 2); // then only the 16-byte trailer is left
    // The table of "sub" starts at 44, its own entry, so it lists just itself. Going on to
    // "sub/sub" would enter the same table again and is refused.
    EXPECT_EQ(listCount(a + "|sub"), 1);
    EXPECT_EQ(find(a, "sub/sub"), -1);
    std::unique_ptr<Stream> s(openStream((a + "|f").c_str(), OPEN_READ));
    ASSERT_TRUE(s);
    EXPECT_EQ(readAll(s.get()), bytesOf("data"));
}

TEST_F(DamagedArchive, DirectoryLoopsTerminate) {
    // Root at 0: "self" -> root; "a" -> table A; A: "back" -> root, "b" -> table B;
    // B: "up" -> A, "file".
    Bytes b;
    // Two 40-byte entries to a table put the three tables at 0, 80 and 160.
    uint32_t root = 0, tableA = 80, tableB = 160;
    putEntry(b, "DIR\0", "self", root, 2);
    putEntry(b, "DIR\0", "a", tableA, 2);
    putEntry(b, "DIR\0", "back", root, 2);
    putEntry(b, "DIR\0", "b", tableB, 2);
    putEntry(b, "DIR\0", "up", tableA, 2);
    putEntry(b, "FILE", "file", 0, 4);
    putTrailer(b, "\0\0\0\0", 2, root);
    std::string a = make(b);

    EXPECT_EQ(find(a, "a/b/file"), 0);
    // Each of these paths comes back to a table it has already passed through, and the look-up
    // stops there. "a/b/file" above visits each table once and is found.
    for (const char* p : {"self", "self/a", "a/back", "a/back/a", "a/b/up", "a/b/up/b/file"}) {
        EXPECT_EQ(find(a, p), -1) << p;
        EXPECT_FALSE(isArchiveDirectory((a + "|" + p).c_str())) << p;
        EXPECT_EQ(listCount(a + "|" + p), -1) << p;
    }
    EXPECT_EQ(listCount(a + "|"), 2);
    EXPECT_TRUE(isArchiveDirectory((a + "|a/b").c_str()));

    DirectoryGuard guard;
    // The loops are still listed as entries, but they do not open and add nothing, so the scan
    // ends with "file" as the only one counted.
    EXPECT_EQ(scanTree((a + "|").c_str(), 0), 1);
}

// A damaged member still opens as a stream, and its state tells of the damage. The zero tag marks
// a stored archive and "LZSS" a compressed one, so both ways of reading are covered.
TEST_F(DamagedArchive, MemberBeyondTheEndIsAnEmptyFailedStream) {
    for (const char* tag : {"\0\0\0\0", "LZSS"}) {
        SCOPED_TRACE(tag);
        Bytes b = bytesOf("0123456789");
        putEntry(b, "FILE", "far", 100000, 50);
        // The offset is inside the file but the length is negative when taken as signed, so
        // nothing is read.
        putEntry(b, "FILE", "huge", 2, 0xFFFFFFF0u);
        putEntry(b, "FILE", "long", 6, 1000); // starts inside, runs past the end
        putTrailer(b, tag, 3, 10);
        std::string a = make(b);
        std::unique_ptr<Stream> s(openStream((a + "|far").c_str(), OPEN_READ));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->size(), 0);
        EXPECT_NE(s->eof(), 0);
        EXPECT_NE(s->error(), 0);
        EXPECT_EQ(s->getc(), -1);
        uint8_t buf[16];
        EXPECT_EQ(s->read(buf, 16), 0);

        s.reset(openStream((a + "|huge").c_str(), OPEN_READ));
        ASSERT_TRUE(s);
        EXPECT_NE(s->error(), 0);
        EXPECT_EQ(readAll(s.get()).size(), 0u);

        s.reset(openStream((a + "|long").c_str(), OPEN_READ));
        ASSERT_TRUE(s);
        Bytes got = readAll(s.get());
        EXPECT_NE(s->eof(), 0);
        // The file is 10 bytes of data, 120 of entries and 16 of trailer, 146 in all, so 140 are
        // left from offset 6. Read as compressed data those bytes have no meaningful contents, and
        // only an upper limit on the output is checked.
        if (tag[0] == 0) EXPECT_EQ(got.size(), 140u); // up to the end of the file
        else EXPECT_LE(got.size(), 140u * 18);
    }
}

TEST_F(DamagedArchive, MembersCutOffByTheEndAreMarkedAndReported) {
    Bytes b = bytesOf("0123456789");
    putEntry(b, "FILE", "whole", 0, 10);
    putEntry(b, "FILE", "cut", 6, 1000);
    // A directory with no entries, its table at 10, must not be marked as damaged.
    putEntry(b, "DIR\0", "dir", 10, 0);
    putTrailer(b, "\0\0\0\0", 3, 10);
    std::string a = make(b);

    std::map<std::string, bool> damaged;
    DirectoryListing l;
    ASSERT_EQ(l.openListing((a + "|").c_str()), 0);
    do {
        damaged[l.name] = l.entryDamaged;
    } while (l.nextEntry() == 0);
    EXPECT_EQ(damaged, (std::map<std::string, bool>{{"whole", false}, {"cut", true}, {"dir", false}}));

    // Opening the damaged member says so, naming the archive and the member;
    // it still reads what there is.
    testing::internal::CaptureStderr();
    // The intact member is opened under the same capture, so the comparison below also shows that
    // it prints nothing.
    std::unique_ptr<Stream> whole(openStream((a + "|whole").c_str(), OPEN_READ));
    std::unique_ptr<Stream> cut(openStream((a + "|cut").c_str(), OPEN_READ));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, std::string(program_invocation_short_name) + ": " + a +
                        "|cut: damaged: the member runs past the end of its archive\n");
    ASSERT_TRUE(cut);
    // From offset 6: the digits "6789", then three entries of 40 bytes, then the trailer.
    EXPECT_EQ(readAll(cut.get()).size(), 4u + 120u + 16u);
}

TEST_F(DamagedArchive, EmptyMemberPathOpensNothing) {
    Bytes b;
    putEntry(b, "FILE", "f", 0, 0);
    putTrailer(b, "\0\0\0\0", 1, 0);
    std::string a = make(b);
    EXPECT_EQ(openStream((a + "|").c_str(), OPEN_READ), nullptr);
    EXPECT_TRUE(isArchiveDirectory((a + "|").c_str()));
    ArchiveEntry e;
    // The root has no entry of its own, so findMember makes one up from the trailer: a directory
    // whose size is the number of entries in its table, here 1.
    EXPECT_EQ(find(a, "", &e), 0);
    EXPECT_TRUE(isDirectoryEntry(e));
    EXPECT_EQ(e.size, 1u);
    // An unknown entry type is neither a file nor a directory.
    b.clear();
    putEntry(b, "WHAT", "w", 0, 0);
    putTrailer(b, "\0\0\0\0", 1, 0);
    a = make(b);
    // The look-up goes by name and finds the entry whatever its type. It is the later steps,
    // opening, changing into it or going below it, that refuse it.
    EXPECT_EQ(find(a, "w"), 0);
    EXPECT_EQ(openStream((a + "|w").c_str(), OPEN_READ), nullptr);
    EXPECT_FALSE(isArchiveDirectory((a + "|w").c_str()));
    EXPECT_EQ(find(a, "w/x"), -1);
}

} // namespace
