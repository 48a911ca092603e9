// "datpack image": the engine's decoding of a file or archive member,
// written as a PAM with the picture's top row first.
#include "image/image.h"

#include "data/data.h"
#include "tests/test_image_util.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using namespace imagetest;

// Runs the built datpack program as a child process and judges it from outside, by exit status,
// printed text and the file it writes. The success test builds small pictures with known colours,
// packs them into an archive and compares the output for loose files and members. The failure test
// expects a message naming the file at fault. Both go through runDatpack and work in the current
// directory under fixed file names, so two copies running at once in one folder would disturb each
// other.
const std::string datpack = std::string(PLINTH_BINARY_DIR) + "/bin/datpack";

struct ToolRun {
    int status;
    std::string out;
};

// The arguments reach the shell unquoted, so a caller must quote a path that holds a bar itself,
// or the shell would read it as a pipe. Error output is merged into the returned text, and a child
// that did not exit normally yields -1.
ToolRun runDatpack(const std::string& args) {
    std::string command = "'" + datpack + "' " + args + " > datpack_image.out 2>&1";
    int status = std::system(command.c_str());
    std::ifstream in("datpack_image.out");
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove("datpack_image.out");
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DatpackImage : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip raised in SetUp keeps the test body from running, so a build without the tool
        // reports skips instead of failures.
        if (access(datpack.c_str(), X_OK) != 0) GTEST_SKIP() << datpack << " is not built";
    }
};

TEST_F(DatpackImage, WritesTopRowFirstFromFilesAndMembers) {
    std::system("rm -rf dp_tree && mkdir -p dp_tree/sub");
    // Each picture is 2 x 2 with a top row of (1,2,3) (4,5,6) and a bottom
    // row of (7,8,9) (10,11,12), as a viewer shows it.
    writeFile("dp_tree/up.bmp",
              bmpHeaders(2, 2, 24) + Bytes{9, 8, 7, 12, 11, 10, 0, 0, 3, 2, 1, 6, 5, 4, 0, 0});
    writeFile("dp_tree/down.bmp",
              bmpHeaders(2, -2, 24) + Bytes{3, 2, 1, 6, 5, 4, 0, 0, 9, 8, 7, 12, 11, 10, 0, 0});
    // Entry i is overwritten with the stored bytes i+2, i+1, i, which read as RGB (i, i+1, i+2).
    // Index 7 therefore gives (7,8,9), and the 8-bit picture must match the 24-bit ones.
    Bytes palette = rampPalette(256);
    for (uint8_t i : {1, 4, 7, 10})
        std::copy_n(Bytes{uint8_t(i + 2), uint8_t(i + 1), i, 0}.begin(), 4, &palette[i * 4]);
    writeFile("dp_tree/sub/pal.bmp", bmpHeaders(2, 2, 8, 0, 0, 0) + palette + Bytes{7, 10, 0, 0, 1, 4, 0, 0});
    writeFile("dp_tree/alpha.tga",
              tgaHeader(2, 2, 32) + Bytes{9, 8, 7, 70, 12, 11, 10, 100, 3, 2, 1, 10, 6, 5, 4, 40});
    std::string error;
    ASSERT_EQ(packArchive("dp_tree", "dp_tree.dat", true, &error), 0) << error;

    const Bytes rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const Bytes rgba = {1, 2, 3, 10, 4, 5, 6, 40, 7, 8, 9, 70, 10, 11, 12, 100};
    const std::string rgbHeader = "P7\nWIDTH 2\nHEIGHT 2\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n";
    const std::string rgbaHeader = "P7\nWIDTH 2\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    struct Case {
        const char* path;
        const char* printed;
        const std::string& header;
        const Bytes& pixels;
    } cases[] = {
        {"dp_tree/up.bmp", "2x2 24\n", rgbHeader, rgb},
        {"dp_tree/down.bmp", "2x2 24\n", rgbHeader, rgb},
        {"'dp_tree.dat|up.bmp'", "2x2 24\n", rgbHeader, rgb},
        {"'dp_tree.dat|sub/pal.bmp'", "2x2 24\n", rgbHeader, rgb},
        {"'dp_tree.dat|alpha.tga'", "2x2 32\n", rgbaHeader, rgba},
    };
    for (const Case& c : cases) {
        ToolRun run = runDatpack(std::string("image ") + c.path + " dp_out.pam");
        EXPECT_EQ(run.status, 0) << c.path << ": " << run.out;
        EXPECT_EQ(run.out, c.printed) << c.path;
        Bytes pam = readFile("dp_out.pam");
        // The length is clamped so that an output shorter than the header fails the comparison
        // instead of reading past its end.
        EXPECT_EQ(std::string(pam.begin(), pam.begin() + std::min(pam.size(), c.header.size())), c.header)
            << c.path;
        if (pam.size() >= c.header.size()) {
            EXPECT_EQ(Bytes(pam.begin() + c.header.size(), pam.end()), c.pixels) << c.path;
        }
        // Without this, a run that wrote nothing could pass on the previous case's output.
        std::remove("dp_out.pam");
    }
    std::system("rm -rf dp_tree dp_tree.dat");
}

TEST_F(DatpackImage, NamesTheFileAndCauseOnFailure) {
    writeFile("dp_rle.bmp", bmpHeaders(4, 1, 8, 1) + rampPalette(256) + Bytes(4, 0));
    writeFile("dp_ok.tga", tgaHeader(1, 1, 24) + Bytes{1, 2, 3});
    writeFile("dp_huge.tga", tgaHeader(16384, 4096, 32) + Bytes{1, 2, 3, 4}); // 22 bytes
    struct Case {
        const char* args;
        const char* mention;
    } cases[] = {
        {"image dp_rle.bmp dp_fail.pam", "dp_rle.bmp: compression 1"},
        {"image dp_huge.tga dp_fail.pam", "dp_huge.tga: the pixel data ends early"},
        {"image dp_missing.tga dp_fail.pam", "dp_missing.tga"},
        {"image dp_ok.tga.bak dp_fail.pam", "dp_ok.tga.bak"},
        {"image dp_ok.tga no_such_folder/out.pam", "no_such_folder/out.pam"},
        {"image dp_ok.tga", "usage"},
    };
    for (const Case& c : cases) {
        ToolRun run = runDatpack(c.args);
        EXPECT_EQ(run.status, std::string(c.mention) == "usage" ? 2 : 1) << c.args; // 2: a bad command line
        EXPECT_NE(run.out.find(c.mention), std::string::npos) << c.args << ": " << run.out;
    }
    struct stat info;
    // None of the failed runs may leave an output file behind.
    EXPECT_NE(stat("dp_fail.pam", &info), 0);
}

} // namespace
