// Window messages, alike on every back end: one queue filled from the
// window system, a posted quit handed out once the queue is empty, and the
// window's own handling before the key handler sees a message.
#include "platform/platform_local.h"

#include <deque>

namespace {

struct WindowMessages {
    std::deque<WindowMessage> waiting; // in the order the window system reported them
    // PostQuitMessage semantics: the quit message is handed out only once
    // the queue holds nothing else, and it survives the window being closed.
    bool quitPosted = false;
};
WindowMessages messages;

} // namespace

void queueWindowMessage(int32_t kind, int32_t key) {
    WindowMessage message;
    message.kind = kind;
    message.key = key;
    messages.waiting.push_back(message);
}

void clearWindowMessages(bool quitToo) {
    messages.waiting.clear();
    if (quitToo) messages.quitPosted = false;
}

bool peekMessage(WindowMessage& message) {
    message = WindowMessage();
    if (messages.waiting.empty() && pollWindowSystem() && messages.waiting.empty()) {
        message.kind = MSG_OTHER;
        return true;
    }
    if (!messages.waiting.empty()) {
        message = messages.waiting.front();
        messages.waiting.pop_front();
        return true;
    }
    if (messages.quitPosted) {
        messages.quitPosted = false;
        message.kind = MSG_QUIT;
        return true;
    }
    return false;
}

void dispatchMessage(const WindowMessage& message) {
    switch (message.kind) {
    case MSG_ACTIVATE:
    case MSG_DEACTIVATE:
        if (!handleWindowActivation(message.kind == MSG_ACTIVATE)) {
            // The window is gone and nothing else could end the run.
            postQuitMessage();
            return;
        }
        break;
    case MSG_CLOSE:
        return;
    default:
        break;
    }
    if (KeyHandler handler = windowKeyHandler()) handler(message);
}

void postQuitMessage() { messages.quitPosted = true; }
