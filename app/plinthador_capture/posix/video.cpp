// The video through ffmpeg: a child process spawned with a pipe for its
// standard input.
#include "app/plinthador_capture/capture.h"

#include "platform/platform.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace capture {

namespace {

// Encodes a video by feeding raw RGB frames to an ffmpeg child through a pipe. Opening makes a
// temporary file beside the target and starts the child, each write passes one frame on, and
// finishing ends the input, waits for the child and renames or deletes the temporary file. The
// members pipe_, child_ and tempPath_ hold what is still to be released, so finish also serves as
// the cleanup when starting or writing fails.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) out.push_back(text.substr(start, end - start));
        // Stepping past one space at a time makes a run of spaces yield empty stretches, which the
        // test above drops.
        start = end + 1;
    }
    return out;
}

bool onPath(const char* program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string all(path);
    size_t start = 0;
    // The bound is inclusive so that an empty entry at the very end still counts: "/bin:" has size
    // 5, and the pass at start 5 tries the current directory.
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        const std::string dir = end > start ? all.substr(start, end - start) : ".";
        if (access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

} // namespace

bool videoEncoderAvailable() {
    if (onPath("ffmpeg")) return true;
    std::fprintf(stderr, "plinthador-capture: --video needs ffmpeg, which is not on the PATH "
                         "(scripts/setup installs it)\n");
    return false;
}

bool VideoSink::open(const std::string& path, const FrameSize& size, const std::string& music,
                     double audioStartSeconds, double durationSeconds) {
    const int fd = createTempFileBeside(path.c_str(), tempPath_);
    if (fd < 0) {
        std::fprintf(stderr, "plinthador-capture: %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    close(fd); // ffmpeg opens it again by name
    path_ = path;
    // Two paths go in as they are; everything else is words without spaces.
    char head[256];
    // The -ss and -t options stand before the second -i, so they cut the music to the captured
    // range and leave the frames alone.
    std::snprintf(head, sizeof head,
                  "ffmpeg -hide_banner -loglevel error -y -f rawvideo -pixel_format rgb24 -video_size %dx%d "
                  "-framerate 30 -i pipe:0 -ss %.6f -t %.6f -i",
                  size.width, size.height, audioStartSeconds, durationSeconds);
    std::vector<std::string> arguments = words(head);
    arguments.push_back(music);
    // -f mp4: the temporary name has no extension to go by.
    for (std::string& word :
         words("-map 0:v -map 1:a -map_chapters -1 -map_metadata -1 -vf vflip -c:v libx264 "
               "-preset veryfast -crf 18 -pix_fmt yuv420p -c:a aac -b:a 192k -movflags +faststart -f mp4"))
        arguments.push_back(word);
    arguments.push_back(tempPath_);
    std::vector<char*> argv;
    // These pointers reach into the strings of arguments, which must not change or go away before
    // the spawn.
    for (std::string& argument : arguments)
        argv.push_back(&argument[0]);
    argv.push_back(nullptr);

    int fds[2];
    // Close-on-exec keeps the write end out of ffmpeg; holding a copy of it, the child would never
    // see its input end.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        std::fprintf(stderr, "plinthador-capture: cannot start ffmpeg: %s\n", std::strerror(errno));
        finish(false);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate on standard input does not inherit close-on-exec, so it survives into ffmpeg.
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A process group of its own keeps a terminal's Ctrl-C from reaching ffmpeg, which can then
    // still complete its file.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t child = -1;
    const int error = posix_spawnp(&child, "ffmpeg", &actions, &attributes, argv.data(), environ);
    child_ = int64_t(child);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // With the child as the only reader, its death makes writes fail instead of filling a pipe
    // nobody empties.
    close(fds[0]);
    if (error != 0) {
        // After a failed spawn the pid means nothing, and finish waits for any child_ that is not
        // negative.
        child_ = -1;
        close(fds[1]);
        std::fprintf(stderr, "plinthador-capture: cannot start ffmpeg: %s\n", std::strerror(error));
        finish(false);
        return false;
    }
    pipe_ = fdopen(fds[1], "w");
    if (!pipe_) {
        // Closing the write end first lets ffmpeg see the end of its input, so the wait in finish
        // can return.
        close(fds[1]);
        finish(false);
        return false;
    }
    return true;
}

bool VideoSink::write(const std::vector<uint8_t>& frame) {
    if (!pipe_) return false;
    if (std::fwrite(frame.data(), 1, frame.size(), pipe_) == frame.size()) return true;
    std::fprintf(stderr, "plinthador-capture: ffmpeg stopped taking frames\n");
    // This also clears pipe_, so later writes return false at once.
    finish(false);
    return false;
}

bool VideoSink::finish(bool keep) {
    if (pipe_) std::fclose(pipe_); // the end of the input: ffmpeg completes the file
    pipe_ = nullptr;
    bool succeeded = false;
    if (child_ >= 0) {
        int status = 0;
        pid_t waited;
        // A signal may interrupt the wait, which is then simply taken up again.
        while ((waited = waitpid(pid_t(child_), &status, 0)) < 0 && errno == EINTR) {
        }
        child_ = -1;
        if (waited < 0)
            std::fprintf(stderr, "plinthador-capture: cannot wait for ffmpeg: %s\n", std::strerror(errno));
        else if (WIFSIGNALED(status))
            std::fprintf(stderr, "plinthador-capture: ffmpeg was killed by signal %d (%s)\n",
                         WTERMSIG(status), strsignal(WTERMSIG(status)));
        else if (WEXITSTATUS(status) != 0)
            std::fprintf(stderr,
                         "plinthador-capture: ffmpeg exited with status %d (its messages are above)\n",
                         WEXITSTATUS(status));
        else
            succeeded = true;
    }
    if (tempPath_.empty()) return false;
    // The target's name is touched only here, after ffmpeg exits with status 0; until then an
    // older file there stays as it was.
    if (keep && succeeded && std::rename(tempPath_.c_str(), path_.c_str()) == 0) {
        tempPath_.clear();
        return true;
    }
    if (keep && succeeded)
        std::fprintf(stderr, "plinthador-capture: %s: %s\n", path_.c_str(), std::strerror(errno));
    unlink(tempPath_.c_str());
    tempPath_.clear();
    return false;
}

} // namespace capture
