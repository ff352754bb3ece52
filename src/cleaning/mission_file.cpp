#include "cleaning/mission_file.hpp"

#include <cerrno>
#include <fstream>
#include <iterator>

#include "cleaning/file_failure.hpp"
#include "cleaning/utf8_validity.hpp"

namespace quenwick {

namespace fs = std::filesystem;

std::string with_lf_line_ends(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string with_line_ends(std::string_view text, std::string_view line_end) {
    if (line_end == "\n") return std::string(text);
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') {
            out += line_end;
        } else {
            out += c;
        }
    }
    return out;
}

std::string read_mission_file(const fs::path& file, std::string_view description) {
    const std::string name = description.empty() ? quoted(file) : std::string(description);
    std::string bytes;
    {
        errno = 0;
        std::ifstream in(file, std::ios::binary);
        if (!in) fail("cannot open " + name, errno_error());
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) fail("cannot read " + name, errno_error());
    }
    if (const auto offset = invalid_utf8_offset(bytes)) {
        fail("cannot read " + name, "not valid UTF-8 at byte " + std::to_string(*offset));
    }
    return with_lf_line_ends(bytes);
}

void write_mission_file(const fs::path& file, std::string_view text, std::string_view line_end) {
    const std::string bytes = with_line_ends(text, line_end);
    errno = 0;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) fail("cannot open " + quoted(file) + " for writing", errno_error());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) fail("cannot write " + quoted(file), errno_error());
}

}  // namespace quenwick
