#include "cleaning/targeted_edit.hpp"

#include <algorithm>
#include <functional>

#include "cleaning/text_compaction.hpp"
#include "cleaning/white_space.hpp"

namespace quenwick {

namespace {

// The end of the entry whose key ends just before text[i], or npos when no entry goes on there.
std::size_t entry_end(std::string_view text, std::size_t i) {
    i = skip_white_space(text, i);
    if (i >= text.size() || text[i] != '=') return std::string_view::npos;
    i = skip_white_space(text, i + 1);
    if (i >= text.size() || text[i] != '"') return std::string_view::npos;
    i = text.find_first_of("\"\n", i + 1);
    if (i == std::string_view::npos || text[i] != '"') return std::string_view::npos;
    ++i;
    if (i < text.size() && text[i] == ',') ++i;
    return skip_white_space(text, i);
}

// Tells whether a position stands in a line comment: scanning its line from the start, a "--"
// appears outside a double-quoted string. Asked about ascending positions, it reads each byte at
// most once, so a long line with many entries costs no more than the line.
class LineComments {
public:
    explicit LineComments(std::string_view text) : text_(text) {}

    bool contains(std::size_t at) {
        const std::size_t line_feed = text_.substr(read_, at - read_).rfind('\n');
        if (line_feed != std::string_view::npos) {
            read_ += line_feed + 1;
            in_string_ = escaped_ = in_comment_ = false;
        }
        for (; read_ < at && !in_comment_; ++read_) {
            const char c = text_[read_];
            if (in_string_) {
                if (escaped_) {
                    escaped_ = false;
                } else if (c == '\\') {
                    escaped_ = true;
                } else if (c == '"') {
                    in_string_ = false;
                }
            } else if (c == '"') {
                in_string_ = true;
            } else if (c == '-' && text_[read_ + 1] == '-') {  // text_[at] is there to read
                in_comment_ = true;
            }
        }
        read_ = std::max(read_, at);
        return in_comment_;
    }

private:
    std::string_view text_;
    std::size_t read_ = 0;
    bool in_string_ = false;
    bool escaped_ = false;
    bool in_comment_ = false;
};

}  // namespace

bool remove_mod_entries(std::string& text, std::string_view name) {
    std::string key;
    key.reserve(name.size() + 4);
    key.append("[\"").append(name).append("\"]");
    const std::boyer_moore_horspool_searcher searcher(key.begin(), key.end());

    // The text is compacted in place: what is kept moves down to `written`. Writes stay below the
    // start of the entry just found and reading never goes back before it, so every read sees
    // the text as it stood before this mod's entries were taken out.
    const std::string_view view(text);
    LineComments comments(view);
    std::size_t written = 0;
    std::size_t copied = 0;
    bool removed = false;
    for (std::size_t from = 0;;) {
        const auto found =
            std::search(view.begin() + static_cast<std::ptrdiff_t>(from), view.end(), searcher);
        if (found == view.end()) break;
        const auto start = static_cast<std::size_t>(found - view.begin());
        const std::size_t end = entry_end(view, start + key.size());
        if (end == std::string_view::npos) {
            from = start + 1;
            continue;
        }
        from = end;
        if (comments.contains(start)) continue;  // a commented-out entry is not an entry
        move_down(text, copied, start, written);
        copied = end;
        removed = true;
    }
    if (!removed) return false;
    move_down(text, copied, text.size(), written);
    text.resize(written);
    return true;
}

}  // namespace quenwick
