#include "cli/json_writer.hpp"

#include "platform/utf8_path.hpp"

namespace quenwick::cli {

std::string json_string(std::u16string_view units) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(units.size() + 2);
    out += '"';
    const auto escaped = [&](char32_t unit) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out += hex[(unit >> shift) & 0xF];
    };
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t point = units[i];
        // A high surrogate joins only a following low one; left unpaired, it stays lone and is
        // escaped below.
        if (point >= 0xD800 && point <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            // The ++i consumes the low unit: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600, which the four-byte branch writes as F0 9F 98 80.
            point = 0x10000 + ((point - 0xD800) << 10) + (units[++i] - 0xDC00);
        }
        switch (point) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (point < 0x20 || (point >= 0xD800 && point <= 0xDFFF)) {
                    // A control character, or a lone surrogate, which UTF-8 cannot carry.
                    escaped(point);
                } else if (point < 0x80) {
                    out += static_cast<char>(point);
                } else if (point < 0x800) {
                    out += static_cast<char>(0xC0 | point >> 6);
                    out += static_cast<char>(0x80 | (point & 0x3F));
                } else if (point < 0x10000) {
                    out += static_cast<char>(0xE0 | point >> 12);
                    out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
                    out += static_cast<char>(0x80 | (point & 0x3F));
                } else {
                    out += static_cast<char>(0xF0 | point >> 18);
                    out += static_cast<char>(0x80 | (point >> 12 & 0x3F));
                    out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
                    out += static_cast<char>(0x80 | (point & 0x3F));
                }
        }
    }
    out += '"';
    return out;
}

std::string json_string(std::string_view text) { return json_string(utf16_keeping_bytes(text)); }

void JsonWriter::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (has_items_.empty()) return;
    // A comma goes only after an earlier item, then a new line indented two spaces per open level.
    if (has_items_.back()) text_ += ',';
    has_items_.back() = true;
    text_ += '\n';
    text_.append(2 * has_items_.size(), ' ');
}

void JsonWriter::open(char bracket) {
    before_value();
    text_ += bracket;
    has_items_.push_back(false);
}

void JsonWriter::close(char bracket) {
    // An empty object or array closes as {} or []; otherwise the bracket gets its own line at the
    // outer level's indent.
    const bool had_items = has_items_.back();
    has_items_.pop_back();
    if (had_items) {
        text_ += '\n';
        text_.append(2 * has_items_.size(), ' ');
    }
    text_ += bracket;
}

JsonWriter& JsonWriter::begin_object() {
    open('{');
    return *this;
}

JsonWriter& JsonWriter::end_object() {
    close('}');
    return *this;
}

JsonWriter& JsonWriter::begin_array() {
    open('[');
    return *this;
}

JsonWriter& JsonWriter::end_array() {
    close(']');
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    before_value();
    text_ += json_string(name);
    text_ += ": ";
    // The value that follows, or the bracket it opens, stays on this line.
    after_key_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
    before_value();
    text_ += json_string(text);
    return *this;
}

JsonWriter& JsonWriter::value(const std::filesystem::path& path) {
    before_value();
    text_ += json_string(path_to_utf16(path));
    return *this;
}

JsonWriter& JsonWriter::value(std::uint64_t number) {
    before_value();
    text_ += std::to_string(number);
    return *this;
}

JsonWriter& JsonWriter::value(bool truth) {
    before_value();
    text_ += truth ? "true" : "false";
    return *this;
}

}  // namespace quenwick::cli
