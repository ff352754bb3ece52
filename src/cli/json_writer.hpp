#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quenwick::cli {

// A JSON string (RFC 8259): the text in double quotes, with '"', '\' and every control
// character escaped, and each byte that does not begin a valid UTF-8 sequence replaced by
// U+FFFD, so that the document is valid whatever the text holds.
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
