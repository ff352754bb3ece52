#include "cleaning/text/radical_edit.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "cleaning/text/literal_search.hpp"
#include "cleaning/text/lua_lexer.hpp"
#include "cleaning/text/text_compaction.hpp"
#include "cleaning/text/white_space.hpp"

namespace quenwick {

namespace {

constexpr std::string_view head_key = R"(["requiredModules"])";
constexpr std::string_view emptied_body = "\n    ";

// The "{" of the head whose key starts at text[start], or npos when no head does.
std::size_t head_brace(std::string_view text, std::size_t start) {
    std::size_t i = skip_white_space(text, start + head_key.size());
    if (i >= text.size() || text[i] != '=') return std::string_view::npos;
    i = skip_white_space(text, i + 1);
    return i < text.size() && text[i] == '{' ? i : std::string_view::npos;
}

}  // namespace

// The tables to empty, in order, found in one reading of the text. Every head at a code position
// opens a table; braces in code count while any is open. A table that closes takes the place of
// the tables inside it; a table still open at the end is left as it stands, and the tables inside
// it that close are still emptied. Reading the body of a table is the same
// reading as the one that goes on after its brace when it never closes, so one pass serves both.
// Between tables, only the text up to the next occurrence of the key needs reading.
std::vector<EmptiedTable> tables_to_empty(std::string_view text) {
    struct Open {
        std::size_t start;
        std::size_t brace;
        std::size_t depth;  // the depth before its brace
    };
    const LiteralSearch keys(text, head_key);
    std::vector<Open> open;
    std::vector<EmptiedTable> blocks;
    std::size_t depth = 0;
    std::size_t key = keys.from(0);
    for (std::size_t pos = 0;
         pos < text.size() && (key != std::string_view::npos || !open.empty());) {
        const std::size_t until = key == std::string_view::npos ? text.size() : key;
        pos = next_code_position(text, pos, until, !open.empty());
        if (pos >= text.size()) break;
        if (pos < until) {  // a brace in code
            if (text[pos] == '{') {
                ++depth;
                ++pos;
                continue;
            }
            if (--depth != open.back().depth) {
                ++pos;
                continue;
            }
            const Open table = open.back();
            open.pop_back();
            while (!blocks.empty() && blocks.back().start > table.start) blocks.pop_back();
            const std::size_t end =
                pos + 1 < text.size() && text[pos + 1] == ',' ? pos + 2 : pos + 1;
            blocks.push_back(EmptiedTable{table.start, table.brace, pos, end});
            pos = end;
        } else if (pos == key) {
            const std::size_t brace = head_brace(text, pos);
            if (brace == std::string_view::npos) {
                pos = next_after(text, pos);
            } else {
                open.push_back(Open{pos, brace, depth});
                ++depth;
                pos = brace + 1;
            }
        }
        if (key != std::string_view::npos && key < pos) key = keys.from(pos);
    }
    return blocks;
}

namespace {

std::string emptied_copy(std::string_view text, const std::vector<EmptiedTable>& blocks,
                         std::string edited) {
    std::size_t size = text.size();
    for (const EmptiedTable& block : blocks) {
        size = size - (block.close - block.brace - 1) + emptied_body.size();
    }
    edited.clear();
    edited.reserve(size);
    std::size_t copied = 0;
    for (const EmptiedTable& block : blocks) {
        edited.append(text.substr(copied, block.brace + 1 - copied));
        edited.append(emptied_body);
        edited.append(text.substr(block.close, block.end - block.close));
        copied = block.end;
    }
    edited.append(text.substr(copied));
    return edited;
}

// True when emptying in place never writes over text not yet moved: each emptied body must end
// at or before its closing brace, which a table shorter than the new body's five characters
// may break.
bool fits_in_place(const std::vector<EmptiedTable>& blocks) {
    std::size_t written = 0;
    std::size_t copied = 0;
    for (const EmptiedTable& block : blocks) {
        written += block.brace + 1 - copied + emptied_body.size();
        if (written > block.close) return false;
        written += block.end - block.close;
        copied = block.end;
    }
    return true;
}

// The characters by which the tables shorter than the emptied body grow, all told.
std::size_t growth_of(const std::vector<EmptiedTable>& blocks) {
    std::size_t growth = 0;
    for (const EmptiedTable& block : blocks) {
        const std::size_t body = block.close - block.brace - 1;
        if (body < emptied_body.size()) growth += emptied_body.size() - body;
    }
    return growth;
}

}  // namespace

std::string radical_edit(std::string_view text, std::string room) {
    return emptied_copy(text, tables_to_empty(text), std::move(room));
}

void radical_edit_in_place(std::string& text) {
    const std::vector<EmptiedTable> blocks = tables_to_empty(text);
    const std::size_t size = text.size();
    // Where a short table would make the text grow before a later part has moved, the whole
    // text first moves up by all the growth, within the memory it already has: then no write
    // overtakes what is still to be read.
    std::size_t shift = 0;
    if (!fits_in_place(blocks)) {
        shift = growth_of(blocks);
        if (text.capacity() - size < shift) {
            text = emptied_copy(text, blocks, {});
            return;
        }
        text.resize(size + shift);
        std::copy_backward(text.data(), text.data() + size, text.data() + size + shift);
    }
    std::size_t written = 0;
    std::size_t copied = 0;
    for (const EmptiedTable& block : blocks) {
        move_down(text, shift + copied, shift + block.brace + 1, written);
        std::copy(emptied_body.begin(), emptied_body.end(), text.data() + written);
        written += emptied_body.size();
        move_down(text, shift + block.close, shift + block.end, written);
        copied = block.end;
    }
    move_down(text, shift + copied, shift + size, written);
    text.resize(written);
}

}  // namespace quenwick
