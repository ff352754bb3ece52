#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "zip/zip_format.hpp"
#include "zip/zip_writer.hpp"

namespace quenwick::zip {

class Reader;

// Why a job failed. A code and the system's error number, so that a worker never needs memory
// to report a failure: the text is made on the thread that writes the entry.
enum class JobFault : std::uint8_t {
    none,
    cannot_read,     // error_number says why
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
    int error_number = 0;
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

struct CompressionJob {
    FileSource source;
    std::uint64_t size = 0;  // measured when added
    // The data, when it is in memory that the caller keeps instead of in source.path.
    const unsigned char* memory = nullptr;
    // The entry of an open archive that the data comes from: a Deflate one's data is copied as
    // it stands (JobKind::copied); a stored one's bytes are read through the archive and
    // compressed, and must still have the entry's CRC-32.
    const Reader* original_archive = nullptr;
    const FileHeader* original = nullptr;
    JobKind kind = JobKind::in_memory;
    bool done = false;         // the workers have finished with it
    std::uint64_t charge = 0;  // its bytes counted against the budget while in flight
    std::uint32_t crc32 = 0;
    // Compressed in one piece:
    std::unique_ptr<unsigned char[]> compressed;
    std::size_t compressed_size = 0;
    // Compressed in pieces, on whichever workers are free:
    std::vector<CompressedPiece> pieces;
    std::size_t next_piece = 0;   // the next one a worker may take
    std::size_t pieces_left = 0;  // taken or not, not yet finished
    JobFailure failure;

    std::uint64_t total_compressed_size() const;
};

struct PipelineOptions {
    int level = 6;
    unsigned threads = 0;  // 0: one per core
    std::uint64_t in_memory_limit = 0;
    std::uint64_t piece_size = 0;
};

// The entries of an archive, compressed on threads of the shared pool (WorkerPool) while earlier
// ones are written, and handed out in the order they were added. At most options.threads tasks
// work for one pipeline at once, each started only when there is work that no other will take,
// so no thread waits idle for it; should the pool have no thread to give, the caller does the
// work while it waits. The memory held at once is bounded: a job is taken only while the data in
// flight (read, compressed or waiting to be written) stays within max(64 MiB, 3 x the largest
// job's charge). No exception leaves a worker: each failure is kept in its job as a JobFault.
class CompressionPipeline {
public:
    explicit CompressionPipeline(PipelineOptions options);
    ~CompressionPipeline();
    CompressionPipeline(const CompressionPipeline&) = delete;
    CompressionPipeline& operator=(const CompressionPipeline&) = delete;

    // Queues a file of size bytes.
    void add(FileSource source, std::uint64_t size);
    // Queues bytes in memory, which the caller keeps until the job is written.
    void add_memory(FileSource source, std::string_view bytes);
    // Queues an entry of an open archive whose Deflate data is copied as it stands (both outlive
    // the job); the workers have nothing to do for it.
    void add_copied(FileSource source, const Reader& original_archive, const FileHeader& original);
    // Queues a stored entry of an open archive (both outlive the job), whose bytes are read
    // through it and compressed.
    void add_stored(FileSource source, const Reader& original_archive, const FileHeader& original);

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
    // What a task queued in the pool holds: the pipeline, until it is gone.
    struct Ticket {
        std::mutex mutex;
        CompressionPipeline* pipeline = nullptr;
    };
    static Worker* thread_worker(int level) noexcept;
    static void start_queued(Ticket& ticket) noexcept;
    void drain() noexcept;
    void wake() noexcept;
    std::size_t takeable();
    bool next_admissible();
    void run_job(CompressionJob& job, Worker& worker);
    void run_piece(CompressionJob& job, std::size_t index, Worker& worker);
    void settle(CompressionJob& job);
    void finish_piece(CompressionJob& job, JobFailure failure);
    void queue(CompressionJob job);
    std::uint64_t budget() const;

    PipelineOptions options_;
    unsigned limit_ = 1;  // tasks at once
    std::mutex mutex_;
    std::condition_variable job_done_;
    std::condition_variable idle_;        // no task works for the pipeline
    std::deque<CompressionJob> jobs_;     // added and not yet written, in order
    std::size_t next_job_ = 0;            // index in jobs_ of the next one a worker may take
    std::deque<CompressionJob*> pieced_;  // jobs with pieces no worker has taken yet, in order
    std::uint64_t in_flight_ = 0;
    std::uint64_t largest_charge_ = 0;
    unsigned active_ = 0;   // tasks queued or at work
    unsigned pending_ = 0;  // of those, queued and not yet at work
    bool stopping_ = false;
    std::shared_ptr<Ticket> ticket_ = std::make_shared<Ticket>();
};

}  // namespace quenwick::zip
