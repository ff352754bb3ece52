#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <variant>
#include <vector>

#include "workers/task_team.hpp"
#include "zip/zip_format.hpp"
#include "zip/zip_writer.hpp"

namespace quenwick::zip {

class Reader;

// Why a job failed. A code and the system's error, so that a worker never needs memory to report
// a failure: the text is made on the thread that writes the entry.
enum class JobFault : std::uint8_t {
    none,
    cannot_read,     // error says why
    changed,         // the file is not the size it was when added
    deflate_failed,  // the compressor gave nothing
    out_of_memory,
    unexpected,  // any other exception of the compression code
    // For data read from an entry of an open archive:
    source_unreadable,  // its bytes cannot be read there
    source_changed,     // they no longer have the entry's CRC-32
};

struct JobFailure {
    JobFault fault = JobFault::none;
    std::error_code error;
    bool any() const { return fault != JobFault::none; }
};

// How an entry's data reaches the archive.
enum class JobKind : std::uint8_t {
    in_memory,  // compressed by the workers, whole or in pieces
    streamed,   // too large for memory: compressed with zlib as it is written
    stored,     // incompressible: copied into stored blocks as it is written
    copied,     // an entry of another archive, proven: its Deflate data is copied as it stands
};

// A slice of an entry, read and compressed on its own (see WholeDeflater::compress_piece).
struct CompressedPiece {
    std::uint64_t begin = 0;
    std::size_t size = 0;
    std::uint32_t crc32 = 0;  // of the slice alone
    std::unique_ptr<unsigned char[]> compressed;
    std::size_t compressed_size = 0;
};

// Where a job's bytes come from.
struct FromFile {
    std::filesystem::path path;
};
struct FromMemory {
    const unsigned char* data;  // kept by the caller until the job is written
};
// An entry of an open archive (both outlive the job): a Deflate one's data is copied as it stands
// (JobKind::copied); a stored one's bytes are read through the archive and compressed, and must
// still have the entry's CRC-32.
struct FromEntry {
    const Reader& archive;
    const FileHeader& entry;
};
using JobBytes = std::variant<FromFile, FromMemory, FromEntry>;

struct CompressionJob {
    FileSource source;
    JobBytes bytes;
    std::uint64_t size = 0;  // measured when added
    JobKind kind = JobKind::in_memory;
    bool done = false;         // the workers have finished with it
    std::uint64_t charge = 0;  // its bytes counted against the budget while in flight
    std::uint32_t crc32 = 0;
    // Compressed in one piece:
    std::unique_ptr<unsigned char[]> compressed{};
    std::size_t compressed_size = 0;
    // Compressed in pieces, on whichever workers are free:
    std::vector<CompressedPiece> pieces{};
    std::size_t next_piece = 0;   // the next one a worker may take
    std::size_t pieces_left = 0;  // taken or not, not yet finished
    JobFailure failure{};

    std::uint64_t total_compressed_size() const;
};

struct PipelineOptions {
    int level = 6;
    unsigned threads = 0;  // 0: one per thread of the shared pool
    std::uint64_t in_memory_limit = 0;
    std::uint64_t piece_size = 0;
};

// The entries of an archive, compressed by a team of the shared pool's tasks (TaskTeam) while
// earlier ones are written, and handed out in the order they were added. At most options.threads
// tasks work for one pipeline at once, each started only when there is work that no other will
// take, so no thread waits idle for it; the caller does the work while it waits whenever no task
// is at work. The memory held at once is bounded: a job is taken only while the data in flight
// (read, compressed or waiting to be written) stays within max(64 MiB, 3 x the largest job's
// charge). No exception leaves a worker: each failure is kept in its job as a JobFault.
class CompressionPipeline final : private TaskTeam::Work {
public:
    explicit CompressionPipeline(PipelineOptions options);
    ~CompressionPipeline();
    CompressionPipeline(const CompressionPipeline&) = delete;
    CompressionPipeline& operator=(const CompressionPipeline&) = delete;

    // Queues an entry of size bytes, compressed (or, for an entry of Deflate data marked
    // JobKind::copied, copied as it stands: the workers have nothing to do for it).
    void add(FileSource source, JobBytes bytes, std::uint64_t size,
             JobKind kind = JobKind::in_memory);

    // The oldest job, once the workers are done with it (a streamed one at once); with wait, it
    // waits for that. nullptr when there is none, or without wait when it is not done.
    CompressionJob* front(bool wait);
    // Drops the oldest job once it is written, freeing its memory.
    void pop_front();

    // Stops the workers, once those at work have finished their task; jobs not finished stay
    // so. Safe to call more than once.
    void stop() noexcept;

    // For tests: while set, every job a worker takes fails as if memory had run out.
    static std::atomic<bool> simulate_memory_exhaustion;

private:
    struct Worker;
    Worker* thread_worker(int level) noexcept;
    // The worker of a thread outside the pool that takes part: the caller who waits, the one
    // such thread.
    std::unique_ptr<Worker> caller_worker_;
    std::size_t takeable() override;
    void take_one(std::unique_lock<std::mutex>& lock) noexcept override;
    bool next_admissible();
    void run_job(CompressionJob& job, Worker& worker);
    void run_piece(CompressionJob& job, std::size_t index, Worker& worker);
    void settle(CompressionJob& job);
    void finish_piece(CompressionJob& job, JobFailure failure);
    std::uint64_t budget() const;

    PipelineOptions options_;
    std::deque<CompressionJob> jobs_;     // added and not yet written, in order
    std::size_t next_job_ = 0;            // index in jobs_ of the next one a worker may take
    std::deque<CompressionJob*> pieced_;  // jobs with pieces no worker has taken yet, in order
    std::uint64_t in_flight_ = 0;
    std::uint64_t largest_charge_ = 0;
    // Declared last: its tasks are done with the jobs before they go. Its lock guards them all.
    TaskTeam team_;
};

}  // namespace quenwick::zip
