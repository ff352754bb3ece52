#include "cleaning/archive/mission_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>

#include "cleaning/archive/file_failure.hpp"
#include "cleaning/text/text_compaction.hpp"
#include "platform/memory_pages.hpp"
#include "zip/utf8_validity.hpp"

namespace quenwick {

namespace fs = std::filesystem;

namespace {

// Room beyond the text for an edit that makes it grow (the Radical edit of tables shorter than
// the emptied body), so that the edit stays within pages already mapped in.
constexpr std::size_t growth_room = 64 * 1024;

}  // namespace

std::string with_lf_line_ends(std::string text) {
    // Most missions already use LF: they come back as they are, without a copy. Otherwise the
    // text is compacted in place, a line at a time.
    std::size_t read = text.find('\r');
    if (read == std::string::npos) return text;
    std::size_t write = read;
    while (read < text.size()) {
        // text[read] is a CR: it becomes an LF, and an LF right after it goes.
        text[write++] = '\n';
        read += read + 1 < text.size() && text[read + 1] == '\n' ? 2 : 1;
        const std::size_t next = std::min(text.find('\r', read), text.size());
        move_down(text, read, next, write);
        read = next;
    }
    text.resize(write);
    return text;
}

std::string read_mission_file(const fs::path& file, std::string_view description) {
    const std::string name = description.empty() ? quoted(file) : std::string(description);
    std::string bytes;
    {
        errno = 0;
        std::ifstream in(file, std::ios::binary);
        if (!in) fail("cannot open " + name, errno_error());
        // One read into a buffer sized from the file: the text runs to tens of megabytes.
        std::error_code size_error;
        const std::uintmax_t size = fs::file_size(file, size_error);
        if (size_error) fail("cannot read " + name, size_error);
        reserve_prefaulted(bytes, static_cast<std::size_t>(size) + growth_room);
        bytes.resize(static_cast<std::size_t>(size));
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (in.bad() || static_cast<std::size_t>(in.gcount()) != bytes.size() ||
            in.peek() != std::char_traits<char>::eof()) {
            fail("cannot read " + name,
                 in.bad() ? errno_error() : make_error_code(std::errc::io_error));
        }
    }
    return mission_text_from_bytes(std::move(bytes), name);
}

std::string mission_text_from_bytes(std::string bytes, std::string_view description) {
    if (const auto offset = zip::invalid_utf8_offset(bytes)) {
        fail("cannot read " + std::string(description),
             "not valid UTF-8 at byte " + std::to_string(*offset));
    }
    return with_lf_line_ends(std::move(bytes));
}

void write_mission_file(const fs::path& file, std::string_view text, std::string_view line_end) {
    errno = 0;
    // A file already there is written over from its start and then cut to the new length,
    // rather than emptied first: some file systems send a file emptied and written again to disk
    // as soon as it is closed, and this one is only a working copy.
    std::error_code code;
    const bool existing = fs::is_regular_file(file, code);
    std::ofstream out(file, existing ? std::ios::binary | std::ios::in | std::ios::out
                                     : std::ios::binary | std::ios::trunc);
    if (!out) fail("cannot open " + quoted(file) + " for writing", errno_error());
    std::uint64_t written = 0;
    if (line_end == "\n") {
        // The text is written as it stands, without a copy.
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        written = text.size();
    } else {
        // Each line and its line end go into a block of about a megabyte, written when full.
        constexpr std::size_t block = std::size_t{1} << 20;
        std::string converted;
        converted.reserve(block + line_end.size());
        for (std::size_t at = 0; at < text.size() && out;) {
            const std::size_t lf = std::min(text.find('\n', at), text.size());
            converted.append(text.substr(at, lf - at));
            if (lf < text.size()) converted.append(line_end);
            at = lf + 1;
            if (converted.size() >= block || at >= text.size()) {
                out.write(converted.data(), static_cast<std::streamsize>(converted.size()));
                written += converted.size();
                converted.clear();
            }
        }
    }
    out.close();
    if (!out) fail("cannot write " + quoted(file), errno_error());
    if (existing) {
        fs::resize_file(file, written, code);
        if (code) fail("cannot write " + quoted(file), code);
    }
}

}  // namespace quenwick
