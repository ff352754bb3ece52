#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quenwick::cli {

// A JSON string (RFC 8259): the text in double quotes, with '"', '\', every control character
// and every lone surrogate escaped (\uXXXX), the rest as UTF-8. Nothing is lost: bytes that are
// no UTF-8 (a Linux file name may hold any) are the units utf16_keeping_bytes gives them, U+DC80
// to U+DCFF, written "\udc80" to "\udcff"; a Windows name's lone surrogate is written as itself.
// Python reads such a string back as os.fsdecode would have made it.
std::string json_string(std::u16string_view units);
std::string json_string(std::string_view text);

// Builds one JSON document, indented by two spaces per level, one member or element a line.
// The calls must form a document (a key before each member's value, ends matching begins);
// the writer does not check them.
class JsonWriter {
public:
    JsonWriter& begin_object();
    JsonWriter& end_object();
    JsonWriter& begin_array();
    JsonWriter& end_array();
    JsonWriter& key(std::string_view name);
    JsonWriter& value(std::string_view text);
    JsonWriter& value(const char* text) { return value(std::string_view(text)); }
    JsonWriter& value(const std::string& text) { return value(std::string_view(text)); }
    // A path with every unit it holds, so that a script can open it (see json_string).
    JsonWriter& value(const std::filesystem::path& path);
    JsonWriter& value(std::uint64_t number);
    JsonWriter& value(bool truth);

    // The document, ending in a line feed.
    std::string finish() const { return text_ + "\n"; }

private:
    void before_value();
    void open(char bracket);
    void close(char bracket);

    std::string text_;
    std::vector<bool> has_items_;  // per open object or array
    bool after_key_ = false;
};

}  // namespace quenwick::cli
