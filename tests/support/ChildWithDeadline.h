#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zarntest
{

struct ChildOutcome
{
    bool finished = false; // false: still running at the deadline and killed, or never started
    int exitCode = -1;     // what body returned; -1 when the child died of a signal (a sanitizer's abort)
};

// Runs body in a forked copy of this process and waits for it up to the deadline, killing it if it
// is still running then, so that code that may loop for ever fails a test instead of stalling the
// run. The child ends with body's result as its exit status through _exit: no destructors, exit
// handlers or stream flushes of the copy run. Body should touch only what the test set up before
// the call, since of this process's threads only the calling one exists in the child.
inline ChildOutcome runInChildWithDeadline (const std::function<int()>& body, std::chrono::milliseconds deadline)
{
    const auto child = fork();

    if (child == 0)
        _exit (body());

    if (child < 0)
        return {};

    const auto end = std::chrono::steady_clock::now() + deadline;

    for (;;)
    {
        int status = 0;
        const auto ended = waitpid (child, &status, WNOHANG);

        if (ended == child)
            return { true, WIFEXITED (status) ? WEXITSTATUS (status) : -1 };

        if ((ended < 0 && errno != EINTR) || std::chrono::steady_clock::now() >= end)
        {
            kill (child, SIGKILL);
            waitpid (child, &status, 0);
            return {};
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
}

} // namespace zarntest
