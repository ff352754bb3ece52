/*
 * Gives tests a private scratch folder that is deleted with everything in it when its TempDir goes
 * out of scope, whole-file byte reads and writes, and a way to run a shell command and collect its
 * merged output and exit status. have_tool decides whether a peer program can be found. On Windows
 * it searches PATH and PATHEXT by hand. Elsewhere it asks the shell through run_command, with the
 * name passed through shell_quote so a name with spaces or quotes reaches the shell as one word.
 */
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace quenwick::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::random_device rd;
    std::mt19937_64 gen(rd());
    // A random 64-bit suffix makes a clash with an existing folder unlikely. create_directory
    // returns false for a name already taken, so up to 100 names are tried before the constructor
    // throws.
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = fs::temp_directory_path() / ("quenwick-test-" + std::to_string(gen()));
        std::error_code ec;
        // Creating the folder is itself the existence check, so a folder made by another process
        // between tries is passed over rather than shared.
        if (fs::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary test folder");
}

TempDir::~TempDir() {
    // Errors are collected in ec and never thrown, since a destructor that throws during unwinding
    // ends the program; a folder that still cannot be removed is left behind.
    std::error_code ec;
    // Tests may leave read-only folders behind; give the owner its rights back first.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        // Adding owner_all keeps every other permission bit; the loop stops at the first iteration
        // error.
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    // The root is reset too, because the iterator visits only what is inside it.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::string read_file(const fs::path& path) {
    // Opening at the end (ate) makes tellg return the file size, which sizes the buffer before
    // anything is read.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    // One read of the whole file: fixtures run to many megabytes under the sanitizers.
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    // Back to the start before reading; a zero-byte file reads nothing and yields an empty string.
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A short read, such as a file that shrank after its size was taken, sets failbit and is
    // reported rather than returned with a zero-filled tail.
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return bytes;
}

void write_file(const fs::path& path, std::string_view bytes) {
    // trunc discards any earlier contents; a failure to open also shows up as a failed stream at
    // the check below.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

CommandResult run_command(const std::string& command_line) {
    CommandResult result;
    // Standard error is sent into the same pipe, so output holds both streams interleaved as the
    // command wrote them.
    const std::string full = command_line + " 2>&1";
#ifdef _WIN32
    FILE* pipe = _popen(full.c_str(), "r");
#else
    FILE* pipe = popen(full.c_str(), "r");
#endif
    // When no pipe can be opened, exit_code stays -1 and output stays empty.
    if (pipe == nullptr) return result;
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        result.output.append(buffer.data(), n);
    }
#ifdef _WIN32
    result.exit_code = _pclose(pipe);
#else
    const int status = pclose(pipe);
    // A command ended by a signal reports -1; otherwise its exit status is used, so exit 3 gives
    // 3.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    return result;
}

bool have_tool(std::string_view name) {
#ifdef _WIN32
    // The PATH is searched here rather than with "where", which Wine answers with success for
    // any name.
    const wchar_t* path_var = _wgetenv(L"PATH");
    const wchar_t* ext_var = _wgetenv(L"PATHEXT");
    const std::wstring path_list = path_var != nullptr ? path_var : L"";
    // Without PATHEXT, the usual Windows executable extensions are tried.
    const std::wstring ext_list = ext_var != nullptr ? ext_var : L".COM;.EXE;.BAT;.CMD";
    const auto split = [](const std::wstring& list) {
        std::vector<std::wstring> parts;
        std::size_t start = 0;
        // The <= lets a final piece with no trailing semicolon be read; empty pieces are dropped,
        // so "a;;b" yields a and b.
        while (start <= list.size()) {
            const std::size_t end = (std::min)(list.find(L';', start), list.size());
            if (end > start) parts.push_back(list.substr(start, end - start));
            start = end + 1;
        }
        return parts;
    };
    // Built from UTF-8 code units so that a non-ASCII tool name converts correctly to the wide
    // path.
    const fs::path tool = fs::path(std::u8string(name.begin(), name.end()));
    for (const std::wstring& dir : split(path_list)) {
        std::error_code ec;
        // A name that carries its own extension, such as tool.exe, is also tried as it stands.
        if (tool.has_extension() && fs::is_regular_file(fs::path(dir) / tool, ec)) return true;
        for (const std::wstring& ext : split(ext_list)) {
            fs::path candidate = fs::path(dir) / tool;
            // += extends the file name instead of adding a path level, so tool becomes tool.EXE.
            candidate += ext;
            if (fs::is_regular_file(candidate, ec)) return true;
        }
    }
    return false;
#else
    // command -v succeeds only for a name the shell can run; its output is discarded, so only the
    // status counts.
    if (run_command("command -v " + shell_quote(name) + " >/dev/null").exit_code == 0) return true;
    // In CI every peer tool is installed: one that is missing is a lost install step, which
    // fails the test rather than skipping it unnoticed. (Under Wine the tools are not Windows
    // programs, and there the tests skip.)
    const char* ci = std::getenv("CI");
    // Only the exact value true triggers the failure; CI=1 or TRUE does not.
    if (ci != nullptr && std::string_view(ci) == "true") {
        // ADD_FAILURE marks the current test failed without stopping it, and false is still
        // returned.
        ADD_FAILURE() << name << " is not installed, and CI=true asks for every peer tool";
    }
    return false;
#endif
}

// Inside single quotes a POSIX shell takes every character literally. A single quote is written as
// '\'' (close, escaped quote, reopen), so it's becomes 'it'\''s'.
std::string shell_quote(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

}  // namespace quenwick::test
