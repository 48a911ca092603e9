// The heap a software renderer works in from frame to frame: blocks
// malloc'd and freed every frame must not fault their pages in again.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace {

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// One frame as llvmpipe bins it: `blocks` 64 KiB blocks, written, then freed.
// Returns the page faults it took.
long frameOfBlocks(size_t blocks) {
    const long before = minorFaults();
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    std::vector<char*> held;
    held.reserve(blocks);
    for (size_t i = 0; i < blocks; ++i) {
        char* block = static_cast<char*>(std::malloc(65552));
        if (!block) break;
        for (size_t at = 0; at < 65552; at += page) block[at] = char(i);
        held.push_back(block);
    }
    for (char* block : held) std::free(block);
    return minorFaults() - before;
}

TEST(FrameMemory, BlocksFreedEachFrameStayMapped) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer brings its own allocator";
#endif
    keepFrameMemory();
    // 48 MiB a frame: within the reserve, so even the first frame finds its
    // pages mapped; each later frame takes the same pages again.
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_LT(frameOfBlocks(768), 100);
    }
}

} // namespace
