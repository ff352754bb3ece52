#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quenwick {

// The failure of an archive that has no `mission` to read.
inline constexpr std::string_view missing_mission_text = "'mission' file not found in archive.";

// The mission text of a file: its bytes checked as UTF-8, CR LF and lone CR turned into LF, a
// byte-order mark kept as the first character. Throws FileFailure when the file cannot be read
// or is not valid UTF-8, naming the file as described (e.g. "'mission' of 'x.miz'") or, when the
// description is empty, by its path.
std::string read_mission_file(const std::filesystem::path& file, std::string_view description = {});

// The same for bytes already in memory (e.g. an entry inflated from an archive), named in messages
// by `description`. Throws FileFailure when they are not valid UTF-8.
std::string mission_text_from_bytes(std::string bytes, std::string_view description);

// An empty string with room for a mission of size bytes and for an edit that makes it grow, its
// pages mapped in.
std::string mission_buffer(std::size_t size);
// The same room in kept's memory, or fresh room where kept's is short; kept's bytes are to be
// written over.
std::string mission_buffer(std::size_t size, std::string kept);

// The text's bytes as the mission is archived: UTF-8 (no byte-order mark added), each LF as
// line_end.
std::string with_line_end(std::string text, std::string_view line_end);

// CR LF and lone CR turned into LF.
std::string with_lf_line_ends(std::string text);

}  // namespace quenwick
