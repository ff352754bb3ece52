#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quenwick::test {

// A fresh folder under the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);

struct CommandResult {
    int exit_code = -1;
    std::string output;  // standard output and standard error together
};

// Runs a shell command line and waits for it.
CommandResult run_command(const std::string& command_line);

// True when a program of that name is on the PATH. Outside Windows, with CI=true in the
// environment, a missing program also fails the test that asked.
bool have_tool(std::string_view name);

// The argument quoted for a POSIX shell.
std::string shell_quote(std::string_view text);

}  // namespace quenwick::test
