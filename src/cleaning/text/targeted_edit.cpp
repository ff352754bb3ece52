#include "cleaning/text/targeted_edit.hpp"

#include <algorithm>
#include <utility>

#include "cleaning/text/background_task.hpp"
#include "cleaning/text/literal_search.hpp"
#include "cleaning/text/lua_lexer.hpp"
#include "cleaning/text/text_compaction.hpp"
#include "cleaning/text/white_space.hpp"

namespace quenwick {

namespace {

// The end of the entry whose key ends just before text[i], or npos when no entry goes on there:
// white space, "=", white space, a double-quoted string closed on its line (escapes honoured), an
// optional comma and the white space after.
std::size_t entry_end(std::string_view text, std::size_t i) {
    i = skip_white_space(text, i);
    if (i >= text.size() || text[i] != '=') return std::string_view::npos;
    i = skip_white_space(text, i + 1);
    if (i >= text.size() || text[i] != '"') return std::string_view::npos;
    const ShortString value = read_short_string(text, i);
    if (!value.closed) return std::string_view::npos;
    i = value.end;
    if (i < text.size() && text[i] == ',') ++i;
    return skip_white_space(text, i);
}

std::string key_of(std::string_view name) {
    std::string key;
    key.reserve(name.size() + 4);
    key.append("[\"").append(name).append("\"]");
    return key;
}

// A name whose key reads as a closed string between brackets: its entries, once removed, leave
// the text around them read as before.
bool plain_name(std::string_view name) {
    return name.find_first_of("\"\\\r\n") == std::string_view::npos;
}

// Below this much text, the search is not worth a second thread.
constexpr std::size_t parallel_search_size = std::size_t{1} << 20;

using Occurrences = std::vector<std::pair<std::size_t, std::size_t>>;  // position, key

// Every occurrence of every key that starts in text[begin, end).
void add_occurrences(std::string_view text, const std::vector<std::string>& keys, std::size_t begin,
                     std::size_t end, Occurrences& found) {
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const std::string_view reach = text.substr(0, std::min(text.size(), end + keys[k].size()));
        const LiteralSearch search(reach, keys[k]);
        for (std::size_t at = search.from(begin); at != std::string_view::npos && at < end;
             at = search.from(at + 1)) {
            found.emplace_back(at, k);
        }
    }
}

// Every occurrence of every key, in order. A long text is searched in two halves at once.
Occurrences occurrences(std::string_view text, const std::vector<std::string>& keys) {
    Occurrences found;
    if (text.size() < parallel_search_size) {
        add_occurrences(text, keys, 0, text.size(), found);
    } else {
        const std::size_t half = text.size() / 2;
        Occurrences second;
        BackgroundTask other([&] { add_occurrences(text, keys, half, text.size(), second); });
        add_occurrences(text, keys, 0, half, found);
        other.wait();
        found.insert(found.end(), second.begin(), second.end());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The code positions of every key, in one reading of the text: each key's occurrences are taken
// in order, and the text between them is read as remove_mod_entries reads it.
std::vector<std::vector<std::size_t>> code_positions(std::string_view text,
                                                     const std::vector<std::string>& keys) {
    const Occurrences found = occurrences(text, keys);
    std::vector<std::vector<std::size_t>> positions(keys.size());
    std::size_t pos = 0;
    std::size_t last_code = std::string_view::npos;
    for (const auto& [at, k] : found) {
        if (at == last_code) {  // another key at the same code position
            positions[k].push_back(at);
            continue;
        }
        if (at < pos) continue;  // in a string or a comment
        pos = next_code_position(text, pos, at, false);
        if (pos != at) continue;
        positions[k].push_back(at);
        last_code = at;
        pos = next_after(text, pos);
    }
    return positions;
}

// Where each position ends up once the ranges are taken out; a position inside one is dropped.
void shift_past(std::vector<std::size_t>& positions,
                const std::vector<std::pair<std::size_t, std::size_t>>& removed) {
    std::size_t r = 0;
    std::size_t shift = 0;
    std::size_t kept = 0;
    for (const std::size_t q : positions) {
        while (r < removed.size() && removed[r].second <= q) {
            shift += removed[r].second - removed[r].first;
            ++r;
        }
        if (r < removed.size() && removed[r].first <= q) continue;
        positions[kept++] = q - shift;
    }
    positions.resize(kept);
}

}  // namespace

bool remove_mod_entries(std::string& text, std::string_view name) {
    const std::string key = key_of(name);

    // The text is compacted in place: what is kept moves down to `written`. Writes stay below the
    // start of the entry just found and reading never goes back before it, so every read sees
    // the text as it stood before this mod's entries were taken out. Only the text up to the
    // last occurrence of the key is read; the rest cannot hold an entry.
    const std::string_view view(text);
    const LiteralSearch keys(view, key);
    std::size_t written = 0;
    std::size_t copied = 0;
    bool removed = false;
    for (std::size_t pos = 0, found = keys.from(0); found != std::string_view::npos;) {
        pos = next_code_position(view, pos, found, false);
        if (pos == found) {
            const std::size_t end = entry_end(view, found + key.size());
            if (end == std::string_view::npos) {
                pos = next_after(view, pos);
            } else {
                move_down(text, copied, found, written);
                copied = pos = end;
                removed = true;
            }
        }
        if (found < pos) found = keys.from(pos);
    }
    if (!removed) return false;
    move_down(text, copied, text.size(), written);
    text.resize(written);
    return true;
}

std::vector<bool> remove_entries_of_mods(std::string& text,
                                         const std::vector<std::string_view>& names) {
    std::vector<bool> removed(names.size(), false);
    std::vector<std::string> keys;
    for (const std::string_view name : names) keys.push_back(key_of(name));
    const bool plain = std::all_of(names.begin(), names.end(), plain_name);
    std::vector<std::vector<std::size_t>> positions;
    if (plain) positions = code_positions(text, keys);

    // Each name's entries come out in turn, as remove_mod_entries takes them, at the code
    // positions found above. That reading holds while every entry taken out leaves the text
    // around it read as before: so long as the last character kept before it cannot open a
    // comment ("-") or a long bracket ("[") with the character after it. Past one that could,
    // the remaining names read the text again, each on its own.
    bool read_again = !plain;
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (read_again) {
            removed[k] = remove_mod_entries(text, names[k]);
            continue;
        }
        const std::string_view view(text);
        std::vector<std::pair<std::size_t, std::size_t>> taken;
        std::size_t written = 0;
        std::size_t copied = 0;
        for (const std::size_t found : positions[k]) {
            if (found < copied) continue;
            const std::size_t end = entry_end(view, found + keys[k].size());
            if (end == std::string_view::npos) continue;
            move_down(text, copied, found, written);
            if (written > 0 && (text[written - 1] == '-' || text[written - 1] == '[')) {
                read_again = true;
            }
            taken.emplace_back(found, end);
            copied = end;
        }
        if (taken.empty()) continue;
        removed[k] = true;
        move_down(text, copied, text.size(), written);
        text.resize(written);
        for (std::size_t later = k + 1; later < names.size() && !read_again; ++later) {
            shift_past(positions[later], taken);
        }
    }
    return removed;
}

}  // namespace quenwick
