/*
 * Reads and writes the cleaned mission text. read_mission_file loads the whole file in one read,
 * rejects bytes that are not valid UTF-8 and turns CR and CRLF line ends into LF.
 * write_mission_file turns LF back into the chosen line end before writing.
 */
#include "cleaning/mission_file.hpp"

#include <cerrno>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>

#include "cleaning/file_failure.hpp"
#include "zip/memory_pages.hpp"
#include "zip/utf8_validity.hpp"

namespace quenwick {

namespace fs = std::filesystem;

std::string with_lf_line_ends(std::string text) {
    // Most missions already use LF: they come back as they are, without a copy.
    std::size_t read = text.find('\r');
    if (read == std::string::npos) return text;
    // Writes never overtake reads, because each character read yields at most one written, so the
    // text is rewritten in place: "a\r\nb\rc" becomes "a\nb\nc" and shrinks from 6 to 5 bytes.
    std::size_t write = read;
    for (; read < text.size(); ++read) {
        if (text[read] == '\r') {
            text[write++] = '\n';
            if (read + 1 < text.size() && text[read + 1] == '\n') ++read;
        } else {
            text[write++] = text[read];
        }
    }
    text.resize(write);
    return text;
}

std::string with_line_ends(std::string_view text, std::string_view line_end) {
    if (line_end == "\n") return std::string(text);
    std::string out;
    // One extra byte in sixteen covers a two-byte line end when lines average at least 16 bytes;
    // beyond that the string grows as usual.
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
        // errno is cleared so that errno_error reports this open and not an earlier call.
        errno = 0;
        std::ifstream in(file, std::ios::binary);
        if (!in) fail("cannot open " + name, errno_error());
        // One read into a buffer sized from the file: the text runs to tens of megabytes.
        std::error_code size_error;
        const std::uintmax_t size = fs::file_size(file, size_error);
        if (size_error) fail("cannot read " + name, size_error);
        zip::reserve_prefaulted(bytes, static_cast<std::size_t>(size));
        bytes.resize(static_cast<std::size_t>(size));
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // A short count means the file shrank after file_size, and a byte left to peek means it
        // grew; both are reported as an I/O error.
        if (in.bad() || static_cast<std::size_t>(in.gcount()) != bytes.size() ||
            in.peek() != std::char_traits<char>::eof()) {
            fail("cannot read " + name,
                 in.bad() ? errno_error() : make_error_code(std::errc::io_error));
        }
    }
    if (const auto offset = zip::invalid_utf8_offset(bytes)) {
        fail("cannot read " + name, "not valid UTF-8 at byte " + std::to_string(*offset));
    }
    return with_lf_line_ends(std::move(bytes));
}

void write_mission_file(const fs::path& file, std::string_view text, std::string_view line_end) {
    // With LF as the line end the text is written as it stands, without a copy.
    std::string converted;
    if (line_end != "\n") converted = with_line_ends(text, line_end);
    const std::string_view bytes = line_end != "\n" ? std::string_view(converted) : text;
    errno = 0;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) fail("cannot open " + quoted(file) + " for writing", errno_error());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // close() flushes the buffer and sets failbit if that fails, so the check after it covers the
    // write as well.
    out.close();
    if (!out) fail("cannot write " + quoted(file), errno_error());
}

}  // namespace quenwick
