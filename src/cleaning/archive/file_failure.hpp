#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace quenwick {

// A failure of one file-system step in the cleaning of an archive. The message is the whole
// description after "Error: ", e.g. "cannot copy '/x/x.miz' to '/x/x.miz.backup': Is a directory".
class FileFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A path as it appears in a description: UTF-8 in single quotes.
std::string quoted(const std::filesystem::path& path);

// "<what>: <error_description(code)>" (platform/system_error.hpp).
[[noreturn]] void fail(std::string_view what, const std::error_code& code);
[[noreturn]] void fail(std::string_view what, std::string_view reason);

}  // namespace quenwick
