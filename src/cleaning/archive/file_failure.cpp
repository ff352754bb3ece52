#include "cleaning/archive/file_failure.hpp"

#include <cerrno>

#include "platform/system_error.hpp"
#include "platform/utf8_path.hpp"

namespace quenwick {

std::string quoted(const std::filesystem::path& path) {
    // Built by appending: g++ 12 at -O3 warns wrongly (-Wrestrict) about "'" + std::string&&.
    std::string text = "'";
    text += path_to_utf8(path);
    text += '\'';
    return text;
}

void fail(std::string_view what, const std::error_code& code) {
    fail(what, error_description(code));
}

void fail(std::string_view what, std::string_view reason) {
    std::string message(what);
    message += ": ";
    message += reason;
    throw FileFailure(message);
}

std::error_code errno_error() {
    // Streams do not always set errno; "Success" would be no description at all.
    if (errno == 0) return make_error_code(std::errc::io_error);
    return {errno, std::generic_category()};
}

}  // namespace quenwick
