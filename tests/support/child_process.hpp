#pragma once

// Test bodies run in a child process of their own (POSIX): as another user, with a file size
// limit that stands for a full disk, or to be killed at a moment of the test's choosing.

#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>

namespace quenwick::test {

// A child process that runs a body and sends back the text it produced.
struct Child {
    pid_t pid = -1;
    int output = -1;
};

// Starts body in a child process (as the user "nobody" when asked and we are root); the child
// never returns into the test. Children are started from the test's only thread: a thread
// running at the fork could hold a lock that the child would wait for forever.
Child start_child(const std::function<std::string()>& body, bool unprivileged = false,
                  rlim_t file_size_limit = RLIM_INFINITY);

// The child's text, once it has ended; it must have ended normally.
std::string wait_for(const Child& child);

// start_child and wait_for in one.
std::string in_child(const std::function<std::string()>& body, bool unprivileged = false,
                     rlim_t file_size_limit = RLIM_INFINITY);

// Gives a folder and everything in it to the user "nobody", whom an unprivileged child runs as.
void open_to_everyone(const std::filesystem::path& folder);

}  // namespace quenwick::test
