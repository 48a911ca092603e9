// The machine's own share of a frame's tail: frames of fixed CPU work
// shaped like the capture bench's (one thread alone, then two threads side
// by side, as the drawing thread and llvmpipe's two rasterisers take
// turns), timed the same way. Whatever spread they show comes from the
// host, not from the show.
// Usage: bench-host-load [CPU_MAIN CPU_ALL [FRAMES]]
//   CPU_MAIN, CPU_ALL: the bench's "cpu main" and "cpu all" medians in ms
//   (default 4.4 and 27.5, the flowers at 800x600); FRAMES default 1000.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

volatile double spinResult;

// A dependent chain of multiply-adds the compiler cannot shorten.
void spin(long iterations) {
    volatile double seed = 1.0;
    double x = seed;
    for (long i = 0; i < iterations; i++)
        x = x * 1.0000001 + 1e-9;
    spinResult = x;
}

// Spin iterations per ms of this thread, on the idle machine.
double calibrate() {
    const long n = 20'000'000;
    double best = 0;
    for (int round = 0; round < 3; round++) {
        const auto start = Clock::now();
        spin(n);
        best = std::max(best, double(n) / msSince(start));
    }
    return best;
}

// Two workers that each spin a fixed amount once per frame.
class Pair {
  public:
    explicit Pair(long iterations) : iterations_(iterations) {
        for (std::thread& t : threads_)
            t = std::thread([this] { run(); });
    }
    ~Pair() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }
    void frame() {
        std::unique_lock<std::mutex> lock(mutex_);
        generation_++;
        pending_ = 2;
        wake_.notify_all();
        done_.wait(lock, [this] { return pending_ == 0; });
    }

  private:
    void run() {
        long seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
                if (quit_) return;
                seen = generation_;
            }
            spin(iterations_);
            std::lock_guard<std::mutex> lock(mutex_);
            if (--pending_ == 0) done_.notify_one();
        }
    }

    long iterations_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    long generation_ = 0;
    int pending_ = 0;
    bool quit_ = false;
    std::thread threads_[2];
};

// Nearest rank, as the capture bench takes it.
double rank(const std::vector<double>& sorted, double percent) {
    return sorted[size_t(std::max(1.0, std::ceil(percent / 100.0 * double(sorted.size())))) - 1];
}

} // namespace

int main(int argc, char** argv) {
    double mainMs = 4.4, allMs = 27.5;
    int frames = 1000;
    if (argc >= 3) {
        mainMs = std::atof(argv[1]);
        allMs = std::atof(argv[2]);
    }
    if (argc >= 4) frames = std::atoi(argv[3]);
    if (argc == 2 || argc > 4 || !(mainMs >= 0) || !(allMs >= mainMs) || allMs > 1000 || frames < 1 ||
        frames > 1'000'000) {
        std::fprintf(stderr, "usage: bench-host-load [CPU_MAIN CPU_ALL [FRAMES]]\n");
        return 2;
    }

    const double perMs = calibrate();
    const long mainIterations = long(mainMs * perMs);
    Pair pair(long((allMs - mainMs) / 2 * perMs));

    std::vector<double> wall;
    wall.reserve(size_t(frames));
    for (int f = 0; f < frames; f++) {
        const auto start = Clock::now();
        spin(mainIterations);
        pair.frame();
        wall.push_back(msSince(start));
    }
    std::sort(wall.begin(), wall.end());
    const double ideal = mainMs + (allMs - mainMs) / 2;
    const double median = rank(wall, 50), p99 = rank(wall, 99);
    std::printf("frames of %.2f ms alone, then 2 x %.2f ms side by side: %.2f ms on an idle, steady machine\n",
                mainMs, (allMs - mainMs) / 2, ideal);
    std::printf("%d frames: median %.2f  p95 %.2f  p99 %.2f  worst %.2f ms\n", frames, median, rank(wall, 95), p99,
                wall.back());
    std::printf("ratios: median/ideal %.3f  p99/median %.3f\n", median / ideal, p99 / median);
    return 0;
}
