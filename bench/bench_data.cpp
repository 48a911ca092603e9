// Data-layer throughput: LZSS decoding through read(), encoding, and
// member reads, each next to memcpy of the same bytes in the same run.
// Usage: bench-data [TEXT_SOURCE_DIR]  (default: this source tree)
#include "data/data.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
// Five MiB, or 5,242,880 bytes. Both samples are cut to exactly this size, so their rates can be
// compared, and the length still fits the int32_t that write() takes.
constexpr size_t kSampleSize = 5 << 20;

// Appends the text files under dir to out, going down at most four levels below the root. The size
// is tested only on entering a directory, so the files of one already begun are still read whole
// and out can end up larger than kSampleSize; textData trims it.
void collectText(const std::string& dir, Bytes* out, int depth) {
    if (depth > 4 || out->size() >= kSampleSize) return;
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> names;
    // Skipping names that start with a dot also drops "." and "..", which would otherwise send the
    // recursion back into the same directories.
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.' && std::strncmp(e->d_name, "build", 5) != 0) names.push_back(e->d_name);
    closedir(d);
    // readdir gives names in no fixed order. Sorting them makes the same tree yield the same
    // bytes, and so the same compression ratio, on every run.
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        std::string path = dir + "/" + n;
        struct stat st;
        if (stat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            collectText(path, out, depth + 1);
            continue;
        }
        size_t dot = n.rfind('.');
        // A name without a dot gets an empty extension, which matches none of those below.
        std::string ext = dot == std::string::npos ? "" : n.substr(dot);
        if (ext != ".cpp" && ext != ".h" && ext != ".md" && ext != ".txt" && ext != ".sh") continue;
        FILE* f = fopen(path.c_str(), "rb");
        if (!f) continue;
        int c;
        while ((c = fgetc(f)) != EOF) out->push_back(uint8_t(c));
        fclose(f);
    }
}

// Source-like text: this tree's own sources, repeated to the sample size.
Bytes textData(const std::string& root) {
    Bytes once;
    collectText(root, &once, 0);
    // Without this filler a directory with no readable text would leave the loop below appending
    // nothing for ever.
    if (once.empty()) once.assign(4096, 'x');
    Bytes out;
    while (out.size() < kSampleSize) out.insert(out.end(), once.begin(), once.end());
    // The loop overshoots by up to one copy of the text; this cuts the sample to size.
    out.resize(kSampleSize);
    return out;
}

// Image-like binary data: gradients with noise and flat runs.
Bytes binaryData() {
    Bytes out(kSampleSize);
    uint32_t s = 1;
    for (size_t i = 0; i < out.size(); i++) {
        // A linear congruential generator modulo 2^32 with a fixed seed, so each run gets the same
        // noise. The code below uses only bits from 20 upwards, as the low bits of such a
        // generator repeat after short periods.
        s = s * 1664525u + 1013904223u;
        size_t x = i % 1536, y = i / 1536;
        // Rows are 1536 bytes wide. The gradient climbs from 0 to 254 along a row (1535 * 255 /
        // 1536 = 254) and starts one higher in each following row, wrapping at 256.
        uint8_t v = uint8_t((x * 255 / 1536 + y) & 0xFF);
        // Rows 0 to 15, 48 to 63 and so on hold a single value each, which gives the encoder long
        // runs. In the other rows about 5 bytes in 16 get 0 to 8 added.
        if ((y / 16) % 3 == 0) v = uint8_t(y);
        else if ((s >> 28) < 5) v = uint8_t(v + (s >> 20) % 9);
        out[i] = v;
    }
    return out;
}

// Best time of `reps` runs, in seconds.
double best(int reps, const std::function<void()>& fn) {
    // The minimum is kept because other activity on the machine can only lengthen a run.
    double bestTime = 1e30;
    for (int r = 0; r < reps; r++) {
        auto t0 = std::chrono::steady_clock::now();
        fn();
        double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        bestTime = std::min(bestTime, t);
    }
    return bestTime;
}

// Counts in MiB: 5 MiB in 0.01 s gives 500.
double mbps(size_t bytes, double seconds) { return double(bytes) / (1 << 20) / seconds; }

void writeFile(const std::string& path, const Bytes& data) {
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
}

// Reads the file or archive member at path through a Stream in requests of 64 KiB. A path that
// cannot be opened gives an empty result and a stream that ends early a short one; either then
// fails main's comparison with the sample.
Bytes readThrough(const std::string& path, size_t expect) {
    Bytes out(expect + 1);
    std::unique_ptr<Stream> s(openStream(path.c_str(), OPEN_READ));
    if (!s) return Bytes();
    uint8_t* p = out.data();
    int32_t n;
    size_t total = 0;
    while ((n = s->read(p + total, 65536)) > 0 && total < expect) total += size_t(n);
    out.resize(total);
    return out;
}

// Storing a result here is a side effect the compiler must keep, so it cannot drop the measured
// work as unused.
volatile uint8_t sink;

// The tree this file was compiled from: __FILE__ ends in bench/bench_data.cpp.
std::string sourceRoot() {
    // With "/src/app/bench/bench_data.cpp" the root is "/src/app". A relative
    // "bench/bench_data.cpp" has no slash in front of "bench", so the current directory is used.
    std::string file = __FILE__;
    size_t cut = file.rfind("/bench/");
    return cut == std::string::npos ? std::string(".") : file.substr(0, cut);
}

} // namespace

int main(int argc, char** argv) {
    std::string root = argc > 1 ? argv[1] : sourceRoot();
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/bench-data-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    struct Sample {
        const char* name;
        Bytes data;
    } samples[] = {{"text", textData(root)}, {"binary", binaryData()}};

    std::printf("%-28s %10s %10s %8s\n", "case", "MB/s", "memcpy", "ratio");
    bool ok = true;
    for (Sample& s : samples) {
        const Bytes& data = s.data;
        Bytes copy(data.size());
        double tCopy = best(7, [&] {
            std::memcpy(copy.data(), data.data(), data.size());
            sink = copy[copy.size() / 2];
        });
        double copyRate = mbps(data.size(), tCopy);
        // Every rate is based on the uncompressed size, even where fewer bytes pass through the
        // file, so that each ratio to memcpy means the same.
        auto report = [&](const std::string& what, double seconds) {
            double rate = mbps(data.size(), seconds);
            std::printf("%-28s %10.1f %10.1f %8.4f\n", (what + " " + s.name).c_str(), rate, copyRate, rate / copyRate);
        };

        Bytes body;
        report("encode", best(2, [&] { body = lzssEncode(data.data(), data.size()); }));
        std::printf("%-28s %9.1f%%\n", (std::string("  coded size ") + s.name).c_str(),
                    100.0 * double(body.size()) / double(data.size()));
        std::string lz = dir + "/" + s.name + ".lz";
        // The stream is destroyed inside the timed function, so its destructor's work counts too
        // and is finished before the file is read below.
        report("encode stream", best(2, [&] {
                   std::unique_ptr<Stream> w(openStream(lz.c_str(), OPEN_WRITE | OPEN_COMPRESSED));
                   w->write(data.data(), int32_t(data.size()));
               }));

        Bytes back;
        // Opening the file and allocating the result are part of each run. Only the last run's
        // bytes remain in back and are compared.
        report("decode read()", best(5, [&] { back = readThrough(lz, data.size()); }));
        ok = ok && back == data;
        report("decode getc()", best(3, [&] {
                   std::unique_ptr<Stream> r(openStream(lz.c_str(), OPEN_READ));
                   uint32_t sum = 0;
                   int32_t c;
                   while ((c = r->getc()) >= 0) sum += uint32_t(c);
                   sink = uint8_t(sum);
               }));

        // One archive holding the sample, stored and compressed.
        std::string tree = dir + "/tree-" + s.name;
        mkdir(tree.c_str(), 0755);
        writeFile(tree + "/member.bin", data);
        for (bool compress : {false, true}) {
            std::string archive = dir + "/" + s.name + (compress ? "-lz.dat" : "-raw.dat");
            std::string error;
            if (packArchive(tree.c_str(), archive.c_str(), compress, &error) != 0) {
                std::fprintf(stderr, "bench-data: %s\n", error.c_str());
                return 1;
            }
            // The part before the bar names the archive, the part after it the member. Each run
            // opens the path afresh, so the look-up is timed as well.
            std::string member = archive + "|member.bin";
            report(std::string("member read() ") + (compress ? "lzss" : "raw"),
                   best(5, [&] { back = readThrough(member, data.size()); }));
            ok = ok && back == data;
        }
    }
    std::string cmd = "rm -rf '" + dir + "'";
    // Failing to clean up is only reported; the exit status depends on the decoded data.
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "bench-data: could not remove %s\n", dir.c_str());
    if (!ok) std::fprintf(stderr, "bench-data: decoded data differ from the input\n");
    return ok ? 0 : 1;
}
