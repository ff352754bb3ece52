// Throughput of the two mission text edits on a 50 MB mission shaped like the game's own: nested
// keyed tables, a requiredModules table, groups, units, numbers and quoted strings.
//   mission_text_bench [--benchmark_filter=...]
// Bytes per second are per pass over the text: one pass for the Radical edit, one per name for
// the Targeted edit. peak_memory_x is the process's peak resident size over the text's size: run
// one benchmark per process (--benchmark_filter) for it to be that benchmark's alone. With --warm
// the allocator keeps freed memory, which takes the cost of touching fresh pages out of the
// figures.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "cleaning/text/mission_text.hpp"
#include "platform/memory_pages.hpp"

namespace {

constexpr std::size_t mission_size = 50u << 20;

const std::vector<std::string> required = {"VPC_Objects", "Civil_Objects", "VSN_F4",
                                           "SAM_Assets",  "Heli_Pack",     "Naval_Pack"};

void append_unit(std::string& out, int group, int unit, unsigned& seed) {
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    char line[160];
    out += "\t\t\t\t\t\t\t\t\t[" + std::to_string(unit) + "] = \n\t\t\t\t\t\t\t\t\t{\n";
    std::snprintf(line, sizeof line, "\t\t\t\t\t\t\t\t\t\t[\"alt\"] = %u,\n", next() % 9000);
    out += line;
    out += "\t\t\t\t\t\t\t\t\t\t[\"type\"] = \"F-16C_50\",\n";
    std::snprintf(line, sizeof line, "\t\t\t\t\t\t\t\t\t\t[\"name\"] = \"Aerial-%d-%d\",\n", group,
                  unit);
    out += line;
    std::snprintf(line, sizeof line, "\t\t\t\t\t\t\t\t\t\t[\"x\"] = -%u.%u,\n", next() % 400000,
                  next() % 100000);
    out += line;
    std::snprintf(line, sizeof line, "\t\t\t\t\t\t\t\t\t\t[\"y\"] = %u.%u,\n", next() % 900000,
                  next() % 100000);
    out += line;
    out += "\t\t\t\t\t\t\t\t\t\t[\"heading\"] = 1.5707963267949,\n";
    out += "\t\t\t\t\t\t\t\t\t\t[\"skill\"] = \"High\",\n";
    out += "\t\t\t\t\t\t\t\t\t\t[\"payload\"] = \n\t\t\t\t\t\t\t\t\t\t{\n";
    out += "\t\t\t\t\t\t\t\t\t\t\t[\"fuel\"] = 3249,\n\t\t\t\t\t\t\t\t\t\t\t[\"flare\"] = 60,\n";
    out += "\t\t\t\t\t\t\t\t\t\t\t[\"pylons\"] = {},\n";
    out += "\t\t\t\t\t\t\t\t\t\t}, -- end of [\"payload\"]\n";
    out += "\t\t\t\t\t\t\t\t\t}, -- end of [" + std::to_string(unit) + "]\n";
}

void append_required(std::string& out, bool closed) {
    out += "\t[\"requiredModules\"] = \n\t{\n";
    for (const std::string& mod : required) out += "\t\t[\"" + mod + "\"] = \"" + mod + "\",\n";
    if (closed) out += "\t}, -- end of [\"requiredModules\"]\n";
}

// A mission of about 50 MB; a cut-off one ends in the middle of its groups and has lost the
// closing brace of its requiredModules table, which so never closes. With table_last, the
// requiredModules table comes after the groups, where the game's sorted keys put it, so the
// edits read the whole text before they reach it.
std::string make_mission(bool cut_off, bool table_last = false) {
    std::string out;
    out.reserve(mission_size + (1u << 20));
    out += "mission = \n{\n";
    if (!table_last) append_required(out, !cut_off);
    out +=
        "\t[\"date\"] = \n\t{\n\t\t[\"Day\"] = 1,\n\t\t[\"Year\"] = 2016,\n\t}, -- end of "
        "[\"date\"]\n\t[\"coalition\"] = \n\t{\n\t\t[\"blue\"] = \n\t\t{\n"
        "\t\t\t[\"country\"] = \n\t\t\t{\n\t\t\t\t[1] = \n\t\t\t\t{\n"
        "\t\t\t\t\t[\"plane\"] = \n\t\t\t\t\t{\n\t\t\t\t\t\t[\"group\"] = \n\t\t\t\t\t\t{\n";
    unsigned seed = 12345;
    for (int group = 1; out.size() < mission_size; ++group) {
        out += "\t\t\t\t\t\t\t[" + std::to_string(group) + "] = \n\t\t\t\t\t\t\t{\n";
        out +=
            "\t\t\t\t\t\t\t\t[\"task\"] = \"CAP\",\n\t\t\t\t\t\t\t\t[\"units\"] = \n"
            "\t\t\t\t\t\t\t\t{\n";
        for (int unit = 1; unit <= 4; ++unit) append_unit(out, group, unit, seed);
        out += "\t\t\t\t\t\t\t\t}, -- end of [\"units\"]\n";
        out += "\t\t\t\t\t\t\t}, -- end of [" + std::to_string(group) + "]\n";
    }
    if (cut_off) return out;
    out +=
        "\t\t\t\t\t\t}, -- end of [\"group\"]\n\t\t\t\t\t}, -- end of [\"plane\"]\n"
        "\t\t\t\t}, -- end of [1]\n\t\t\t}, -- end of [\"country\"]\n"
        "\t\t}, -- end of [\"blue\"]\n\t}, -- end of [\"coalition\"]\n";
    if (table_last) append_required(out, true);
    out += "} -- end of mission\n";
    return out;
}

const std::string& mission() {
    static const std::string text = make_mission(false);
    return text;
}

void report_memory(benchmark::State& state, std::size_t text_size) {
#ifndef _WIN32
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_memory_x"] =
        static_cast<double>(usage.ru_maxrss) * 1024.0 / static_cast<double>(text_size);
#else
    (void)state;
    (void)text_size;
#endif
}

// Memory for the edited text with its pages mapped in, as the cleaning of an archive gives it.
std::string room_for(const std::string& text) {
    std::string room;
    quenwick::reserve_prefaulted(room, text.size());
    return room;
}

void radical(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        quenwick::CleanResult result =
            quenwick::clean_mission_text(text, std::nullopt, room_for(text));
        benchmark::DoNotOptimize(result.text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    report_memory(state, text.size());
}

void BM_Radical(benchmark::State& state) { radical(state, mission()); }

// A cut-off mission whose requiredModules table never closes: the slow way through the edit.
void BM_RadicalTableNeverCloses(benchmark::State& state) {
    static const std::string text = make_mission(true);
    radical(state, text);
}

// The requiredModules table after the groups: the text is read up to it.
void BM_RadicalTableLast(benchmark::State& state) {
    static const std::string text = make_mission(false, true);
    radical(state, text);
}

void targeted(benchmark::State& state, const std::string& text) {
    std::vector<std::string> names = required;
    names.resize(4);  // four present
    for (const char* absent :
         {"Absent_One", "Absent_Two", "F-16C_50", "Aerial-1-1", "High", "CAP"}) {
        names.emplace_back(absent);  // six absent, some of them values in the text
    }
    const quenwick::TargetMods mods = names;
    for (auto _ : state) {
        quenwick::CleanResult result = quenwick::clean_mission_text(text, mods, room_for(text));
        benchmark::DoNotOptimize(result.text.data());
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * text.size() * names.size()));
    state.counters["names"] = static_cast<double>(names.size());
    report_memory(state, text.size());
}

void BM_Targeted(benchmark::State& state) { targeted(state, mission()); }

// The entries after the groups: each name's pass reads the text up to them.
void BM_TargetedTableLast(benchmark::State& state) {
    static const std::string text = make_mission(false, true);
    targeted(state, text);
}

// What any edit that hands back a new text pays at least: one copy into fresh memory.
void BM_CopyFloor(benchmark::State& state) {
    const std::string& text = mission();
    for (auto _ : state) {
        std::string copy(text);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    report_memory(state, text.size());
}

BENCHMARK(BM_CopyFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Radical)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RadicalTableNeverCloses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RadicalTableLast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Targeted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TargetedTableLast)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
#ifdef __GLIBC__
    // With --warm, freed blocks are kept for reuse instead of going back to the system.
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--warm") {
            mallopt(M_MMAP_THRESHOLD, 1 << 30);
            mallopt(M_TRIM_THRESHOLD, 1 << 30);
            std::rotate(argv + i, argv + i + 1, argv + argc);
            --argc;
            break;
        }
    }
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
