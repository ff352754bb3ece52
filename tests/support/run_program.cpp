/*
 * Runs a program with empty standard input and collects its exit code, standard output and
 * standard error. On Windows the arguments are quoted into one command line, and output goes to
 * files that are read once the process ends. On POSIX the program is spawned with both streams on
 * pipes, which are drained with poll until both close; the child is then reaped. A program that
 * cannot be started leaves the result at its defaults.
 */
#include "support/run_program.hpp"

#ifdef _WIN32
#include <windows.h>

#include <filesystem>

#include "support/test_support.hpp"
#else
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace quenwick::test {

#ifdef _WIN32

namespace {

// Two passes: the first call only measures the UTF-16 length, and the second fills a string of
// that length. Empty text returns before any conversion call.
std::wstring wide(const std::string& text) {
    if (text.empty()) return {};
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                        size);
    return result;
}

// One argument as CommandLineToArgvW and the C runtime read it back: quoted when it is empty or
// holds white space or a quote; backslashes doubled only where a quote follows them.
void append_argument(std::wstring& line, const std::wstring& argument) {
    line += L' ';
    // An argument with no blanks or quotes goes in as it is, so C:\dir\a.miz stays unchanged.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    // Backslashes are counted and held back until the next character shows what they need. Before
    // a quote each one doubles and one more escapes the quote, so a\"b becomes "a\\\"b". Before
    // any other character they stay as they are.
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// The TRUE in the security attributes makes the handle inheritable, so CreateProcessW with
// inheritance on hands it to the child.
HANDLE inheritable(const std::filesystem::path& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

ProgramResult run_program(const std::string& program, const std::vector<std::string>& arguments) {
    ProgramResult result;
    // The program's own name is read without escapes: quotes around it are enough.
    std::wstring line = L"\"" + wide(program) + L"\"";
    for (const std::string& argument : arguments) append_argument(line, wide(argument));

    // The streams go to files rather than pipes: nothing to drain while the program runs.
    const TempDir streams;
    // The null device as input gives a reading program end of file at once.
    const HANDLE in = inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
    const HANDLE out = inheritable(streams / "stdout", GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE err = inheritable(streams / "stderr", GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    // CreateProcessW is tried only when all three handles opened. It gets line.data() because it
    // may write into the command-line buffer.
    const bool started = in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE &&
                         err != INVALID_HANDLE_VALUE &&
                         CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    if (started) {
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD exit_code = 0;
        if (GetExitCodeProcess(process.hProcess, &exit_code)) {
            result.exit_code = static_cast<int>(exit_code);
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    for (const HANDLE handle : {in, out, err}) {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
    // Only a started program has output to read; otherwise out and err stay empty.
    if (started) {
        result.out = read_file(streams / "stdout");
        result.err = read_file(streams / "stderr");
    }
    return result;
}

#else

ProgramResult run_program(const std::string& program, const std::vector<std::string>& arguments) {
    ProgramResult result;
    int out_pipe[2];
    int err_pipe[2];
    // O_CLOEXEC keeps the original pipe ends out of the child. Only the dup2 copies on descriptors
    // 1 and 2 stay open there, since dup2 does not carry the flag.
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) return result;
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
        ::close(out_pipe[0]);
        ::close(out_pipe[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
    // argv points into program and arguments, which outlive the spawn. posix_spawnp takes
    // non-const char pointers, hence the casts.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp looks on the PATH only for a name without a slash.
    const int spawned =
        ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    // Right after the spawn the parent closes its write ends. Otherwise reads would never see end
    // of file while the parent itself still held a writer.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);

    // Both streams are read as they come, so that a full one never stalls the program.
    if (spawned == 0) {
        pollfd streams[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
        std::string* texts[2] = {&result.out, &result.err};
        int open_streams = 2;
        char buffer[4096];
        // A finished stream gets fd -1, which poll skips. The loop ends once both have reached end
        // of file or a read error.
        while (open_streams > 0) {
            if (::poll(streams, 2, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            for (int k = 0; k < 2; ++k) {
                // At the end revents may hold only POLLHUP; the read then returns 0 and retires
                // the stream.
                if (streams[k].fd < 0 || streams[k].revents == 0) continue;
                const ssize_t n = ::read(streams[k].fd, buffer, sizeof buffer);
                if (n > 0) {
                    texts[k]->append(buffer, static_cast<std::size_t>(n));
                } else if (n == 0 || errno != EINTR) {
                    streams[k].fd = -1;
                    --open_streams;
                }
            }
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // A child ended by a signal reports exit code -1.
        result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    // If the spawn failed, exit_code keeps its default and both texts stay empty.
    return result;
}

#endif

}  // namespace quenwick::test
