// The heap the renderer works in from frame to frame.
//
// llvmpipe bins every frame's triangles into 64 KiB blocks that it mallocs
// as the frame is drawn and frees once it is rasterised: tens of megabytes
// a frame in the busiest parts. With glibc's defaults, freeing them often
// hands the top of the heap back to the kernel, and the next frame faults
// every page in again (about 12 us a page on a virtual machine: a frame
// that takes 15 ms then takes 70). Which frames suffer depends on how the
// heap happens to be laid out, so it shows in some runs and not others.
#include "platform/platform.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kLargestHeapBlock = 32 << 20; // glibc's upper limit for M_MMAP_THRESHOLD on 64-bit
constexpr int kNeverTrim = 1 << 30;
constexpr size_t kReserveChunk = 1 << 20;
// The busiest frames at 800 x 600 bin about 80 MiB (larger pictures fault
// the rest in once).
constexpr size_t kReserveBytes = size_t(128) << 20;

// Maps in the pages of [p, p + n) now rather than at first write.
void populate(void* p, size_t n) {
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (uintptr_t(p) + page - 1) & ~(page - 1);
    const uintptr_t end = (uintptr_t(p) + n) & ~(page - 1);
    if (end <= begin) return;
#ifdef MADV_POPULATE_WRITE
    if (madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE) == 0) return;
#endif
    // Kernels before 5.14: one write per page.
    for (uintptr_t a = begin; a < end; a += page) *reinterpret_cast<volatile char*>(a) = 0;
}

} // namespace

void keepFrameMemory() {
    // Fixed thresholds (they also stop glibc from moving them): blocks up
    // to 32 MiB come from the heap, and freed heap memory stays mapped.
    mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
    mallopt(M_TRIM_THRESHOLD, kNeverTrim);

    // Pages mapped now, freed back into the heap, are there for the first
    // frames of the busiest part.
    std::vector<void*> chunks;
    chunks.reserve(kReserveBytes / kReserveChunk);
    for (size_t n = 0; n + kReserveChunk <= kReserveBytes; n += kReserveChunk) {
        void* chunk = std::malloc(kReserveChunk);
        if (!chunk) break;
        populate(chunk, kReserveChunk);
        chunks.push_back(chunk);
    }
    for (void* chunk : chunks) std::free(chunk);
}
