#include "cleaning/radical_edit.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "cleaning/table_close.hpp"
#include "cleaning/text_compaction.hpp"
#include "cleaning/white_space.hpp"
#include "zip/memory_pages.hpp"

namespace quenwick {

namespace {

constexpr std::string_view head_key = R"(["requiredModules"])";
constexpr std::string_view emptied_body = "\n    ";

struct Head {
    std::size_t start;  // the key's "["
    std::size_t brace;  // the table's "{"
};

// Every head in the text, in order. A head holds a "[" only at its start, so no two overlap.
std::vector<Head> find_heads(std::string_view text) {
    const std::boyer_moore_horspool_searcher searcher(head_key.begin(), head_key.end());
    std::vector<Head> heads;
    for (auto from = text.begin();;) {
        const auto found = std::search(from, text.end(), searcher);
        if (found == text.end()) break;
        const auto start = static_cast<std::size_t>(found - text.begin());
        from = found + 1;
        std::size_t i = skip_white_space(text, start + head_key.size());
        if (i >= text.size() || text[i] != '=') continue;
        i = skip_white_space(text, i + 1);
        if (i >= text.size() || text[i] != '{') continue;
        heads.push_back(Head{start, i});
    }
    return heads;
}

// The blocks to empty, in order: from a head's brace to the end of its tail. A head inside a
// block already taken, or whose table never closes, is passed over.
struct Block {
    std::size_t brace;
    std::size_t close;
    std::size_t end;
};

std::vector<Block> blocks_to_empty(std::string_view text) {
    const std::vector<Head> heads = find_heads(text);
    std::vector<std::size_t> closes(heads.size());
    std::transform(heads.begin(), heads.end(), closes.begin(),
                   [](const Head& h) { return h.brace; });
    closes = find_table_closes(text, closes);

    std::vector<Block> blocks;
    for (std::size_t k = 0, after = 0; k < heads.size(); ++k) {
        const std::size_t close = closes[k];
        if (heads[k].start < after || close == std::string_view::npos) continue;
        after = close + 1 < text.size() && text[close + 1] == ',' ? close + 2 : close + 1;
        blocks.push_back(Block{heads[k].brace, close, after});
    }
    return blocks;
}

std::string emptied_copy(std::string_view text, const std::vector<Block>& blocks) {
    std::size_t size = text.size();
    for (const Block& block : blocks) {
        size = size - (block.close - block.brace - 1) + emptied_body.size();
    }
    std::string edited;
    zip::reserve_prefaulted(edited, size);
    std::size_t copied = 0;
    for (const Block& block : blocks) {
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
bool fits_in_place(const std::vector<Block>& blocks) {
    std::size_t written = 0;
    std::size_t copied = 0;
    for (const Block& block : blocks) {
        written += block.brace + 1 - copied + emptied_body.size();
        if (written > block.close) return false;
        written += block.end - block.close;
        copied = block.end;
    }
    return true;
}

}  // namespace

std::string radical_edit(std::string_view text) {
    return emptied_copy(text, blocks_to_empty(text));
}

void radical_edit_in_place(std::string& text) {
    const std::vector<Block> blocks = blocks_to_empty(text);
    if (!fits_in_place(blocks)) {
        text = emptied_copy(text, blocks);
        return;
    }
    std::size_t written = 0;
    std::size_t copied = 0;
    for (const Block& block : blocks) {
        move_down(text, copied, block.brace + 1, written);
        std::copy(emptied_body.begin(), emptied_body.end(), text.data() + written);
        written += emptied_body.size();
        move_down(text, block.close, block.end, written);
        copied = block.end;
    }
    move_down(text, copied, text.size(), written);
    text.resize(written);
}

}  // namespace quenwick
