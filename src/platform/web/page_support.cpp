// The rest of the platform in a web page: messages go to the browser's console, the quit
// request is a flag the show's loop reads, work meant for a second thread runs at once
// (a page without shared memory has one thread), and there are no drivers to keep loaded.
#include "platform/background_task.h"
#include "platform/leak_check_support.h"
#include "platform/message_box.h"
#include "platform/quit_request.h"

#include <cstdio>
#include <utility>

namespace {

bool quitPosted = false;
bool (*yesNoAnswer)(const char*, const char*) = nullptr;

} // namespace

void messageBox(const char* text, const char* caption, BoxIcon) {
    std::fprintf(stderr, "%s: %s\n", caption, text);
}

void setYesNoAnswer(bool (*answer)(const char* text, const char* caption)) {
    yesNoAnswer = answer;
}

// The page cannot hold the show while the viewer answers: the answer is Yes, as it is
// where no display exists.
bool askYesNo(const char* text, const char* caption) {
    std::fprintf(stderr, "%s: %s (Yes)\n", caption, text);
    return yesNoAnswer ? yesNoAnswer(text, caption) : true;
}

void postQuitRequest() {
    quitPosted = true;
}

bool quitRequested() {
    return quitPosted;
}

void clearQuitRequest() {
    quitPosted = false;
}

void BackgroundTask::start(std::function<void()> work) {
    join();
    work();
}

void BackgroundTask::join() {}

void keepDriverLibrariesForLeakChecks() {}
