/*
 * Models both edits with no state shared between calls: white_space_at decodes one UTF-8 character
 * and tests it against a fixed set of white-space code points, and skip_white and trim build on
 * it. radical finds each head by plain search and keeps only its table's braces, found by
 * table_close; remove_entries drops one name's string entries outside line comments; clean picks
 * between them by whether a name list was given.
 */
#pragma once

// A plain, slow model of the two mission text edits, written straight from their rules: every
// head and every entry is looked at afresh, with nothing carried from one to the next. The tests
// and the fuzzer hold the real edits to it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cleaning/mission_text.hpp"

namespace quenwick::model {

// The length in bytes of the white-space character at text[i], found by decoding it, or 0.
inline std::size_t white_space_at(std::string_view text, std::size_t i) {
    // Past the end, byte gives 0x100: not below 0x80, in no lead range, and 0x100 & 0xC0 is 0, so
    // a sequence cut short at the end is no white space.
    const auto byte = [&](std::size_t k) -> std::uint32_t {
        return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0x100;
    };
    const auto continuation = [&](std::size_t k) { return (byte(k) & 0xC0) == 0x80; };
    std::uint32_t code = 0;
    std::size_t length = 0;
    // Only one- to three-byte sequences are decoded; a four-byte lead, a stray continuation byte
    // or a lead missing its continuations falls through to return 0.
    if (byte(0) < 0x80) {
        code = byte(0);
        length = 1;
    } else if (byte(0) >= 0xC2 && byte(0) <= 0xDF && continuation(1)) {
        code = ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
        length = 2;
    } else if (byte(0) >= 0xE0 && byte(0) <= 0xEF && continuation(1) && continuation(2)) {
        code = ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
        // A three-byte form of a code point below 0x800 is overlong and counts as no white space.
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
        // Keeps the longest of the last 1 to 3 bytes that decodes as one whole white-space
        // character. Example: "A \t" loses the tab, then the space, then stops at A.
        for (std::size_t n = 1; n <= 3 && n <= text.size(); ++n) {
            if (white_space_at(text, text.size() - n) == n) cut = n;
        }
        if (cut == 0) return text;
        text.remove_suffix(cut);
    }
}

// The closing brace of the table opened at text[open], or npos.
inline std::size_t table_close(std::string_view text, std::size_t open) {
    // Depth starts at 1, so the first unmatched '}' closes the table; double-quoted strings, with
    // escapes skipped two bytes at a time, and "--" line comments are stepped over whole, so their
    // braces don't count.
    int depth = 1;
    std::size_t i = open + 1;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            ++i;
            while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
            // A string or line comment running to the end leaves the table unclosed.
            if (i >= text.size()) return std::string_view::npos;
        } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
            while (i < text.size() && text[i] != '\n') ++i;
            if (i >= text.size()) return std::string_view::npos;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            return i;
        }
        ++i;
    }
    return std::string_view::npos;
}

struct RadicalModel {
    std::string text;
    bool left_open = false;  // some head's table never closed
};

// Example: a head with = { ["A"] = "A", }, becomes the head, = {, a line feed, four spaces and },:
// everything up to the brace is copied, the contents replaced, and the brace and one comma kept.
inline RadicalModel radical(std::string_view text) {
    constexpr std::string_view key = R"(["requiredModules"])";
    RadicalModel result;
    std::size_t copied = 0;
    for (std::size_t from = 0;;) {
        const std::size_t start = text.find(key, from);
        if (start == std::string_view::npos) break;
        // Searching on from one byte past the head means heads inside a table left open are still
        // found.
        from = start + 1;
        std::size_t i = skip_white(text, start + key.size());
        if (i >= text.size() || text[i] != '=') continue;
        i = skip_white(text, i + 1);
        if (i >= text.size() || text[i] != '{') continue;
        const std::size_t close = table_close(text, i);
        if (close == std::string_view::npos) {
            result.left_open = true;
            continue;
        }
        std::size_t end = close + 1;
        if (end < text.size() && text[end] == ',') ++end;
        result.text += text.substr(copied, i + 1 - copied);
        result.text += "\n    ";
        result.text += text.substr(close, end - close);
        // Copying and searching both resume after the emptied table, so heads inside it are not
        // visited.
        copied = from = end;
    }
    result.text += text.substr(copied);
    return result;
}

// True when a "--" outside a double-quoted string stands between the line's start and text[at].
inline bool in_line_comment(std::string_view text, std::size_t at) {
    // The scan starts at the line's first byte: just after the nearest line feed before at, or at
    // 0.
    const std::size_t line_feed = at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
    std::size_t i = line_feed == std::string_view::npos ? 0 : line_feed + 1;
    while (i < at) {
        if (text[i] == '"') {
            ++i;
            while (i < at && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
            ++i;
        } else if (text[i] == '-' && text[i + 1] == '-') {
            return true;
        } else {
            ++i;
        }
    }
    return false;
}

// One mod's entries removed; true when there was one to remove.
inline bool remove_entries(std::string& text, std::string_view name) {
    // Only this exact bracketed, double-quoted key matches; single quotes or spacing inside the
    // brackets do not.
    const std::string key = "[\"" + std::string(name) + "\"]";
    std::string kept;
    std::size_t copied = 0;
    bool removed = false;
    for (std::size_t from = 0;;) {
        const std::size_t start = text.find(key, from);
        if (start == std::string::npos) break;
        from = start + 1;
        std::size_t i = skip_white(text, start + key.size());
        if (i >= text.size() || text[i] != '=') continue;
        i = skip_white(text, i + 1);
        if (i >= text.size() || text[i] != '"') continue;
        // The value ends at the first double quote after the opening one, and must close before a
        // line feed.
        std::size_t j = i + 1;
        while (j < text.size() && text[j] != '"' && text[j] != '\n') ++j;
        if (j >= text.size() || text[j] != '"') continue;
        ++j;
        if (j < text.size() && text[j] == ',') ++j;
        // Removed span: key, value, one comma and all white space after, line feeds included.
        // Example: \t["A"] = "A",\n\t["B"] loses ["A"] = "A",\n\t, leaving \t["B"].
        const std::size_t end = skip_white(text, j);
        from = end;
        // An entry behind "--" on its line is kept, though from has already moved past its span.
        if (in_line_comment(text, start)) continue;
        kept += text.substr(copied, start - copied);
        copied = end;
        removed = true;
    }
    kept += text.substr(copied);
    text = std::move(kept);
    return removed;
}

inline CleanResult clean(std::string_view content, const TargetMods& mods) {
    // The Radical edit always reports modified and a fixed status, even when the text held no
    // head.
    if (!mods) return {radical(content).text, true, "All mods removed."};
    CleanResult result{std::string(content), false, ""};
    std::vector<std::string> lines;
    for (const std::string& given : *mods) {
        const std::string name(trim(given));
        if (name.empty()) continue;
        // Each name works on the text left by those before it, so a name given twice is REMOVED,
        // then NOT FOUND.
        if (remove_entries(result.text, name)) {
            result.modified = true;
            lines.push_back("Mod '" + name + "': REMOVED");
        } else {
            lines.push_back("Mod '" + name + "': NOT FOUND");
        }
    }
    // Example: A, B and C with only B present give "Mod 'A': NOT FOUND | Mod 'B': REMOVED | Mod
    // 'C': NOT FOUND".
    for (std::size_t k = 0; k < lines.size(); ++k) {
        result.status += (k == 0 ? "" : " | ") + lines[k];
    }
    // With nothing removed, every per-name line gives way to one message, also when all names were
    // empty.
    if (!result.modified) result.status = "None of the specified mods were found.";
    return result;
}

}  // namespace quenwick::model
