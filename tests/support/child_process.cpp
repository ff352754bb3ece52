#include "support/child_process.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace quenwick::test {

namespace fs = std::filesystem;

// Starts body in a child process (as the user "nobody" when asked and we are root); the child
// never returns into the test. Children are started from the test's only thread: a thread
// running at the fork could hold a lock that the child would wait for forever.
Child start_child(const std::function<std::string()>& body, bool unprivileged,
                  rlim_t file_size_limit) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) throw std::runtime_error("pipe");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_ends[0]);
        if (unprivileged && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(2);
        }
        if (file_size_limit != RLIM_INFINITY) {
            // A disk that fills up: writes beyond the limit fail with EFBIG.
            ::signal(SIGXFSZ, SIG_IGN);
            const struct rlimit limit = {file_size_limit, file_size_limit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
        }
        const std::string text = body();
        std::size_t sent = 0;
        while (sent < text.size()) {
            const ssize_t n = ::write(pipe_ends[1], text.data() + sent, text.size() - sent);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipe_ends[1]);
    return {pid, pipe_ends[0]};
}

// The child's text, once it has ended; it must have ended normally.
std::string wait_for(const Child& child) {
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(child.output, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(child.output);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    return text;
}

std::string in_child(const std::function<std::string()>& body, bool unprivileged,
                     rlim_t file_size_limit) {
    return wait_for(start_child(body, unprivileged, file_size_limit));
}

void open_to_everyone(const fs::path& folder) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        ::chown(entry.path().c_str(), 65534, 65534);
    }
    ::chown(folder.c_str(), 65534, 65534);
}

}  // namespace quenwick::test
