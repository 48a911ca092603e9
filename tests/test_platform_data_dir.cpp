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

TEST_F(ShowDataTest, KeepsAWorkingDirectoryThatHoldsAllThree) {
    put("start", kAll);
    put("build", kAll);
    EXPECT_EQ(findShowData(dir("build").c_str(), dir("install").c_str()), 0);
    EXPECT_EQ(cwd(), at("start"));
}

TEST_F(ShowDataTest, ChoosesTheFirstCandidateThatHoldsAllThree) {
    const struct {
        std::vector<std::string> start, build, install;
        const char* expected; // folder that becomes current; null: none found
    } cases[] = {
        {{}, kAll, kAll, "build"},   {kTwo, kAll, {}, "build"}, // two of three in place is not enough
        {{}, kTwo, kAll, "install"},                            // an incomplete build folder is passed over
        {{}, {}, kAll, "install"},   {kTwo, kTwo, {"music.wav"}, nullptr},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        put("start", c.start);
        put("build", c.build);
        put("install", c.install);
        int32_t result = findShowData(dir("build").c_str(), dir("install").c_str());
        EXPECT_EQ(result, c.expected ? 0 : -1) << (c.expected ? c.expected : "none");
        EXPECT_EQ(cwd(), at(c.expected ? c.expected : "start")) << (c.expected ? c.expected : "none");
    }
}

TEST_F(ShowDataTest, SkipsMissingAndEmptyCandidates) {
    put("install", kAll);
    EXPECT_EQ(findShowData(nullptr, ""), -1);
    EXPECT_EQ(cwd(), at("start"));
    EXPECT_EQ(findShowData("", dir("install").c_str()), 0);
    EXPECT_EQ(cwd(), at("install"));
}

} // namespace
