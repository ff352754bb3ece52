#include "cleaning/table_close.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace quenwick {

namespace {

enum class Lexis : std::uint8_t { code, string, escape, comment };

// The state after text[i], counting the brace it may be into `depth`.
inline Lexis step(Lexis state, std::string_view text, std::size_t i, std::int64_t& depth) {
    const char c = text[i];
    switch (state) {
        case Lexis::code:
            if (c == '{') {
                ++depth;
            } else if (c == '}') {
                --depth;
            } else if (c == '"') {
                return Lexis::string;
            } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
                return Lexis::comment;
            }
            return Lexis::code;
        case Lexis::string:
            return c == '\\' ? Lexis::escape : c == '"' ? Lexis::code : Lexis::string;
        case Lexis::escape:
            return Lexis::string;
        case Lexis::comment:
            return c == '\n' ? Lexis::code : Lexis::comment;
    }
    return state;
}

constexpr std::size_t no_table = std::string_view::npos;

// Tables still open on one reading of the text, that close together when the count of braces
// falls back to `level`; the tables are a list threaded through `next`.
struct Level {
    std::int64_t level;
    std::size_t first;
    std::size_t last;
};

// One reading of the text: scans that began in different places but stand in the same state
// read every later byte alike, so they share one brace count and differ only in their levels.
struct Reading {
    Lexis state = Lexis::code;
    std::int64_t count = 0;
    std::size_t born = 0;
    std::vector<Level> open;  // levels ascending, so the next to close is at the back
};

// Moves the tables of `young` into `old`, both now in the same state. The walk stops once
// `young` is used up; as every table of `young` opened after `young` was born, it costs no more
// than the bytes `young` has read, and there are never more than four readings at once, which
// keeps the whole pass linear.
void merge(Reading& old, Reading& young, std::vector<std::size_t>& next) {
    std::vector<Level> top;  // nearest to closing first
    while (!young.open.empty()) {
        Level y = young.open.back();
        const std::int64_t distance = young.count - y.level;
        if (!old.open.empty() && old.count - old.open.back().level <= distance) {
            Level o = old.open.back();
            old.open.pop_back();
            if (old.count - o.level == distance) {
                next[o.last] = y.first;
                o.last = y.last;
                young.open.pop_back();
            }
            top.push_back(o);
        } else {
            y.level = old.count - distance;
            top.push_back(y);
            young.open.pop_back();
        }
    }
    old.open.insert(old.open.end(), top.rbegin(), top.rend());
}

// Records the tables at the back of `reading` as closing at `at`.
void close_back(Reading& reading, std::size_t at, std::vector<std::size_t>& closes,
                const std::vector<std::size_t>& next) {
    for (std::size_t t = reading.open.back().first; t != no_table; t = next[t]) closes[t] = at;
    reading.open.pop_back();
}

// Whether a byte can change the scan in each state: the rest are passed over in a tight loop.
struct Stops {
    std::array<bool, 256> code{};
    std::array<bool, 256> string{};
    constexpr Stops() {
        for (const unsigned char c : {'{', '}', '"', '-'}) code[c] = true;
        for (const unsigned char c : {'"', '\\'}) string[c] = true;
    }
};
constexpr Stops stops;

std::size_t skip_to_stop(std::string_view text, std::size_t i, std::size_t limit,
                         const std::array<bool, 256>& stop) {
    while (i < limit && !stop[static_cast<unsigned char>(text[i])]) ++i;
    return i;
}

// Reads text[i, limit) on the only reading, which is the common case and so has its own loop.
// Stops early once nothing is open; returns where it stopped.
std::size_t read_alone(Reading& reading, std::string_view text, std::size_t i, std::size_t limit,
                       std::vector<std::size_t>& closes, const std::vector<std::size_t>& next) {
    while (i < limit) {
        if (reading.state == Lexis::comment) {
            const std::size_t line_feed = text.substr(i, limit - i).find('\n');
            if (line_feed == std::string_view::npos) return limit;
            i += line_feed;
        } else if (reading.state == Lexis::string) {
            i = skip_to_stop(text, i, limit, stops.string);
        } else if (reading.state == Lexis::code) {
            i = skip_to_stop(text, i, limit, stops.code);
        }
        if (i == limit) return limit;
        const std::int64_t before = reading.count;
        reading.state = step(reading.state, text, i, reading.count);
        if (reading.count < before && reading.open.back().level == reading.count) {
            close_back(reading, i, closes, next);
            if (reading.open.empty()) return i + 1;
        }
        ++i;
    }
    return i;
}

}  // namespace

std::vector<std::size_t> find_table_closes(std::string_view text,
                                           const std::vector<std::size_t>& opens) {
    std::vector<std::size_t> closes(opens.size(), no_table);
    std::vector<std::size_t> next(opens.size(), no_table);
    std::vector<Reading> readings;
    std::size_t waiting = 0;  // the next of `opens` to start
    for (std::size_t i = opens.empty() ? text.size() : opens[0]; i < text.size();) {
        if (readings.empty()) {
            if (waiting == opens.size()) break;
            i = opens[waiting];  // nothing is open in between
        }
        if (waiting < opens.size() && opens[waiting] == i) {
            auto reading = std::find_if(readings.begin(), readings.end(),
                                        [](const Reading& r) { return r.state == Lexis::code; });
            if (reading == readings.end()) {
                readings.push_back(Reading{Lexis::code, 0, i, {}});
                reading = readings.end() - 1;
            }
            reading->open.push_back(Level{reading->count, waiting, waiting});
            ++waiting;
        }
        if (readings.size() == 1) {
            // Up to the next opening brace to start (read as it comes, not skipped).
            const std::size_t limit = waiting < opens.size() ? opens[waiting] : text.size();
            i = read_alone(readings.front(), text, i, limit, closes, next);
            if (readings.front().open.empty()) readings.clear();
            continue;
        }
        for (Reading& reading : readings) {
            const std::int64_t before = reading.count;
            reading.state = step(reading.state, text, i, reading.count);
            if (reading.count < before && !reading.open.empty() &&
                reading.open.back().level == reading.count) {
                close_back(reading, i, closes, next);
            }
        }
        ++i;
        // Readings in the same state have become one; readings with no open table are done.
        for (std::size_t a = 0; a < readings.size(); ++a) {
            for (std::size_t b = a + 1; b < readings.size();) {
                if (readings[b].state == readings[a].state) {
                    Reading& old = readings[a].born <= readings[b].born ? readings[a] : readings[b];
                    Reading& young = &old == &readings[a] ? readings[b] : readings[a];
                    merge(old, young, next);
                    if (&old == &readings[b]) std::swap(readings[a], readings[b]);
                    readings.erase(readings.begin() + static_cast<std::ptrdiff_t>(b));
                } else {
                    ++b;
                }
            }
        }
        std::erase_if(readings, [](const Reading& r) { return r.open.empty(); });
    }
    return closes;
}

}  // namespace quenwick
