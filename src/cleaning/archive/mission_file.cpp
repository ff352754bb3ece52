#include "cleaning/archive/mission_file.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include "cleaning/archive/file_failure.hpp"
#include "cleaning/text/text_compaction.hpp"
#include "platform/memory_pages.hpp"
#include "platform/native_file.hpp"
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
    NativeFile in;
    try {
        in = NativeFile::open_to_read(file);
    } catch (const std::system_error& failure) {
        fail("cannot open " + name, failure.code());
    }
    std::string bytes;
    try {
        // One read into a buffer sized from the file: the text runs to tens of megabytes.
        const auto size = static_cast<std::size_t>(in.identity().size);
        bytes = mission_buffer(size);
        bytes.resize(size);
        std::size_t got = 0;
        while (got < size) {
            const std::size_t part = in.read_some(bytes.data() + got, size - got);
            if (part == 0) break;
            got += part;
        }
        // Shorter or longer than it was: written meanwhile.
        char beyond = 0;
        if (got != size || in.read_some(&beyond, 1) != 0) {
            fail("cannot read " + name, make_error_code(std::errc::io_error));
        }
    } catch (const std::system_error& failure) {
        fail("cannot read " + name, failure.code());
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

std::string mission_buffer(std::size_t size) { return mission_buffer(size, std::string()); }

std::string mission_buffer(std::size_t size, std::string kept) {
    reserve_prefaulted(kept, size + growth_room);
    return kept;
}

std::string with_line_end(std::string text, std::string_view line_end) {
    if (line_end == "\n") return text;
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    if (lines == 0) return text;
    // Widened in place from the back, a line at a time: each byte moves once.
    std::size_t end = text.size();  // of the lines not yet moved
    text.resize(text.size() + lines * (line_end.size() - 1));
    std::size_t write = text.size();
    while (true) {
        const std::size_t lf = end == 0 ? std::string::npos : text.rfind('\n', end - 1);
        const std::size_t begin = lf == std::string::npos ? 0 : lf + 1;
        write -= end - begin;
        std::memmove(text.data() + write, text.data() + begin, end - begin);
        if (lf == std::string::npos) break;
        write -= line_end.size();
        std::memcpy(text.data() + write, line_end.data(), line_end.size());
        end = lf;
    }
    return text;
}

}  // namespace quenwick
