/*
 * Answers dialog requests through a replaceable callback instead of a window; with none set, the
 * answer is -1.
 */
#include <mutex>
#include <utility>

#include "platform/message_dialog.h"

namespace brenvallis::platform {

namespace {

std::mutex answererMutex;
MessageDialogAnswerer answerer;

}  // namespace

void setMessageDialogAnswerer(MessageDialogAnswerer next) {
    std::lock_guard lock(answererMutex);
    answerer = std::move(next);
}

std::int32_t runMessageDialog(const MessageDialogRequest& request) {
    // The copy is called after the lock is released, so an answerer may replace itself without
    // deadlock.
    MessageDialogAnswerer current;
    {
        std::lock_guard lock(answererMutex);
        current = answerer;
    }
    return current ? current(request) : -1;
}

}  // namespace brenvallis::platform
