#pragma once

// A plain, slow model of the two mission text edits, written straight from their rules: the text
// is read a character at a time as Lua reads it, and every head's table is read afresh from its
// brace, with nothing carried from one head to the next. The tests
// and the fuzzer hold the real edits to it.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cleaning/text/mission_text.hpp"

namespace quenwick::model {

// The length in bytes of the white-space character at text[i], found by decoding it, or 0.
inline std::size_t white_space_at(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) -> std::uint32_t {
        return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0x100;
    };
    const auto continuation = [&](std::size_t k) { return (byte(k) & 0xC0) == 0x80; };
    std::uint32_t code = 0;
    std::size_t length = 0;
    if (byte(0) < 0x80) {
        code = byte(0);
        length = 1;
    } else if (byte(0) >= 0xC2 && byte(0) <= 0xDF && continuation(1)) {
        code = ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
        length = 2;
    } else if (byte(0) >= 0xE0 && byte(0) <= 0xEF && continuation(1) && continuation(2)) {
        code = ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
        if (code < 0x800) return 0;
        length = 3;
    } else {
        return 0;
    }
    const bool white = (code >= 0x09 && code <= 0x0D) || (code >= 0x1C && code <= 0x20) ||
                       code == 0x85 || code == 0xA0 || code == 0x1680 ||
                       (code >= 0x2000 && code <= 0x200A) || code == 0x2028 || code == 0x2029 ||
                       code == 0x202F || code == 0x205F || code == 0x3000;
    return white ? length : 0;
}

inline std::size_t skip_white(std::string_view text, std::size_t i) {
    while (std::size_t n = white_space_at(text, i)) i += n;
    return i;
}

inline std::string_view trim(std::string_view text) {
    while (std::size_t n = white_space_at(text, 0)) text.remove_prefix(n);
    for (;;) {
        std::size_t cut = 0;
        for (std::size_t n = 1; n <= 3 && n <= text.size(); ++n) {
            if (white_space_at(text, text.size() - n) == n) cut = n;
        }
        if (cut == 0) return text;
        text.remove_suffix(cut);
    }
}

// Lua's reading, a character at a time. text_at gives -1 past the end, so no look-ahead needs a
// bound of its own.
inline int text_at(std::string_view text, std::size_t i) {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : -1;
}

// The level of the long-bracket opener at text[i] ("[", level times "=", "["), or -1.
inline long long_level(std::string_view text, std::size_t i) {
    if (text_at(text, i) != '[') return -1;
    long level = 0;
    while (text_at(text, i + 1 + static_cast<std::size_t>(level)) == '=') ++level;
    return text_at(text, i + 1 + static_cast<std::size_t>(level)) == '[' ? level : -1;
}

// Just after the first closer of that level at or after text[i], or the end of the text.
inline std::size_t long_close(std::string_view text, std::size_t i, long level) {
    for (; i < text.size(); ++i) {
        long n = 0;
        while (n < level && text_at(text, i + 1 + static_cast<std::size_t>(n)) == '=') ++n;
        if (text[i] == ']' && n == level &&
            text_at(text, i + 1 + static_cast<std::size_t>(level)) == ']') {
            return i + 2 + static_cast<std::size_t>(level);
        }
    }
    return text.size();
}

struct Quoted {
    std::size_t end;
    bool closed;
};

// The short string opened by the quote at text[i].
inline Quoted quoted(std::string_view text, std::size_t i) {
    const char quote = text[i];
    for (std::size_t k = i + 1; k < text.size(); ++k) {
        if (text[k] == '\\') {
            ++k;
        } else if (text[k] == '\n') {
            return {k, false};
        } else if (text[k] == quote) {
            return {k + 1, true};
        }
    }
    return {text.size(), false};
}

// The next code position after the code position i.
inline std::size_t step(std::string_view text, std::size_t i) {
    if (text[i] == '"' || text[i] == '\'') return quoted(text, i).end;
    if (text[i] == '[' && long_level(text, i) >= 0) {
        return long_close(text, i + 2 + static_cast<std::size_t>(long_level(text, i)),
                          long_level(text, i));
    }
    if (text[i] == '-' && text_at(text, i + 1) == '-') {
        if (long_level(text, i + 2) >= 0) {
            return long_close(text, i + 4 + static_cast<std::size_t>(long_level(text, i + 2)),
                              long_level(text, i + 2));
        }
        std::size_t k = i + 2;
        while (k < text.size() && text[k] != '\n') ++k;
        return k;
    }
    return i + 1;
}

// The closing brace of the table opened at text[open], read afresh from there, or npos.
inline std::size_t table_close(std::string_view text, std::size_t open) {
    int depth = 1;
    for (std::size_t i = open + 1; i < text.size(); i = step(text, i)) {
        if (text[i] == '{') ++depth;
        if (text[i] == '}' && --depth == 0) return i;
    }
    return std::string_view::npos;
}

struct RadicalModel {
    std::string text;
    bool left_open = false;                                   // some head's table never closed
    std::vector<std::pair<std::size_t, std::size_t>> tables;  // the braces of each table emptied
};

inline RadicalModel radical(std::string_view text) {
    constexpr std::string_view key = R"(["requiredModules"])";
    RadicalModel result;
    std::size_t copied = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t i = skip_white(text, at + key.size());
        if (text.substr(at, key.size()) != key || text_at(text, i) != '=' ||
            text_at(text, i = skip_white(text, i + 1)) != '{') {
            at = step(text, at);
            continue;
        }
        const std::size_t close = table_close(text, i);
        if (close == std::string_view::npos) {
            result.left_open = true;
            at = i + 1;
            continue;
        }
        const std::size_t end = text_at(text, close + 1) == ',' ? close + 2 : close + 1;
        result.tables.emplace_back(i, close);
        result.text += text.substr(copied, i + 1 - copied);
        result.text += "\n    ";
        result.text += text.substr(close, end - close);
        copied = at = end;
    }
    result.text += text.substr(copied);
    return result;
}

// One mod's entries removed; true when there was one to remove.
inline bool remove_entries(std::string& text, std::string_view name) {
    const std::string key = "[\"" + std::string(name) + "\"]";
    std::string kept;
    std::size_t copied = 0;
    bool removed = false;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t i = skip_white(text, at + key.size());
        if (text.compare(at, key.size(), key) != 0 || text_at(text, i) != '=' ||
            text_at(text, i = skip_white(text, i + 1)) != '"' || !quoted(text, i).closed) {
            at = step(text, at);
            continue;
        }
        i = quoted(text, i).end;
        if (text_at(text, i) == ',') ++i;
        const std::size_t end = skip_white(text, i);
        kept += text.substr(copied, at - copied);
        copied = at = end;
        removed = true;
    }
    kept += text.substr(copied);
    text = std::move(kept);
    return removed;
}

// The names of the entries in the tables the Radical edit empties, each once.
inline std::vector<std::string> required_names(std::string_view text) {
    std::vector<std::string> names;
    for (const auto& [open, close] : radical(text).tables) {
        for (std::size_t at = open + 1; at < close; at = step(text, at)) {
            if (text[at] != '[' || text_at(text, at + 1) != '"') continue;
            const Quoted key = quoted(text, at + 1);
            std::size_t i = skip_white(text, key.end + 1);
            if (!key.closed || text_at(text, key.end) != ']' || text_at(text, i) != '=' ||
                text_at(text, i = skip_white(text, i + 1)) != '"' || !quoted(text, i).closed) {
                continue;
            }
            const std::string name(text.substr(at + 2, key.end - at - 3));
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        }
    }
    return names;
}

inline CleanResult clean(std::string_view content, const TargetMods& mods) {
    if (!mods) return {radical(content).text, true, "All mods removed."};
    CleanResult result{std::string(content), false, ""};
    std::vector<std::string> lines;
    for (const std::string& given : *mods) {
        const std::string name(trim(given));
        if (name.empty()) continue;
        if (remove_entries(result.text, name)) {
            result.modified = true;
            lines.push_back("Mod '" + name + "': REMOVED");
        } else {
            lines.push_back("Mod '" + name + "': NOT FOUND");
        }
    }
    for (std::size_t k = 0; k < lines.size(); ++k) {
        result.status += (k == 0 ? "" : " | ") + lines[k];
    }
    if (!result.modified) result.status = "None of the specified mods were found.";
    return result;
}

}  // namespace quenwick::model
