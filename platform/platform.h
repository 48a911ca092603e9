// Platform layer: the setup dialog, the display window with its OpenGL
// context and messages, message boxes, the clock source, PNG writing, the
// audio output and the show's data folder. Everything runs on the main
// thread, except the audio output's fill calls (see AudioFill). Back ends:
// sdl/ (window, context, input, audio device) with
// desktop/ (GTK 3 dialog, clock, files) on Linux, web/ in the browser,
// windows/ on Win32. On Linux, SDL_VIDEODRIVER=offscreen (see
// useOffscreenDisplay) makes the window and context need no X server.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// ---- Setup choices ---------------------------------------------------------

constexpr int32_t WINDOW_FULLSCREEN = 0x100;

extern int32_t colorBits;   // 16 or 32; 32 until the dialog says otherwise
extern int32_t windowFlags; // 0 for a window or WINDOW_FULLSCREEN

enum class GlPath; // glapi/glapi.h
// The drawing path createWindow makes its context for and points the GL
// table at; GlPath::Legacy (OpenGL 1.1) unless a program's --gl says otherwise.
extern GlPath glPathChoice;

// Results of runSetupDialog.
enum : int32_t {
    SETUP_RUN = 0,        // "Run Demo" pressed; colorBits and windowFlags are set
    SETUP_CANCELLED = -1, // closed with the close box
    SETUP_FAILED = -2,    // the dialog could not open (no display); reason on stderr
};

// Shows the modal setup dialog "The Plinthador".
int32_t runSetupDialog();

// ---- Window messages -------------------------------------------------------

enum : int32_t {
    MSG_QUIT = 1,       // posted by postQuitMessage; ends the main loop
    MSG_KEY_DOWN = 2,   // key = virtual key code
    MSG_KEY_UP = 3,     // key = virtual key code
    MSG_ACTIVATE = 4,   // the window gained the keyboard focus
    MSG_DEACTIVATE = 5, // the window lost the keyboard focus
    MSG_CLOSE = 6,      // close request (window manager, Alt+F4); swallowed
    MSG_OTHER = 7,      // anything else the window system reports
};

constexpr int32_t KEY_ESCAPE = 27; // virtual key code of Escape

struct WindowMessage {
    int32_t kind = 0; // MSG_*
    int32_t key = 0;  // virtual key code for MSG_KEY_DOWN / MSG_KEY_UP; ASCII keys keep their code
};

// The application's message function: sees key, activation and other
// messages after the window's own handling.
using KeyHandler = void (*)(const WindowMessage& message);

// Creates the window and its OpenGL context (RGBA, double buffered, depth
// bits = colour bits or the closest, 1 stencil bit, no vsync) for
// glPathChoice: a compatibility profile for Legacy, OpenGL ES 3.0 for Es,
// a 3.3 core profile for Core. Right after making the context current it
// calls useGlPath(glPathChoice, glProcAddress, ...), which loads the
// table's entries past OpenGL 1.1 and points the table at the path; then
// it shows the window and clears both buffers. With
// WINDOW_FULLSCREEN the window is borderless and covers the display at the
// desktop's own mode (no mode switch); without, it is a resizable captioned
// window whose client area starts at width x height. Returns 0, or -1
// after a failure that has already been reported with showErrorMessage and
// cleaned up; on the Es and Core paths a context the driver refuses, or a
// back end that cannot start, is such a failure, named with what was asked
// for and the driver's or the back end's answer.
int32_t createWindow(const char* title, int32_t width, int32_t height, int32_t bits, int32_t flags,
                     KeyHandler keyHandler);

// Tears down whatever exists, the GL table's back end first (releaseGlPath,
// while its context is current); safe to call again. With a message, shows it
// in an "ERROR" box after the window is gone and returns -1; without,
// returns 0.
int32_t closeWindow(const char* message = nullptr);

bool windowExists();
// True once closeWindow was called with a message since the last
// createWindow: the window was lost to a failure that has been reported.
bool windowClosedByFailure();
int32_t requestedWindowWidth();  // as passed to createWindow (not the size now); 0 without a window
int32_t requestedWindowHeight(); // 0 without a window
// The colour bits passed to createWindow (0 without a window): 16 asks for
// a 16-bit picture, so the render target takes a 16-bit colour format too.
int32_t windowColorBits();
bool windowIsFullscreen(); // true while the window covers its display
// The window's drawable size in pixels now: it follows resizes and full
// screen. 0 x 0 without a window.
void windowDrawableSize(int32_t& width, int32_t& height);
// Ties buffer swaps to the display's refresh (adaptive where offered), or
// unties them. Returns false, with the reason on stderr when asked for
// vsync, where the driver cannot (Xvfb, the offscreen driver).
bool setWindowVsync(bool on);

// The GL context current on this thread, or null when there is none. An
// owner of GL objects keeps the context it made them in and deletes them
// only while that context is current: once it is gone, its objects went
// with it, and GL must not be called. (A context made after another was
// deleted may take its address, so owners still release what they made
// before their context goes: the parts unload before the window closes.)
const void* currentGlContext();
// The drawable size in pixels of the surface whose GL context is current
// (the show's window, or one a test made). False, with 0 x 0, when no
// context is current.
bool currentDrawableSize(int32_t& width, int32_t& height);
// True when the display is one nobody sees and whose window keeps its
// picture between frames (SDL's offscreen driver).
bool displayKeepsPicture();

// Swaps the front and back buffers. Returns 0, or -1 without a window.
int32_t swapWindowBuffers();

void hideCursor();

// Takes the oldest waiting message out of the queue. Returns false when
// none is waiting. Never blocks.
bool peekMessage(WindowMessage& message);
// Runs the window's own handling (activation and full-screen switching,
// swallowed close requests) and passes the message on to the key handler.
void dispatchMessage(const WindowMessage& message);
// Queues MSG_QUIT. Works with or without a window.
void postQuitMessage();

// Shows a modal message box captioned "ERROR" with an exclamation icon and
// an OK button, owned by no window, and writes the text to stderr. Without
// a display (offscreen or dummy driver, no X server) only stderr is used.
void showErrorMessage(const char* text);

// The driver's entry point `name` for the GL context current on this
// thread; null when the driver lacks it. The GL table loads everything past
// OpenGL 1.1 through it once a context exists.
void* glProcAddress(const char* name);
// Releases what the platform layer holds (SDL on Linux). Programs call it
// last, after closeWindow. Safe to call again.
void platformQuit();
// Windows made after this call are never shown: the tools draw offscreen
// (Linux: SDL's offscreen driver unless SDL_VIDEODRIVER names another;
// Windows: a hidden window). Call before createWindow.
void useOffscreenDisplay();
// The desktop's size in pixels; false, with 0 x 0, without a display.
bool desktopSize(int32_t& width, int32_t& height);

// ---- Clock source ----------------------------------------------------------

// Ticks per second of the high-resolution counter; 0 when there is none.
int64_t counterFrequency();
int64_t counterValue();
// Millisecond timer; wraps around after 2^32 ms.
uint32_t timerMilliseconds();
// Gives up the processor for at least that long (resumed after signals);
// the system may wake the thread later, typically by well under 1 ms.
void sleepMicroseconds(int64_t microseconds);
// Processor time used so far by every thread of the process (the audio
// thread and the GL driver's threads included), in seconds.
double processCpuSeconds();

// ---- Frame memory ----------------------------------------------------------

// Keeps the memory a software renderer mallocs and frees every frame
// mapped from frame to frame, and maps a reserve of heap in advance. Call
// once the show's data is loaded (what loading keeps would otherwise take
// the reserve). Does nothing where the allocator cannot be tuned.
void keepFrameMemory();

// ---- Frame read-back -------------------------------------------------------


// Writes tightly packed RGB rows as an 8-bit PNG. flipRows writes the last
// row first, which turns readFrameRgb's (render/render.h) bottom-up rows
// upright.
// The image goes to a temporary file beside path (createTempFileBeside),
// renamed onto path once complete: path holds the whole image or what it
// held before. Returns false and names the file and cause on stderr on
// failure; the temporary file is then gone.
bool writePng(const char* path, int w, int h, const uint8_t* rgb, bool flipRows);

// Creates an empty file ".NAME.XXXXXX.tmp" in path's folder (NAME: path's
// last component, cut at 200 bytes), with the permissions a new file at
// path would get, for a writer to rename onto path once the file is
// complete (rename is atomic within a folder). Returns its descriptor,
// open for writing, and sets tempPath; -1 with errno set on failure. The
// caller owns both, and removes the file when it gives up.
int createTempFileBeside(const char* path, std::string& tempPath);

// ---- Audio output ----------------------------------------------------------

// Fills `frames` interleaved stereo S16 frames at `out`. Where the process
// has threads (platformHasThreads), it runs on the audio thread (the
// device's or the silent sink's), never on the main thread; in the browser
// it runs on the main thread, between frames, from the page's audio
// callback or timer.
using AudioFill = void (*)(int16_t* out, int32_t frames, void* user);

struct AudioOutputInfo {
    int32_t rate = 0;         // frames per second
    int32_t bufferFrames = 0; // frames per fill call: the output latency
    bool device = false;      // false: the silent sink plays
    char reason[160] = {};    // why no device opened; empty with a device
};

// False where the process cannot start threads (the browser): the sound
// layer then decodes when pumped from the main loop.
bool platformHasThreads();

// Opens the default audio device (SDL's on Linux, waveOut on Windows, Web
// Audio in the browser), stereo S16 at `rate`, paused, with `bufferFrames`
// frames per callback (at least 1024). When no device opens, the output is
// a silent sink instead, which calls `fill` bufferFrames at a time at
// real-time pace and drops the result: a thread of its own timed by the
// steady clock (platform_local.h), or in the browser a page timer. One
// output at a time: returns false when one is already open, true
// otherwise.
bool openAudioOutput(int32_t rate, int32_t bufferFrames, AudioFill fill, void* user,
                     AudioOutputInfo* info);
// Starts the calls to fill. Does nothing without an open output.
void startAudioOutput();
// Stops the calls (no fill runs once it returns) and closes the device or
// the sink. Safe to call again.
void closeAudioOutput();

// ---- Show data -------------------------------------------------------------

// Results of findShowData.
enum : int32_t {
    SHOW_DATA_HERE = 0,     // the working directory holds all three files
    SHOW_DATA_NONE = -1,    // it holds none, and no data folder holds all three
    SHOW_DATA_PARTIAL = -2, // it holds some but not all: it is kept, so that
                            // the first missing file is reported by name
};

// Makes the working directory one that holds gfx.dat, sce.dat and
// music.wav side by side. A working directory that holds any of them is
// kept. One that holds none is left for the program's data folder: the
// build's (next to an uninstalled program), else the installed one
// (PREFIX/share/plinthador beside PREFIX/bin), whichever holds all three.
int32_t findShowData();
// The same with the two candidate folders given (null or empty: skipped).
int32_t findShowData(const char* buildDataDir, const char* installDataDir);

// ---- Command line ------------------------------------------------------------

// Writes a program's usage text to `out`: stdout for --help, stderr with a
// bad command line.
using UsagePrinter = void (*)(FILE* out);

// What every program answers alike, checked before its own options:
// --help (or -h) anywhere on the command line prints the usage on stdout,
// --version prints "NAME VERSION"; either exits with status 0. Returns
// otherwise.
void answerHelpAndVersion(int argc, char** argv, const char* name, UsagePrinter printUsage);
// Reads an option's number of seconds: the whole text a decimal number as
// strtod reads it, finite, in range (no underflow) and 0 or more. Returns
// false otherwise; seconds is then unspecified.
bool parseSeconds(const char* text, double& seconds);
