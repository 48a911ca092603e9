// Linked into every test program: it runs in a folder of its own under the
// system's temporary folder ($TMPDIR, else /tmp), made before the first
// test and removed with everything in it after the last. Fixtures written
// by relative name land there, so a run never writes into the tree, and
// two runs, in parallel or from any folder, never share a file.
#include <gtest/gtest.h>

#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }

class ScratchWorkingDirectory : public ::testing::Environment {
  public:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/plinth-test-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        ASSERT_NE(mkdtemp(name.data()), nullptr) << pattern;
        path_ = name.data();
        ASSERT_EQ(chdir(path_.c_str()), 0) << path_;
    }
    void TearDown() override {
        if (path_.empty()) return;
        if (chdir("/") != 0) return;
        // Depth first, links removed rather than followed.
        nftw(path_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }

  private:
    std::string path_;
};

::testing::Environment* const scratch = ::testing::AddGlobalTestEnvironment(new ScratchWorkingDirectory);

} // namespace
