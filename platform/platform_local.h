// Shared by the platform layer's own files, whatever the back end.
#pragma once

#include "platform/platform.h"

// ---- Audio output ------------------------------------------------------------

// What a back end's audio output keeps between openAudioOutput, start and
// close (silent_sink.cpp), whatever plays: a device or the silent sink.
struct AudioOutputRequest {
    bool open = false;    // from a successful open to the close
    bool started = false; // the calls to fill were started since the open
    AudioFill fill = nullptr;
    void* user = nullptr;
    int32_t rate = 0;         // frames per second
    int32_t bufferFrames = 0; // frames per fill call

    // openAudioOutput's checks: false when an output is open, fill is null
    // or rate is not positive; otherwise records the request, with
    // bufferFrames raised to at least 1024, not started.
    bool take(int32_t rate_, int32_t bufferFrames_, AudioFill fill_, void* user_);
    // Marks the output open and describes it in info (when given):
    // latencyFrames as its bufferFrames, and why no device opened.
    void opened(int32_t latencyFrames, bool device, const char* reason, AudioOutputInfo* info);
    // startAudioOutput's check: true once per open, when the calls start.
    bool start();
    // Back to closed: not started, no fill.
    void close();
};

// ---- Silent sink -------------------------------------------------------------

// The audio output where no device opens: a thread of its own that calls
// `fill` bufferFrames at a time at real-time pace, timed by the steady
// clock, and drops the result: call k is made k * bufferFrames / rate
// seconds after the start. One sink at a time; fill runs only on the
// sink's thread.
void startSilentSink(int32_t rate, int32_t bufferFrames, AudioFill fill, void* user);
// Stops the thread (no fill runs once it returns). Safe to call again.
void stopSilentSink();

// ---- Window messages ---------------------------------------------------------

// The queue behind peekMessage, dispatchMessage and postQuitMessage
// (window_messages.cpp), shared by every back end. A back end queues what
// its window system reports, in order, and supplies the three hooks below.

// Appends a message after those waiting.
void queueWindowMessage(int32_t kind, int32_t key = 0);
// Drops the waiting messages, and a posted quit when quitToo.
void clearWindowMessages(bool quitToo);

// Back-end hooks, called on the main thread by the shared queue.
// Takes the window system's next event, if any, and queues the messages it
// makes of it; an event that makes none is handed out as MSG_OTHER. Called
// by peekMessage only while the queue is empty. Returns false when the
// window system had nothing waiting. Never blocks.
bool pollWindowSystem();
// The window's own handling of a focus change: active for MSG_ACTIVATE,
// false for MSG_DEACTIVATE. Returns false when it closed the window after a
// failure, already reported; the message then goes no further and a quit
// is posted, since nothing else could end the run.
bool handleWindowActivation(bool active);
// The key handler passed to createWindow, while the back end keeps it;
// null without one.
KeyHandler windowKeyHandler();
