#include "cleaning/archive/file_failure.hpp"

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

}  // namespace quenwick
