#include "cleaning/targeted_edit.hpp"

#include "cleaning/literal_search.hpp"
#include "cleaning/lua_lexer.hpp"
#include "cleaning/text_compaction.hpp"
#include "cleaning/white_space.hpp"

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

}  // namespace

bool remove_mod_entries(std::string& text, std::string_view name) {
    std::string key;
    key.reserve(name.size() + 4);
    key.append("[\"").append(name).append("\"]");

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

}  // namespace quenwick
