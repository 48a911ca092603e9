// findShowData: which folder becomes the working directory.
#include "platform/platform.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Folders "start", "build" and "install" under a fresh temp folder, each
// holding the named files; the test runs from "start".
class ShowDataTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = fs::current_path();
        root_ = fs::temp_directory_path() / ("plinth_show_data_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        for (const char* d : {"start", "build", "install"})
            fs::create_directories(root_ / d);
        fs::current_path(root_ / "start");
    }
    void TearDown() override {
        fs::current_path(saved_);
        fs::remove_all(root_);
    }
    void put(const char* dir, const std::vector<std::string>& files) {
        for (const std::string& f : files)
            std::ofstream(root_ / dir / f) << "x";
    }
    std::string dir(const char* d) { return (root_ / d).string(); }
    fs::path cwd() { return fs::canonical(fs::current_path()); }
    fs::path at(const char* d) { return fs::canonical(root_ / d); }

    fs::path saved_, root_;
};

const std::vector<std::string> kAll{"gfx.dat", "sce.dat", "music.wav"};
const std::vector<std::string> kTwo{"gfx.dat", "sce.dat"};

TEST_F(ShowDataTest, ChoosesTheWorkingDirectoryOrTheFirstCompleteCandidate) {
    const struct {
        std::vector<std::string> start, build, install;
        int32_t result;
        const char* current; // folder that is current afterwards
    } cases[] = {
        {kAll, kAll, kAll, SHOW_DATA_HERE, "start"},
        {{}, kAll, kAll, SHOW_DATA_HERE, "build"},
        {{}, kTwo, kAll, SHOW_DATA_HERE, "install"}, // an incomplete build folder is passed over
        {{}, {}, kAll, SHOW_DATA_HERE, "install"},
        {{}, kTwo, {"music.wav"}, SHOW_DATA_NONE, "start"},
        // Any of the three in place keeps the working directory, so that
        // the missing ones are reported instead of another folder's played.
        {kTwo, kAll, kAll, SHOW_DATA_PARTIAL, "start"},
        {{"music.wav"}, kAll, kAll, SHOW_DATA_PARTIAL, "start"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.current);
        TearDown();
        SetUp();
        put("start", c.start);
        put("build", c.build);
        put("install", c.install);
        EXPECT_EQ(findShowData(dir("build").c_str(), dir("install").c_str()), c.result);
        EXPECT_EQ(cwd(), at(c.current));
    }
}

TEST_F(ShowDataTest, SkipsMissingAndEmptyCandidates) {
    put("install", kAll);
    EXPECT_EQ(findShowData(nullptr, ""), SHOW_DATA_NONE);
    EXPECT_EQ(cwd(), at("start"));
    EXPECT_EQ(findShowData("", dir("install").c_str()), SHOW_DATA_HERE);
    EXPECT_EQ(cwd(), at("install"));
}

// This test program lives in the build tree, next to the marker that
// leads an uninstalled program to the build's data folder.
TEST_F(ShowDataTest, AnUninstalledProgramFindsTheBuildsData) {
    const fs::path buildData = fs::path(PLINTH_BINARY_DIR) / "data";
    for (const std::string& f : kAll)
        if (!fs::is_regular_file(buildData / f)) GTEST_SKIP() << "the build made no data";
    EXPECT_EQ(findShowData(), SHOW_DATA_HERE);
    EXPECT_EQ(cwd(), fs::canonical(buildData));
    fs::current_path(root_ / "start");
    put("start", {"sce.dat"});
    EXPECT_EQ(findShowData(), SHOW_DATA_PARTIAL);
    EXPECT_EQ(cwd(), at("start"));
}

} // namespace
