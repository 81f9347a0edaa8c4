// The exit signals as POSIX delivers them: each case in a child process of its own.
#include "platform/exit_request.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace {

// The first SIGINT or SIGTERM is recorded; the second, of either kind and in either order,
// takes the default action at once. Each order runs in a child process of its own.
TEST(ExitSignals, ASecondSignalOfEitherKindEndsTheProcessAtOnce) {
    const int kOrders[][2] = {
        {SIGINT, SIGINT}, {SIGTERM, SIGTERM}, {SIGINT, SIGTERM}, {SIGTERM, SIGINT}};
    for (const auto& order : kOrders) {
        SCOPED_TRACE(testing::Message() << "signal " << order[0] << " then " << order[1]);
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            clearExitRequest();
            installExitSignals();
            std::raise(order[0]);
            if (requestedExitStatus() != kExitSignalBase + order[0])
                _exit(1); // the first was not recorded
            std::raise(order[1]);
            _exit(2); // the second was handled again, or ignored
        }
        int how = 0;
        ASSERT_EQ(waitpid(child, &how, 0), child);
        ASSERT_TRUE(WIFSIGNALED(how)) << "the child exited with " << WEXITSTATUS(how);
        EXPECT_EQ(WTERMSIG(how), order[1]);
    }
}

} // namespace
