// The whole cleaning of a mission corpus, timed against a plain Python zipfile script and against
// the codec limit: the codec work no cleaning can avoid (decoding every entry once with its CRC-32,
// and level-6 Deflate of the edited missions and of the entries that were not Deflate), measured
// in the same run on one core with the same libraries, divided by the cores.
//
//   cleaning_bench [--corpus DIR] [--copies N] [--repeat R] [--work DIR] [--phases]
//                  [--today-only | --real-only]
//
// First a folder shaped like the missions players share (see real_shaped_specs), timed against
// a plain Python zipfile script doing the same cleaning, alternately, on all cores and pinned to
// two (taskset -c 0,1), and against the floor: the larger of the codec limit divided by the cores
// and the time to write and sync the backups and new archives, measured in the same run; then
// today's corpus of
// three generated missions (--today-only: that alone; --real-only: the real-shaped folder alone).
//
// --phases times, instead, the steps of one cleaning of the largest archive, as the cleaning tells
// them.
//
// Each configuration runs in a child process of its own (this program started again with
// --child), so that its peak memory is its own. Exits 1 when a target is missed.

#include <libdeflate.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cleaning/archive/cleaning_steps.hpp"
#include "cleaning/archive/mission_archive.hpp"
#include "cleaning/text/mission_text.hpp"
#include "mission_corpus.hpp"
#include "platform/memory_pages.hpp"
#include "platform/platform_rules.hpp"
#include "platform/utf8_path.hpp"
#include "run/cleaning_run.hpp"
#include "run/run_loop.hpp"
#include "zip/zip_reader.hpp"
#include "zip/zip_writer.hpp"

namespace fs = std::filesystem;
using quenwick::TargetMods;

namespace {

constexpr double mb = 1e6;             // throughput in MB/s, 10^6 bytes
// Peak memory arrives from the child in KiB, and spawn_child multiplies it by 1024 before dividing
// by this, so a VmHWM of 262144 KiB prints as 256.0 MiB.
constexpr double mib = 1024.0 * 1024;  // memory in MiB

// Settings read by main from the command line. main clamps copies and repeat to at least 1, and
// fills in work with a per-process temporary folder when it is left empty.
struct Options {
    fs::path corpus = QUENWICK_BENCH_CORPUS_DIR;
    fs::path work;
    int copies = 1;
    int repeat = 1;
    bool phases = false;
    bool real_shaped = true;  // --today-only leaves the real-shaped folder out
    bool today = true;        // --real-only leaves today's three archives out
};

// Seconds on the steady clock. Its epoch is unspecified, so only differences between two calls
// mean anything.
double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// CPU seconds of the calling thread alone, so work done by other threads of the process is left
// out of any span measured with it.
double thread_cpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The first three fields of /proc/loadavg, which are the 1, 5 and 15 minute load averages. If the
// file cannot be read, the three strings stay empty.
std::string load_average() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// Scans /proc/self/status for the line that begins with field, which includes its colon. atol
// skips the spaces and stops at " kB", so "VmHWM:   20480 kB" gives 20480. Returns -1 when no line
// matches.
long status_kib(std::string_view field) {
    std::ifstream file("/proc/self/status");
    std::string line;
    while (std::getline(file, line)) {
        if (line.starts_with(field)) return std::atol(line.c_str() + field.size());
    }
    return -1;
}

// Wraps the text in single quotes for the shell. Each embedded quote becomes '\'' (close the
// quote, add an escaped quote, reopen), so it's turns into 'it'\''s'.
std::string shell_quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Takes only the direct children with a .miz extension, compared case-sensitively. The sort makes
// the order of a run the same from one run to the next.
std::vector<fs::path> archives_in(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".miz") found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// "radical" maps to no list, which means every mod is removed. Any other mode string, whatever it
// says, gets the targeted list.
TargetMods mode_mods(const std::string& mode) {
    if (mode == "radical") return std::nullopt;
    return quenwick::bench::targeted_mods();
}

// --child MODE FOLDER: cleans every archive of the folder and reports on standard output.
int run_child(const std::string& mode, const fs::path& folder) {
    // Computed once for the whole run. Checked holds this by reference, and the local outlives it.
    const TargetMods mods = mode_mods(mode);
    const std::vector<fs::path> archives = archives_in(folder);
    // The archives go through the run loop as a cleaning run takes them: side by side.
    class Checked : public quenwick::ArchiveSteps {
    public:
        explicit Checked(const TargetMods& mods) : mods_(mods) {}
        int errors = 0;
        // Every archive is allowed to proceed; none is skipped.
        bool go_on(const quenwick::ArchiveStep&) override { return true; }
        void begun(const quenwick::ArchiveStep&) override {}
        void done(const quenwick::ArchiveStep& step,
                  const quenwick::ArchiveOutcome& outcome) override {
            const std::string& status = outcome.status;
            // Targeted mode passes when the status mentions REMOVED. Radical mode needs exactly
            // the status "All mods removed.". Anything else counts as an error and is echoed to
            // stderr.
            const bool good =
                mods_ ? status.find("REMOVED") != std::string::npos : status == "All mods removed.";
            if (!good) {
                ++errors;
                std::cerr << step.archive.filename().string() << ": " << status << "\n";
            }
        }

    private:
        const TargetMods& mods_;
    } checked(mods);
    // Only run_archives is timed; listing the folder and choosing the mods are left out.
    const double start = now();
    quenwick::run_archives(archives, quenwick::cleaning_call(mods), checked,
                           quenwick::cleaning_side_by_side());
    const int errors = checked.errors;
    const double seconds = now() - start;
    rusage usage{};
    // RUSAGE_SELF covers every thread of this child process, which is why the parent runs each
    // configuration in a process of its own.
    getrusage(RUSAGE_SELF, &usage);
    const double system = static_cast<double>(usage.ru_stime.tv_sec) +
                          static_cast<double>(usage.ru_stime.tv_usec) * 1e-6;
    const double cpu = system + static_cast<double>(usage.ru_utime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec) * 1e-6;
    // One "key value" pair per line; spawn_child parses exactly this format. hwm_kib is the peak
    // resident size the kernel recorded for this process.
    std::cout << "seconds " << seconds << "\ncpu " << cpu << "\nsystem " << system << "\nhwm_kib "
              << status_kib("VmHWM:") << "\nerrors " << errors << "\n";
    // The parent ignores this exit code and reads the errors line instead.
    return errors == 0 ? 0 : 1;
}

// Filled from the child's report. ran is false when the child printed no "seconds" line, for
// example when it crashed or could not be started.
struct ChildResult {
    double seconds = 0;
    double cpu = 0;     // user and kernel, every thread
    double system = 0;  // the kernel's part
    double peak_mib = 0;
    int errors = 0;
    bool ran = false;
};

// pin: a prefix that confines the child to some cores ("taskset -c 0,1 "), or empty.
ChildResult spawn_child(const std::string& mode, const fs::path& folder,
                        const std::string& pin = "") {
    // Starts this same executable again through /proc/self/exe with --child. The command goes
    // through the shell, so both paths are quoted. With pin "taskset -c 0,1 " the command reads
    // taskset -c 0,1 '/path/exe' --child radical '/work/radical-1x'.
    const std::string command = pin + shell_quote(fs::read_symlink("/proc/self/exe").string()) +
                                " --child " + mode + " " + shell_quote(folder.string());
    ChildResult result;
    FILE* pipe = popen(command.c_str(), "r");
    // A failed popen returns the default result, whose ran flag is false.
    if (!pipe) return result;
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    pclose(pipe);
    std::istringstream lines(output);
    std::string key;
    double value = 0;
    std::map<std::string, double> values;
    while (lines >> key >> value) values[key] = value;
    result.ran = values.contains("seconds");
    // operator[] inserts 0 for a missing key, so a field the child did not print reads as zero.
    result.seconds = values["seconds"];
    result.cpu = values["cpu"];
    result.system = values["system"];
    result.peak_mib = values["hwm_kib"] * 1024 / mib;
    result.errors = static_cast<int>(values["errors"]);
    return result;
}

// A folder of fresh copies: copies × every corpus archive.
std::vector<fs::path> fresh_folder(const fs::path& folder, const std::vector<fs::path>& corpus,
                                   int copies) {
    // Clears the folder first, so every repeat starts from untouched copies and copy_file never
    // finds a file already there.
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::vector<fs::path> made;
    // The list is ordered by copy, then by archive. With corpus {a, b} and 2 copies it is 0_a,
    // 0_b, 1_a, 1_b, so entry i came from corpus[i % corpus.size()], which run_configuration
    // relies on.
    for (int c = 0; c < copies; ++c) {
        for (const fs::path& archive : corpus) {
            // Built piece by piece: g++ 12 warns falsely about the operator+ chain (-Wrestrict).
            std::string name = std::to_string(c);
            name += '_';
            name += archive.filename().string();
            const fs::path copy = folder / name;
            fs::copy_file(archive, copy);
            made.push_back(copy);
        }
    }
    return made;
}

// Read from the entry headers alone, without decoding anything. mission is the uncompressed size
// of the entry named exactly "mission", 0 if there is none, and the last one if the name repeats.
struct ArchiveFacts {
    std::size_t entries = 0;
    std::uint64_t uncompressed = 0;
    std::uint64_t compressed = 0;
    std::uint64_t largest_entry = 0;
    std::uint64_t mission = 0;
};

ArchiveFacts facts_of(const fs::path& archive) {
    quenwick::zip::Reader reader(archive);
    ArchiveFacts facts;
    for (const auto& file : reader.files()) {
        ++facts.entries;
        facts.uncompressed += file.uncompressed_size;
        facts.compressed += file.compressed_size;
        facts.largest_entry = std::max(facts.largest_entry, file.uncompressed_size);
        if (file.name == "mission") facts.mission = file.uncompressed_size;
    }
    return facts;
}

// Reserves the size the header states, then appends each decoded chunk as extract delivers it.
std::string entry_data(const quenwick::zip::Reader& reader, const quenwick::zip::FileHeader& file) {
    std::string data;
    data.reserve(file.uncompressed_size);
    reader.extract(file, [&](std::string_view chunk) { data.append(chunk); });
    return data;
}

// Per-archive totals that add up across a folder. zlib_bytes is the raw level-6 Deflate output for
// the decoded bytes of every entry; our_bytes sums the compressed sizes stored in the archive.
struct Floor {
    double cpu = 0;   // thread CPU seconds of zlib level 6
    double wall = 0;  // the same, by the clock
    std::uint64_t zlib_bytes = 0;
    std::uint64_t our_bytes = 0;      // the rebuilt archive's compressed data
    std::uint64_t archive_bytes = 0;  // the rebuilt archive's file size
    std::uint64_t uncompressed = 0;

    // Adds every field, CPU and byte counts alike.
    void add(const Floor& o) {
        cpu += o.cpu;
        wall += o.wall;
        zlib_bytes += o.zlib_bytes;
        our_bytes += o.our_bytes;
        archive_bytes += o.archive_bytes;
        uncompressed += o.uncompressed;
    }
    // The size of the same archive with zlib-6 data: headers and directory stay as they are.
    std::uint64_t zlib_archive_bytes() const { return archive_bytes - our_bytes + zlib_bytes; }
};

// Raw Deflate, level 6, memLevel 8, default strategy: what a straightforward writer does.
std::uint64_t zlib6(const std::string& data, std::string& out, double& cpu, double& wall) {
    // The stream is zero-initialised, so zlib uses its default allocator. Both clocks start before
    // init, so setting up the compressor counts as part of the cost.
    z_stream stream{};
    const double c0 = thread_cpu();
    const double w0 = now();
    // windowBits -15 asks for raw Deflate with no zlib header or trailer, which is the form zip
    // entries store.
    if (deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    // An output of this size lets a single Z_FINISH call finish the stream.
    const uLong bound = deflateBound(&stream, static_cast<uLong>(data.size()));
    // out is reused across calls and only ever grows.
    if (out.size() < bound) {
        // Sized and touched outside the clock.
        const double pause_c = thread_cpu(), pause_w = now();
        out.assign(bound, '\0');
        // Takes the resize back out of both totals, since c0 and w0 were read before it;
        // allocating and zeroing the buffer is not counted.
        cpu -= thread_cpu() - pause_c;
        wall -= now() - pause_w;
    }
    // next_in is declared non-const by zlib, but deflate only reads the input.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    // One call with the whole input and Z_FINISH; with a bound-sized output it is expected to
    // return Z_STREAM_END.
    const int rc = deflate(&stream, Z_FINISH);
    // Read before deflateEnd releases the stream's state.
    const std::uint64_t produced = stream.total_out;
    deflateEnd(&stream);
    cpu += thread_cpu() - c0;
    wall += now() - w0;
    // The time is added even when this throws.
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
    return produced;
}

// Decodes every entry of the archive and compresses it again with zlib 6, directory entries
// included. This measures sizes, not the limit.
Floor floor_of(const fs::path& archive) {
    Floor floor;
    quenwick::zip::Reader reader(archive);
    std::string out;
    for (const auto& file : reader.files()) {
        const std::string data = entry_data(reader, file);
        floor.zlib_bytes += zlib6(data, out, floor.cpu, floor.wall);
        floor.our_bytes += file.compressed_size;
        floor.uncompressed += file.uncompressed_size;
    }
    // Closed before file_size reads the archive's length.
    reader.close();
    floor.archive_bytes = fs::file_size(archive);
    return floor;
}

// The codec work that no cleaning can avoid, on one thread with the libraries the product uses:
// decoding every entry of the source once with its CRC-32 (our reader: libdeflate, zlib, bzip2,
// liblzma), and level-6 Deflate (libdeflate, as the writer) of the edited mission and of the
// entries that were not Deflate, which must be compressed anew.
struct CodecLimit {
    double decode = 0;   // thread CPU seconds
    double deflate = 0;  // thread CPU seconds
    // The total is what the ratios divide by; decode and deflate are reported apart.
    double cpu() const { return decode + deflate; }
    void add(const CodecLimit& o) {
        decode += o.decode;
        deflate += o.deflate;
    }
};

// Times the compress call alone. The output size is dropped; only the CPU seconds are returned.
double deflate6_cpu(libdeflate_compressor* compressor, const std::string& data, std::string& out) {
    const std::size_t bound = libdeflate_deflate_compress_bound(compressor, data.size());
    if (out.size() < bound) out.assign(bound, '\0');  // sized and touched outside the clock
    const double start = thread_cpu();
    libdeflate_deflate_compress(compressor, data.data(), data.size(), out.data(), out.size());
    return thread_cpu() - start;
}

// Measures the source and the rebuilt archive, each read once, with one level-6 compressor shared
// by both passes.
CodecLimit codec_limit_once(const fs::path& source, const fs::path& rebuilt) {
    CodecLimit limit;
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
    std::string out;
    {
        const quenwick::zip::Reader before(source);
        for (const auto& file : before.files()) {
            if (file.is_directory()) continue;
            const double start = thread_cpu();
            // Decoding with the CRC-32 check is the only part timed here.
            before.verify(file);
            limit.decode += thread_cpu() - start;
            // Method 8 is Deflate, and only other methods need compressing anew. The mission is
            // skipped because its edited text comes from the rebuilt archive below. entry_data
            // runs as an argument, before the clock in deflate6_cpu starts. For a source holding a
            // stored image and a deflated mission, the image is deflated here and the mission
            // further down.
            if (file.method != 8 && file.name != "mission") {
                limit.deflate += deflate6_cpu(compressor, entry_data(before, file), out);
            }
        }
    }
    const quenwick::zip::Reader after(rebuilt);
    for (const auto& file : after.files()) {
        // Only the edited mission is compressed from the rebuilt side; its decoding is not
        // counted.
        if (file.name == "mission") {
            limit.deflate += deflate6_cpu(compressor, entry_data(after, file), out);
        }
    }
    libdeflate_free_compressor(compressor);
    return limit;
}

// The best of two measurements: the limit is what the work takes at best.
CodecLimit codec_limit(const fs::path& source, const fs::path& rebuilt) {
    // Measured twice and the lower total kept. Decode and deflate come from the same measurement,
    // so they stay paired.
    const CodecLimit first = codec_limit_once(source, rebuilt);
    const CodecLimit second = codec_limit_once(source, rebuilt);
    return first.cpu() <= second.cpu() ? first : second;
}

// The bound on peak memory: 128 MiB and six times the largest entry.
double memory_bound_mib(std::uint64_t largest_entry) {
    // A largest entry of 20 MiB gives 128 + 6 × 20 = 248 MiB.
    return 128 + 6 * static_cast<double>(largest_entry) / mib;
}

// Targets, printed as they are checked and again at the end.
struct Verdicts {
    std::vector<std::string> lines;
    bool all = true;
    // all turns false at the first failure and stays false. Each line is printed as soon as it is
    // checked and kept for the summary run prints at the end.
    void check(bool pass, const std::string& what) {
        all = all && pass;
        lines.push_back(std::string(pass ? "PASS  " : "FAIL  ") + what);
        std::cout << "    " << lines.back() << "\n";
    }
};

// Fixed-point with the given number of decimals: fixed(2.0 / 3) is "0.67", and fixed(1.5, 0) is
// "2".
std::string fixed(double value, int digits = 2) {
    std::ostringstream text;
    text.setf(std::ios::fixed);
    text.precision(digits);
    text << value;
    return text.str();
}

// Runs the configuration repeat times, each on fresh copies. The first failed run is returned at
// once. Otherwise the result is the fastest run by wall time, but its peak is the largest peak of
// every run.
ChildResult best_child(const std::string& mode, const fs::path& folder,
                       const std::vector<fs::path>& corpus, int copies, int repeat,
                       std::vector<fs::path>* kept, const std::string& pin = "") {
    ChildResult best;
    for (int r = 0; r < repeat; ++r) {
        std::vector<fs::path> made = fresh_folder(folder, corpus, copies);
        const ChildResult result = spawn_child(mode, folder, pin);
        if (!result.ran || result.errors > 0) return result;
        if (!best.ran || result.seconds < best.seconds) {
            const double peak = std::max(best.peak_mib, result.peak_mib);
            best = result;
            best.peak_mib = peak;
        } else {
            best.peak_mib = std::max(best.peak_mib, result.peak_mib);
        }
        // The paths are the same on every repeat, so after the loop kept names the files as the
        // last run left them.
        if (kept) *kept = made;
    }
    return best;
}

void run_configuration(const std::string& mode, const std::string& title, const Options& options,
                       const std::vector<fs::path>& corpus, Verdicts& verdicts,
                       std::vector<CodecLimit>* per_archive_limit) {
    std::cout << "\n== " << title << "  (folder of " << options.copies << " x " << corpus.size()
              << " archives; load " << load_average() << ")\n";
    // For example "radical-1x" inside the work folder.
    const fs::path folder = options.work / (mode + "-1x");
    std::vector<fs::path> archives;
    std::uint64_t input_bytes = 0, largest = 0, uncompressed = 0;
    // Byte totals scale with the copies. largest does not, since the memory bound depends on one
    // entry, not on how many archives there are.
    for (const fs::path& a : corpus) {
        const ArchiveFacts f = facts_of(a);
        input_bytes += fs::file_size(a) * static_cast<std::uint64_t>(options.copies);
        uncompressed += f.uncompressed * static_cast<std::uint64_t>(options.copies);
        largest = std::max(largest, f.largest_entry);
    }

    const ChildResult one =
        best_child(mode, folder, corpus, options.copies, options.repeat, &archives);
    // When the 1x run fails, one failing verdict is recorded and the rest of the configuration is
    // skipped.
    if (!one.ran || one.errors > 0) {
        verdicts.check(false, title + ": every archive cleaned (" + std::to_string(one.errors) +
                                  " failed, see above)");
        return;
    }

    // The codec limit, and the sizes zlib level 6 gives, on the bytes of the rebuilt entries.
    Floor floor;
    CodecLimit limit;
    bool rewritten = true;
    // archives follows the copy-by-copy order of fresh_folder, which is why archives[i] pairs with
    // corpus[i % corpus.size()].
    for (std::size_t i = 0; i < archives.size(); ++i) {
        floor.add(floor_of(archives[i]));
        const CodecLimit l = codec_limit(corpus[i % corpus.size()], archives[i]);
        limit.add(l);
        // Only the first copy is kept, one limit per corpus archive in corpus order;
        // run_per_archive looks them up by index.
        if (per_archive_limit && i < corpus.size()) per_archive_limit->push_back(l);
        const ArchiveFacts before = facts_of(corpus[i % corpus.size()]);
        const ArchiveFacts after = facts_of(archives[i]);
        // A rebuilt archive passes when it has the same number of entries as its source and a
        // smaller mission entry.
        rewritten = rewritten && after.entries == before.entries && after.mission < before.mission;
    }
    // Removed before the 2x run so the two folders never take up disk space at the same time.
    fs::remove_all(folder);

    const fs::path folder2 = options.work / (mode + "-2x");
    // Twice the copies, to check that time grows linearly with the size of the folder.
    const ChildResult two =
        best_child(mode, folder2, corpus, 2 * options.copies, options.repeat, nullptr);
    fs::remove_all(folder2);

    // The child's CPU over the single-core limit: 3.0 s against a 2.0 s limit gives 1.5.
    const double cpu_ratio = one.cpu / limit.cpu();
    const double cores = static_cast<double>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
    // The limit spread over every online core. A limit of 8 s on 8 cores is 1 s, so a 1.6 s
    // cleaning gives 1.6.
    const double wall_ratio = one.seconds / (limit.cpu() / cores);
    const double bound_mib = memory_bound_mib(largest);
    const double size_ratio =
        static_cast<double>(floor.archive_bytes) / static_cast<double>(floor.zlib_archive_bytes());

    std::cout << "    input archives        " << fixed(input_bytes / mb, 1) << " MB ("
              << fixed(uncompressed / mb, 1) << " MB of entries)\n"
              << "    whole time            " << fixed(one.seconds, 3)
              << " s = " << fixed(input_bytes / mb / one.seconds, 1) << " archive MB/s ("
              << fixed(uncompressed / mb / one.seconds, 1) << " entry MB/s); CPU "
              << fixed(one.cpu, 2) << " s = " << fixed(one.cpu / one.seconds, 2)
              << " cores busy; kernel " << fixed(one.system, 2) << " s ("
              << fixed(100 * one.system / std::max(one.cpu, 1e-9), 0) << "% of CPU)\n"
              << "    codec limit           " << fixed(limit.cpu(), 3)
              << " s CPU on one core (decoding " << fixed(limit.decode, 3) << " s, Deflate 6 "
              << fixed(limit.deflate, 3) << " s)\n"
              << "    ours / codec limit    CPU x" << fixed(cpu_ratio, 2) << "; wall x"
              << fixed(wall_ratio, 2) << " of the limit / " << cores << " cores\n"
              << "    rebuilt archives      " << floor.archive_bytes << " bytes; with zlib-6 data "
              << floor.zlib_archive_bytes() << " bytes (x" << fixed(size_ratio, 4) << ")\n"
              << "    peak memory           " << fixed(one.peak_mib, 1)
              << " MiB; bound 128 MiB + 6 x " << fixed(largest / mib, 2)
              << " MiB = " << fixed(bound_mib, 1) << " MiB\n";
    if (two.ran && two.errors == 0) {
        std::cout << "    2x folder             " << fixed(two.seconds, 3) << " s (x"
                  << fixed(two.seconds / one.seconds, 2) << " of 1x); peak "
                  << fixed(two.peak_mib, 1) << " MiB\n";
    }
    verdicts.check(rewritten, title + ": every archive rebuilt with all its entries");
    verdicts.check(cpu_ratio <= 2.0, title + ": CPU = " + fixed(cpu_ratio) + " x codec limit <= 2");
    verdicts.check(size_ratio <= 1.01,
                   title + ": rebuilt size = " + fixed(size_ratio, 4) + " x zlib-6 <= 1.01");
    verdicts.check(one.peak_mib <= bound_mib && two.peak_mib <= bound_mib,
                   title + ": peak " + fixed(std::max(one.peak_mib, two.peak_mib), 1) +
                       " MiB <= " + fixed(bound_mib, 1) + " MiB");
    // Allows 5% above double: with one at 1.000 s, two must finish within 2.100 s.
    const bool linear = two.ran && two.errors == 0 && two.seconds <= 2.0 * one.seconds * 1.05;
    verdicts.check(linear, title + ": 2x folder " + fixed(two.seconds, 3) + " s <= 2 x " +
                               fixed(one.seconds, 3) + " s (+5% for timing noise)");
}

void run_per_archive(const Options& options, const std::vector<fs::path>& corpus,
                     const std::vector<CodecLimit>& limits, Verdicts& verdicts) {
    std::cout << "\n== Radical, one archive at a time (load " << load_average() << ")\n";
    // Each archive of the corpus is cleaned alone, in Radical mode.
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        const ArchiveFacts facts = facts_of(corpus[i]);
        // One folder per index, such as "single-0", removed as soon as its run is done.
        const fs::path folder = options.work / ("single-" + std::to_string(i));
        const ChildResult r =
            best_child("radical", folder, {corpus[i]}, 1, options.repeat, nullptr);
        fs::remove_all(folder);
        const std::string name = corpus[i].filename().string();
        if (!r.ran || r.errors > 0) {
            verdicts.check(false, name + ": cleaned");
            continue;
        }
        const double bound_mib = memory_bound_mib(facts.largest_entry);
        // The limit comes from the Radical 1x run, matched by index. With no limit recorded it is
        // 0, and the check below then fails.
        const double limit = i < limits.size() ? limits[i].cpu() : 0;
        const double ratio = limit > 0 ? r.cpu / limit : 0;
        std::cout << "    " << name << ": " << facts.entries << " entries, "
                  << fixed(fs::file_size(corpus[i]) / mb, 1) << " MB archive, mission "
                  << fixed(facts.mission / mb, 1) << " MB; " << fixed(r.seconds, 3)
                  << " s = " << fixed(fs::file_size(corpus[i]) / mb / r.seconds, 1)
                  << " archive MB/s, CPU " << fixed(r.cpu, 3) << " s; codec limit "
                  << fixed(limit, 3) << " s, CPU x" << fixed(ratio) << "; peak "
                  << fixed(r.peak_mib, 1) << " MiB (bound " << fixed(bound_mib, 1) << ")\n";
        // Both the existence of a limit and the ratio are required to pass.
        verdicts.check(limit > 0 && ratio <= 2.0,
                       name + " alone: CPU = " + fixed(ratio) + " x codec limit <= 2");
        verdicts.check(r.peak_mib <= bound_mib, name + " alone: peak " + fixed(r.peak_mib, 1) +
                                                    " MiB <= " + fixed(bound_mib, 1) + " MiB");
    }
}

// The first entry named "mission" is decoded whole into memory. The archive is expected to have
// one, otherwise this throws.
std::string mission_of(const fs::path& archive) {
    quenwick::zip::Reader reader(archive);
    for (const auto& file : reader.files()) {
        if (file.name == "mission") return entry_data(reader, file);
    }
    throw std::runtime_error("no mission in " + archive.string());
}

void run_text_rates(const fs::path& archive, Verdicts& verdicts) {
    const std::string text = mission_of(archive);
    std::cout << "\n== clean_mission_text on the " << fixed(text.size() / mb, 1)
              << " MB mission text (best of 3, by CPU time; load " << load_average() << ")\n";
    struct Case {
        std::string title;
        TargetMods mods;
        int passes;
    };
    // passes counts the passes over the text. With five names the text counts five times, so a 50
    // MB text cleaned in 0.5 s of CPU scores 50 × 5 / 0.5 = 500 MB/s per pass.
    const std::vector<Case> cases = {
        {"Radical", std::nullopt, 1},
        {"Targeted, one name", std::vector<std::string>{"VPC_Objects"}, 1},
        {"Targeted, five names", quenwick::bench::targeted_mods(), 5},
    };
    // One thread: its CPU time is what the clock shows on an idle machine, and it stays true
    // when other work shares the cores.
    for (const Case& c : cases) {
        // The best CPU and the best wall time are kept apart, so they can come from different
        // runs.
        double best_cpu = 1e9, best_wall = 1e9;
        for (int r = 0; r < 3; ++r) {
            const double wall = now();
            const double cpu = thread_cpu();
            // The edited text goes into memory whose pages are mapped in, as in a cleaning.
            std::string room;
            // The reservation happens after both clocks are read, so mapping in its pages counts
            // in the measured time.
            quenwick::reserve_prefaulted(room, text.size());
            const quenwick::CleanResult result =
                quenwick::clean_mission_text(text, c.mods, std::move(room));
            best_cpu = std::min(best_cpu, thread_cpu() - cpu);
            best_wall = std::min(best_wall, now() - wall);
            // A case that finds nothing is still timed and checked; the note only shows it.
            if (!result.modified) std::cout << "    (" << c.title << ": nothing found)\n";
        }
        const double rate = text.size() / mb * c.passes / best_cpu;
        std::cout << "    " << c.title << ": " << fixed(best_cpu * 1000, 1) << " ms CPU ("
                  << fixed(best_wall * 1000, 1) << " ms wall), " << fixed(rate, 0)
                  << " MB/s per pass\n";
        verdicts.check(rate >= 300, "clean_mission_text " + c.title + ": " + fixed(rate, 0) +
                                        " MB/s per pass >= 300");
    }
}

// A snapshot of the whole process. The difference between two snapshots gives the wall time, CPU,
// kernel time and fresh pages touched in between.
struct Usage {
    double wall = 0;
    double cpu = 0;  // every thread of the process, user and system
    double system = 0;
    long faults = 0;  // minor page faults: fresh memory touched

    // CPU here sums user and kernel time of every thread, unlike thread_cpu.
    static Usage now_usage() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        Usage u;
        u.wall = now();
        u.system = static_cast<double>(usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_stime.tv_usec) * 1e-6;
        u.cpu = u.system + static_cast<double>(usage.ru_utime.tv_sec) +
                static_cast<double>(usage.ru_utime.tv_usec) * 1e-6;
        u.faults = usage.ru_minflt;
        return u;
    }
};

// The steps of one cleaning as process_mission takes them, each told by the cleaning itself as
// it begins and ends. The backup's second half runs beside extract and edit, so its span
// overlaps theirs, and the CPU and faults of overlapping steps are counted in each.
class StepClock final : public quenwick::CleaningObserver {
public:
    // began and ended are both the start snapshot until step_ended closes the span and sets done.
    struct Span {
        quenwick::CleaningStep step;
        Usage began;
        Usage ended;
        bool done = false;
    };

    // The snapshot is taken before the lock, so waiting for the lock is not part of it.
    void step_began(quenwick::CleaningStep step) override {
        const Usage now = Usage::now_usage();
        const std::lock_guard<std::mutex> hold(mutex_);
        spans_.push_back(Span{step, now, now});
    }
    // Closes the most recent open span of the same step by searching from the back. An end with no
    // open span to match is ignored.
    void step_ended(quenwick::CleaningStep step) override {
        const Usage now = Usage::now_usage();
        const std::lock_guard<std::mutex> hold(mutex_);
        for (auto span = spans_.rbegin(); span != spans_.rend(); ++span) {
            if (span->step == step && !span->done) {
                span->ended = now;
                span->done = true;
                break;
            }
        }
    }
    // Returns a copy taken under the lock, so the caller can read it while steps are still being
    // reported.
    std::vector<Span> spans() {
        const std::lock_guard<std::mutex> hold(mutex_);
        return spans_;
    }

private:
    // Guards spans_, since steps begin and end on different threads (the backup runs beside
    // extract and edit).
    std::mutex mutex_;
    std::vector<Span> spans_;
};

// The steps of one cleaning of an archive, then the writer and the codecs alone on the same
// bytes: where the time of process_mission goes.
void run_phases(const Options& options, const fs::path& source) {
    std::cout << "\n== Phases of one Radical cleaning of " << source.filename().string()
              << " (load " << load_average() << ")\n"
              << "    step                      from s    wall s    CPU s  system s   MB/s   page "
                 "faults\n";
    // Works on a copy in its own folder, so the source stays untouched and serves as the original
    // for the comparisons further down.
    const fs::path folder = options.work / "phases";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path archive = folder / source.filename();
    fs::copy_file(source, archive);
    const ArchiveFacts facts = facts_of(archive);
    const double archive_mb = static_cast<double>(fs::file_size(archive)) / mb;
    // The native rules and a null target list make this a Radical cleaning as the product would
    // run it here.
    const quenwick::PlatformRules rules = quenwick::PlatformRules::native();

    StepClock clock;
    const Usage before = Usage::now_usage();
    const std::string status = quenwick::process_mission(archive, std::nullopt, rules, &clock);
    const Usage after = Usage::now_usage();
    // Every phase figure would be meaningless for a failed cleaning, so the run stops there.
    if (status != "All mods removed.") throw std::runtime_error("the cleaning failed: " + status);
    // Pads names shorter than 24 characters out to 24, otherwise adds one space. Throughput is the
    // megabytes over the span's wall time, and 0 when no time passed.
    auto line = [](const std::string& what, double from, const Usage& began, const Usage& ended,
                   double megabytes) {
        const double wall = ended.wall - began.wall;
        std::cout << "    " << what << std::string(what.size() < 24 ? 24 - what.size() : 1, ' ')
                  << fixed(from, 3) << "   " << fixed(wall, 3) << "   "
                  << fixed(ended.cpu - began.cpu, 3) << "   "
                  << fixed(ended.system - began.system, 3) << "   "
                  << fixed(wall > 0 ? megabytes / wall : 0, 0) << "   "
                  << ended.faults - began.faults << "\n";
    };
    for (const StepClock::Span& span : clock.spans()) {
        using quenwick::CleaningStep;
        // Each step's rate is taken on the bytes it handles: open and backup on the archive file,
        // edit on the mission text, and every other step on all the uncompressed entries.
        const double megabytes =
            span.step == CleaningStep::open || span.step == CleaningStep::backup ? archive_mb
            : span.step == CleaningStep::edit ? facts.mission / mb
                                              : facts.uncompressed / mb;
        // from is the start of the step, counted from the snapshot taken before process_mission.
        line(std::string(quenwick::step_name(span.step)), span.began.wall - before.wall, span.began,
             span.ended, megabytes);
    }
    line("process_mission", 0, before, after, facts.uncompressed / mb);
    // The read-back as the rebuild does it, on one thread: an entry whose compressed bytes are
    // the source's is checked by their CRC-32, every other one decoded.
    Usage start = Usage::now_usage();
    {
        const quenwick::zip::Reader original(source);
        // Pointers into the original reader's headers, valid only while original lives, which this
        // block scope ensures.
        std::map<std::string, const quenwick::zip::FileHeader*> originals;
        for (const auto& file : original.files()) originals[file.name] = &file;
        const quenwick::zip::Reader back(archive);
        quenwick::zip::ThreadBuffers buffers;
        for (const auto& entry : back.files()) {
            const auto found = originals.find(entry.name);
            // An entry counts as copied when its source was Deflate and has the same CRC-32 and
            // the same compressed size.
            const bool copied = found != originals.end() && found->second->method == 8 &&
                                found->second->crc32 == entry.crc32 &&
                                found->second->compressed_size == entry.compressed_size;
            if (copied) {
                back.compressed_crc32(entry, buffers);
            } else {
                back.verify(entry);
            }
        }
    }
    line("  a read-back check", 0, start, Usage::now_usage(), facts.uncompressed / mb);
    // Compared with the CPU of the whole process_mission, which covers every thread.
    const CodecLimit limit = codec_limit(source, archive);
    std::cout << "    codec limit, one thread: " << fixed(limit.cpu(), 3) << " s CPU (decoding "
              << fixed(limit.decode, 3) << " s, Deflate 6 of the mission and non-Deflate entries "
              << fixed(limit.deflate, 3) << " s); process_mission took x"
              << fixed((after.cpu - before.cpu) / limit.cpu(), 2) << " of it in CPU\n";

    // The writer alone, and the codecs alone on one thread, on the same entries: the rebuilt
    // archive unpacked again, its files in its order.
    const fs::path unpacked = folder / "work";
    fs::create_directories(unpacked);
    std::vector<quenwick::zip::FileSource> sources;
    {
        quenwick::zip::Reader reader(archive);
        for (const auto& file : reader.files()) {
            // Entry names are converted to a native path; create_directories makes folders for
            // nested names.
            const fs::path target = unpacked / quenwick::path_from_utf8(file.name);
            fs::create_directories(target.parent_path());
            reader.extract_to_file(file, target);
            // The mode 0100644 is a regular file with permissions rw-r--r--, and every file gets
            // the current time.
            sources.push_back({file.name, target, std::time(nullptr), 0100644});
        }
    }
    // Prints the span since start and then restarts it, so reports that follow each other measure
    // back-to-back intervals.
    auto report = [&](const std::string& what, double megabytes) {
        line(what, 0, start, Usage::now_usage(), megabytes);
        start = Usage::now_usage();
    };
    // Restarted here so the unpacking above is not counted in the first writer's time.
    start = Usage::now_usage();
    // threads 0 is reported as all cores and 1 as one thread, as the labels below say.
    for (unsigned threads : {0u, 1u}) {
        const fs::path rebuilt = folder / ("rebuilt-" + std::to_string(threads) + ".miz");
        quenwick::zip::WriterOptions writer_options;
        writer_options.threads = threads;
        {
            quenwick::zip::Writer writer(rebuilt, writer_options);
            for (const auto& s : sources) writer.add(s);
            writer.finish();
        }
        report(threads == 0 ? "zip::Writer, all cores" : "zip::Writer, one thread",
               facts.uncompressed / mb);
    }
    {
        quenwick::zip::Reader reader(archive);
        libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
        // Level 0 makes libdeflate emit stored blocks; it times copying the entries that do not
        // compress.
        libdeflate_compressor* storer = libdeflate_alloc_compressor(0);
        double compress = 0, store = 0, zlib_cpu = 0, zlib_wall = 0;
        std::uint64_t compressible = 0;
        std::string packed, zlib_out;
        for (const auto& file : reader.files()) {
            const std::string data = entry_data(reader, file);
            const std::size_t bound = libdeflate_deflate_compress_bound(compressor, data.size());
            if (packed.size() < bound) packed.assign(bound, '\0');
            double c = thread_cpu();
            const std::size_t size = libdeflate_deflate_compress(
                compressor, data.data(), data.size(), packed.data(), packed.size());
            compress += thread_cpu() - c;
            // An entry counts as incompressible when level 6 saves less than 2%. A 1000-byte entry
            // packed to 985 gives 98500 ≥ 98000, so it is timed again as stored blocks.
            if (size * 100 >= data.size() * 98) {
                c = thread_cpu();
                libdeflate_deflate_compress(storer, data.data(), data.size(), packed.data(),
                                            packed.size());
                store += thread_cpu() - c;
            } else {
                compressible += data.size();
            }
            // zlib level 6 on every entry, for comparison with libdeflate on the same bytes.
            zlib6(data, zlib_out, zlib_cpu, zlib_wall);
        }
        libdeflate_free_compressor(compressor);
        libdeflate_free_compressor(storer);
        std::cout << "    codecs alone, one thread, CPU s: zlib 6 " << fixed(zlib_cpu, 3)
                  << ", libdeflate 6 " << fixed(compress, 3) << "; "
                  << fixed((facts.uncompressed - compressible) / mb, 1)
                  << " MB do not compress (< 2%): libdeflate 0 (stored blocks) " << fixed(store, 3)
                  << " s for them\n";
    }
    fs::remove_all(folder);
}

// The straightforward route, for comparison: a plain Python zipfile script that backs up,
// extracts, applies the edit's regular expression and rebuilds every archive with zlib level 6.
constexpr std::string_view python_route_script = R"PY(import os, re, shutil, sys, tempfile, zipfile
mode, folder = sys.argv[1], sys.argv[2]
names = sys.argv[3:]
block = re.compile(r'(\["requiredModules"\]\s*=\s*\{)(.*?)(\},)', re.S)
for archive in sorted(os.listdir(folder)):
    if not archive.endswith('.miz'):
        continue
    path = os.path.join(folder, archive)
    shutil.copyfile(path, path + '.backup')
    work = tempfile.mkdtemp(dir=folder)
    with zipfile.ZipFile(path) as z:
        z.extractall(work)
    mission = os.path.join(work, 'mission')
    with open(mission, encoding='utf-8', newline='') as f:
        text = f.read()
    if mode == 'radical':
        text = block.sub(lambda m: m.group(1) + '\n    ' + m.group(3), text)
    else:
        for name in names:
            text = re.sub(r'\["' + re.escape(name) + r'"\]\s*=\s*"[^\n]*?",?\s*', '', text)
    with open(mission, 'w', encoding='utf-8', newline='') as f:
        f.write(text)
    new = path + '.new'
    with zipfile.ZipFile(new, 'w', zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        for root, dirs, files in os.walk(work):
            for file in files:
                full = os.path.join(root, file)
                z.write(full, os.path.relpath(full, work))
    os.replace(new, path)
    shutil.rmtree(work)
)PY";

double run_python_route(const std::string& mode, const fs::path& folder, const fs::path& script,
                        const std::string& pin) {
    std::string command = pin + "python3 " + shell_quote(script.string()) + " " + mode + " " +
                          shell_quote(folder.string());
    // Targeted mode passes each mod name to the script as its own argument, after the folder.
    if (mode != "radical") {
        for (const std::string& name : quenwick::bench::targeted_mods()) command += " " + name;
    }
    // The time includes starting the interpreter, which is part of what a user of the script would
    // wait for.
    const double start = now();
    // A non-zero exit from the shell or the script stops the benchmark with an exception.
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
    return now() - start;
}

// The size zlib level 6 gives for the entries we compressed (those not copied as they stood
// in the source archive), against ours.
struct CompressedSizes {
    std::uint64_t ours = 0;
    std::uint64_t zlib = 0;
    std::uint64_t copied_entries = 0;
    std::uint64_t compressed_entries = 0;
};

// Compares only the entries the cleaning compressed itself. cpu gathers the zlib time across
// calls, while wall stays local and is dropped.
CompressedSizes compressed_sizes(const fs::path& source, const fs::path& rebuilt, double& cpu) {
    CompressedSizes sizes;
    const quenwick::zip::Reader before(source);
    const quenwick::zip::Reader after(rebuilt);
    std::map<std::string, const quenwick::zip::FileHeader*> originals;
    for (const auto& file : before.files()) originals[file.name] = &file;
    std::string out;
    double wall = 0;
    for (const auto& file : after.files()) {
        const auto found = originals.find(file.name);
        // The same test as in run_phases: a Deflate source entry with the same CRC-32 and
        // compressed size counts as copied.
        const bool copied = found != originals.end() && found->second->method == 8 &&
                            found->second->crc32 == file.crc32 &&
                            found->second->compressed_size == file.compressed_size;
        const std::string data = entry_data(after, file);
        // zlib runs on every entry, copied ones too, so cpu covers them all even though only
        // compressed entries enter the sizes.
        const std::uint64_t zlib = zlib6(data, out, cpu, wall);
        if (copied) {
            ++sizes.copied_entries;
            continue;
        }
        ++sizes.compressed_entries;
        sizes.ours += file.compressed_size;
        sizes.zlib += zlib;
    }
    return sizes;
}

// The cores a configuration runs on: all of them, or pinned to two with taskset.
struct CoreSet {
    std::string name;
    std::string pin;  // the prefix of the command lines
    // Divides the codec limit and sets the thread count of write_floor.
    double cores = 1;
    // Only the all-cores set also checks wall time against the floor and how many cores were busy.
    bool all = true;
};

// The time to write and sync what a cleaning of the folder must write, on threads threads: for
// each archive its backup (the original's bytes) and its new archive (the rebuilt bytes), each a
// new file beside the archive, sent to disk. The bytes are read into memory first, and the files
// removed after.
double write_floor(const std::vector<fs::path>& originals, const std::vector<fs::path>& rebuilt,
                   const fs::path& folder, unsigned threads) {
    // Reads every original and then every rebuilt archive into memory before the clock starts, so
    // reading is not counted.
    std::vector<std::string> contents;
    for (const std::vector<fs::path>* files : {&originals, &rebuilt}) {
        for (const fs::path& file : *files) {
            std::ifstream in(file, std::ios::binary);
            contents.emplace_back(std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>());
        }
    }
    fs::create_directories(folder);
    // A shared counter hands each file to exactly one thread; each thread takes the next index
    // until they run out.
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        // next++ on the atomic fetches and advances in one step, so no two threads get the same i.
        for (std::size_t i; (i = next++) < contents.size();) {
            const fs::path file = folder / ("file-" + std::to_string(i));
            const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            // A file that cannot be opened is skipped without a report.
            if (fd < 0) continue;
            std::size_t done = 0;
            // write can accept fewer bytes than asked, so the loop continues from where it
            // stopped; it gives up on an error or a zero.
            while (done < contents[i].size()) {
                const ssize_t n = ::write(fd, contents[i].data() + done, contents[i].size() - done);
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
            ::fsync(fd);
            ::close(fd);
        }
    };
    const double start = now();
    std::vector<std::thread> pool;
    // At least one thread, even when threads is 0.
    for (unsigned t = 0; t < std::max(threads, 1u); ++t) pool.emplace_back(work);
    for (std::thread& thread : pool) thread.join();
    // Only the writing threads are timed; the removal below is left out.
    const double seconds = now() - start;
    fs::remove_all(folder);
    return seconds;
}

std::vector<CoreSet> core_sets() {
    const long online = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
    std::vector<CoreSet> sets = {
        {"all " + std::to_string(online) + " cores", "", static_cast<double>(online), true}};
    // The pinned set is added only with more than two cores and when taskset can run the no-op
    // command true.
    if (online > 2 && std::system("taskset -c 0,1 true >/dev/null 2>&1") == 0) {
        sets.push_back({"pinned to two cores", "taskset -c 0,1 ", 2, false});
    }
    return sets;
}

void run_real_shaped(const std::string& mode, const std::string& title, const Options& options,
                     const std::vector<fs::path>& corpus, Verdicts& verdicts) {
    std::uint64_t uncompressed = 0, largest = 0, input_bytes = 0;
    for (const fs::path& a : corpus) {
        const ArchiveFacts f = facts_of(a);
        uncompressed += f.uncompressed;
        largest = std::max(largest, f.largest_entry);
        input_bytes += fs::file_size(a);
    }
    // The script is written once into the work folder and run by python3 for every repeat.
    const fs::path script = options.work / "python_route.py";
    {
        std::ofstream file(script);
        file << python_route_script;
    }
    const fs::path ours_folder = options.work / (mode + "-real");
    const fs::path python_folder = options.work / (mode + "-real-python");
    const double bound_mib = memory_bound_mib(largest);
    // Measured during the first core set only and reused for the other, since the codec work does
    // not depend on pinning.
    std::optional<CodecLimit> limit;
    for (const CoreSet& set : core_sets()) {
        const std::string what = title + " (real-shaped, " + set.name + ")";
        std::cout << "\n== " << title << ", real-shaped folder of " << corpus.size()
                  << " archives, " << set.name << " (load " << load_average() << ")\n";
        ChildResult best;
        double python_best = 0;
        std::vector<fs::path> kept;
        // Alternating, so that a change of load falls on both alike.
        for (int r = 0; r < std::max(options.repeat, 2); ++r) {
            std::vector<fs::path> made = fresh_folder(ours_folder, corpus, 1);
            const ChildResult result = spawn_child(mode, ours_folder, set.pin);
            if (!result.ran || result.errors > 0) {
                verdicts.check(false, what + ": every archive cleaned");
                return;
            }
            if (!best.ran || result.seconds < best.seconds) {
                const double peak = std::max(best.peak_mib, result.peak_mib);
                best = result;
                best.peak_mib = peak;
                // These paths are the same on every round, so at the end they hold the last
                // round's output, whichever round was fastest.
                kept = made;
            }
            best.peak_mib = std::max(best.peak_mib, result.peak_mib);
            // The script gets its own fresh copies each round, so it never works on archives
            // already cleaned.
            fresh_folder(python_folder, corpus, 1);
            const double python = run_python_route(mode, python_folder, script, set.pin);
            // 0 stands for "no time yet"; after that the lowest time is kept.
            python_best = python_best == 0 ? python : std::min(python_best, python);
            std::cout << "    run " << r + 1 << ": ours " << fixed(result.seconds, 3)
                      << " s, Python " << fixed(python, 3) << " s (load " << load_average()
                      << ")\n";
        }
        fs::remove_all(python_folder);
        if (!limit) {
            // Once for the mode, on the archives as this run rebuilt them, with the sizes that
            // zlib level 6 gives for the entries we compress.
            limit.emplace();
            double zlib_cpu = 0;
            CompressedSizes sizes;
            // One copy of each archive, so kept[i] pairs with corpus[i].
            for (std::size_t i = 0; i < kept.size(); ++i) {
                limit->add(codec_limit(corpus[i], kept[i]));
                const CompressedSizes s = compressed_sizes(corpus[i], kept[i], zlib_cpu);
                sizes.ours += s.ours;
                sizes.zlib += s.zlib;
                sizes.copied_entries += s.copied_entries;
                sizes.compressed_entries += s.compressed_entries;
            }
            // With no entries compressed by the cleaning the ratio is taken as 1.0, which passes.
            const double size_ratio =
                sizes.zlib == 0 ? 1.0
                                : static_cast<double>(sizes.ours) / static_cast<double>(sizes.zlib);
            std::cout << "    input archives        " << fixed(input_bytes / mb, 1) << " MB ("
                      << fixed(uncompressed / mb, 1) << " MB of entries)\n"
                      << "    codec limit           " << fixed(limit->cpu(), 3)
                      << " s CPU on one core: decoding every entry " << fixed(limit->decode, 3)
                      << " s, Deflate 6 of the edited missions and non-Deflate entries "
                      << fixed(limit->deflate, 3) << " s\n"
                      << "    entries copied        " << sizes.copied_entries << ", compressed "
                      << sizes.compressed_entries << ": " << sizes.ours << " bytes, zlib-6 "
                      << sizes.zlib << " (x" << fixed(size_ratio, 4) << ")\n";
            verdicts.check(size_ratio <= 1.01, title + " (real-shaped): entries we compress = " +
                                                   fixed(size_ratio, 4) + " x zlib-6 <= 1.01");
        }
        // Measured in this run, as the limit is: the backups and new archives written and synced.
        const double floor_io = write_floor(corpus, kept, options.work / (mode + "-real-writes"),
                                            static_cast<unsigned>(set.cores));
        fs::remove_all(ours_folder);
        const fs::path double_folder = options.work / (mode + "-real-2x");
        const ChildResult two =
            best_child(mode, double_folder, corpus, 2, options.repeat, nullptr, set.pin);
        fs::remove_all(double_folder);

        // A script taking 12 s against 0.8 s for ours gives a speedup of 15.
        const double speedup = python_best / best.seconds;
        const double limit_wall = limit->cpu() / set.cores;
        // The floor is whichever is slower: the codec limit spread over the cores, or writing the
        // files.
        const double floor = std::max(limit_wall, floor_io);
        const double cpu_ratio = best.cpu / limit->cpu();
        const double wall_ratio = best.seconds / floor;
        // CPU over wall time, in cores: 6.4 s of CPU in 1.0 s means 6.4 cores busy.
        const double busy = best.cpu / std::max(best.seconds, 1e-9);
        const double kernel_share = best.system / std::max(best.cpu, 1e-9);
        std::cout << "    ours (best)           " << fixed(best.seconds, 3) << " s; CPU "
                  << fixed(best.cpu, 2) << " s = " << fixed(best.cpu / best.seconds, 2)
                  << " cores busy; kernel " << fixed(best.system, 2) << " s ("
                  << fixed(100 * best.system / std::max(best.cpu, 1e-9), 0) << "% of CPU)\n"
                  << "    Python route (best)   " << fixed(python_best, 3) << " s: x"
                  << fixed(speedup, 2) << " of ours\n"
                  << "    floor                 " << fixed(floor, 3)
                  << " s: the larger of the codec "
                  << "limit / " << set.cores << " cores (" << fixed(limit_wall, 3)
                  << " s) and writing and syncing the backups and new archives ("
                  << fixed(floor_io, 3) << " s)\n"
                  << "    ours / codec limit    CPU x" << fixed(cpu_ratio, 2) << "; wall x"
                  << fixed(wall_ratio, 2) << " of the floor\n"
                  << "    peak memory           " << fixed(best.peak_mib, 1) << " MiB; bound "
                  << fixed(bound_mib, 1) << " MiB\n";
        if (two.ran && two.errors == 0) {
            std::cout << "    2x folder             " << fixed(two.seconds, 3) << " s (x"
                      << fixed(two.seconds / best.seconds, 2) << ")\n";
        }
        // A smaller speedup is required when pinned to two cores, since ours gets fewer cores to
        // spread its work over.
        const double need = set.all ? 12.0 : 5.0;
        verdicts.check(speedup >= need, what + ": Python route / ours = " + fixed(speedup) +
                                            " >= " + fixed(need, 0) +
                                            (set.all ? std::string(" (aim 15)") : std::string()));
        verdicts.check(cpu_ratio <= 1.5,
                       what + ": CPU = " + fixed(cpu_ratio) + " x codec limit <= 1.5");
        if (set.all) {
            verdicts.check(wall_ratio <= 2.0,
                           what + ": wall = " + fixed(wall_ratio) + " x the floor <= 2");
            // Six of eight: three quarters of the cores.
            verdicts.check(
                busy >= 0.75 * set.cores,
                what + ": " + fixed(busy, 2) + " cores busy >= " + fixed(0.75 * set.cores, 1));
        }
        verdicts.check(kernel_share <= 0.10,
                       what + ": kernel " + fixed(100 * kernel_share, 0) + "% of the CPU <= 10%");
        verdicts.check(best.peak_mib <= bound_mib && two.peak_mib <= bound_mib,
                       what + ": peak " + fixed(std::max(best.peak_mib, two.peak_mib), 1) +
                           " MiB <= " + fixed(bound_mib, 1) + " MiB");
        // Allows 2.1 times the 1x time: with 1.000 s at 1x, the 2x folder must finish within 2.100
        // s.
        verdicts.check(two.ran && two.errors == 0 && two.seconds <= 2.1 * best.seconds,
                       what + ": 2x folder " + fixed(two.seconds, 3) + " s <= 2.1 x " +
                           fixed(best.seconds, 3) + " s");
    }
}

int run(const Options& options) {
    std::cout << "Quenwick cleaning benchmark: " << sysconf(_SC_NPROCESSORS_ONLN)
              << " cores online, load " << load_average() << "\n";
    const double generation_start = now();
    // Returns the archives of today's corpus. run_phases and run_text_rates use the last of them.
    const std::vector<fs::path> corpus = quenwick::bench::ensure_corpus(options.corpus);
    std::cout << "corpus " << options.corpus.string() << " (ready in "
              << fixed(now() - generation_start, 1) << " s)\n";
    for (const fs::path& archive : corpus) {
        const ArchiveFacts f = facts_of(archive);
        std::cout << "    " << archive.filename().string() << ": " << f.entries << " entries, "
                  << fixed(f.uncompressed / mb, 1) << " MB of entries in "
                  << fixed(fs::file_size(archive) / mb, 1) << " MB, mission "
                  << fixed(f.mission / mb, 1) << " MB, largest entry "
                  << fixed(f.largest_entry / mib, 2) << " MiB\n";
    }

    fs::create_directories(options.work);
    if (options.phases) {
        // --phases prints figures only, checks no target, and returns 0.
        run_phases(options, corpus.back());
        fs::remove_all(options.work);
        return 0;
    }
    Verdicts verdicts;
    // The real-shaped folder runs first, in Radical and then Targeted mode.
    if (options.real_shaped) {
        const double start = now();
        const std::vector<fs::path> real =
            quenwick::bench::ensure_real_shaped_corpus(options.corpus / "real-shaped");
        std::cout << "real-shaped corpus ready in " << fixed(now() - start, 1) << " s\n";
        run_real_shaped("radical", "Radical", options, real, verdicts);
        run_real_shaped("targeted", "Targeted, names present", options, real, verdicts);
    }
    if (options.today) {
        // The Radical configuration fills limits, which run_per_archive reads by index, so that
        // order must stay.
        std::vector<CodecLimit> limits;
        run_configuration("radical", "Radical", options, corpus, verdicts, &limits);
        run_configuration("targeted", "Targeted, five names", options, corpus, verdicts, nullptr);
        run_per_archive(options, corpus, limits, verdicts);
        run_text_rates(corpus.back(), verdicts);
    }
    // The work folder is removed before the summary, and after every configuration has run.
    fs::remove_all(options.work);

    std::cout << "\n== Targets (load " << load_average() << ")\n";
    for (const std::string& line : verdicts.lines) std::cout << "    " << line << "\n";
    // Exit status 1 when any target failed.
    return verdicts.all ? 0 : 1;
}

[[noreturn]] void usage() {
    std::cerr << "usage: cleaning_bench [--corpus DIR] [--copies N] [--repeat R] [--work DIR] "
                 "[--phases] [--today-only | --real-only]\n";
    // Exit status 2 for a bad command line, the same status main returns when an exception
    // escapes.
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::vector<std::string> args(argv + 1, argv + argc);
        // Child mode is recognised only as exactly "--child MODE FOLDER".
        if (args.size() == 3 && args[0] == "--child") return run_child(args[1], args[2]);
        Options options;
        for (std::size_t i = 0; i < args.size(); ++i) {
            // Takes the argument that follows and advances i past it. A flag with nothing after it
            // ends in usage().
            auto value = [&]() -> std::string {
                if (i + 1 >= args.size()) usage();
                return args[++i];
            };
            if (args[i] == "--corpus") {
                options.corpus = value();
            } else if (args[i] == "--copies") {
                // atoi gives 0 for text that is not a number, which the clamp turns into 1.
                options.copies = std::max(1, std::atoi(value().c_str()));
            } else if (args[i] == "--repeat") {
                options.repeat = std::max(1, std::atoi(value().c_str()));
            } else if (args[i] == "--work") {
                options.work = value();
            } else if (args[i] == "--phases") {
                options.phases = true;
            } else if (args[i] == "--today-only") {
                options.real_shaped = false;
            } else if (args[i] == "--real-only") {
                options.today = false;
            } else {
                usage();
            }
        }
        // The default work folder is unique to this process because its id is in the name.
        if (options.work.empty()) {
            options.work = fs::temp_directory_path() /
                           ("quenwick-bench-" + std::to_string(static_cast<long>(getpid())));
        }
        return run(options);
    } catch (const std::exception& e) {
        std::cerr << "cleaning_bench: " << e.what() << "\n";
        return 2;
    }
}
