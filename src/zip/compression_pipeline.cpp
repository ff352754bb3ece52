#include "zip/compression_pipeline.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>
#include <variant>

#include "platform/native_file.hpp"
#include "workers/worker_pool.hpp"
#include "zip/crc32.hpp"
#include "zip/deflate_encoder.hpp"
#include "zip/reusable_buffer.hpp"
#include "zip/zip_reader.hpp"

namespace quenwick::zip {

namespace {

// Whatever the entries, this much compressed or waiting data may always be in flight.
constexpr std::uint64_t base_budget = std::uint64_t{64} << 20;

std::unique_ptr<unsigned char[]> copy_of(const unsigned char* data, std::size_t size) {
    auto copy = std::make_unique_for_overwrite<unsigned char[]>(std::max<std::size_t>(size, 1));
    std::memcpy(copy.get(), data, size);
    return copy;
}

}  // namespace

std::atomic<bool> CompressionPipeline::simulate_memory_exhaustion{false};

std::uint64_t CompressionJob::total_compressed_size() const {
    std::uint64_t total = compressed_size;
    for (const CompressedPiece& piece : pieces) total += piece.compressed_size;
    return total;
}

// What a thread keeps from job to job, and from archive to archive: entries of similar sizes then
// reuse memory that is already mapped in. A pool thread keeps it while idle, so it keeps no more
// than a piece's buffers (1 MiB of input at the usual piece size) or kept_limit each: a few MiB a
// worker, within the fixed need that each archive side by side is counted for.
struct CompressionPipeline::Worker {
    static constexpr std::size_t kept_limit = std::size_t{4} << 20;
    explicit Worker(int deflate_level) : level(deflate_level), deflater(deflate_level) {}
    void trim() {
        input.release_above(kept_limit);
        output.release_above(kept_limit);
    }
    int level;
    WholeDeflater deflater;
    ReusableBuffer input;   // an entry's bytes, all written by the read
    ReusableBuffer output;  // compressed data, of which text fills only a small part
};

namespace {

// std::visit over lambdas.
template <typename... Calls>
struct Overloaded : Calls... {
    using Calls::operator()...;
};
// Spelt out for the compilers that do not deduce an aggregate's arguments (clang 14).
template <typename... Calls>
Overloaded(Calls...) -> Overloaded<Calls...>;

// Runs a step on the job's file; a failure of the system's becomes the job's, running out of
// memory reported as such.
template <typename Step>
bool on_source(JobFailure& failure, Step step) {
    try {
        return step();
    } catch (const std::system_error& error) {
        failure = {error.code() == std::errc::not_enough_memory ? JobFault::out_of_memory
                                                                : JobFault::cannot_read,
                   error.code()};
    } catch (const std::bad_alloc&) {
        failure = {JobFault::out_of_memory, {}};
    }
    return false;
}

// Reads size bytes; at_end: they must be the last of the file. Sets the job's fault when they
// are not all there.
bool read_exactly(NativeFile& in, unsigned char* data, std::size_t size, bool at_end,
                  JobFailure& failure) {
    return on_source(failure, [&] {
        unsigned char beyond = 0;
        if (in.read_fully(data, size) == size && (!at_end || in.read_some(&beyond, 1) == 0)) {
            return true;
        }
        failure.fault = JobFault::changed;
        return false;
    });
}

bool open_source(NativeFile& in, const std::filesystem::path& path, JobFailure& failure) {
    return on_source(failure, [&] {
        in = NativeFile::open_to_read(path, NativeFile::Sharing::writers_too);
        return true;
    });
}

bool seek_source(NativeFile& in, std::uint64_t offset, JobFailure& failure) {
    return on_source(failure, [&] {
        in.seek(offset);
        return true;
    });
}

// Reads the job's bytes once (from its file or its archive, or takes them in memory) and
// compresses them in one call, or cuts them into pieces that the workers read and compress.
// Incompressible data is only marked, to be copied into stored blocks as it is written.
void prepare(CompressionJob& job, const PipelineOptions& options, WholeDeflater& deflater,
             ReusableBuffer& input, ReusableBuffer& output) {
    const auto size = static_cast<std::size_t>(job.size);
    NativeFile in;
    if (const auto* file = std::get_if<FromFile>(&job.bytes);
        file != nullptr && !open_source(in, file->path, job.failure)) {
        return;
    }
    const bool incompressible = std::visit(
        Overloaded{[&](const FromFile&) { return deflater.looks_incompressible(in, job.size); },
                   [&](const FromMemory& memory) {
                       return deflater.looks_incompressible(memory.data, job.size);
                   },
                   [&](const FromEntry& from) {
                       return deflater.looks_incompressible(
                           job.size,
                           [&from](std::uint64_t at, unsigned char* out, std::size_t length) {
                               return from.archive.read_raw_at(from.entry, at, out, length);
                           });
                   }},
        job.bytes);
    if (incompressible) {
        job.kind = JobKind::stored;
        return;
    }
    if (options.piece_size > 0 && job.size > options.piece_size) {
        // Pieces of equal size, as many as the piece size asks for.
        const std::uint64_t count = (job.size + options.piece_size - 1) / options.piece_size;
        const auto piece = static_cast<std::size_t>((job.size + count - 1) / count);
        job.pieces.reserve(static_cast<std::size_t>(count));
        for (std::size_t begin = 0; begin < size; begin += piece) {
            job.pieces.push_back(CompressedPiece{begin, std::min(piece, size - begin), 0, {}, 0});
        }
        return;
    }
    const unsigned char* const data =
        std::visit(Overloaded{[&](const FromFile&) -> const unsigned char* {
                                  unsigned char* read = input.reserve(size, true);
                                  if (!seek_source(in, 0, job.failure) ||
                                      !read_exactly(in, read, size, true, job.failure)) {
                                      return nullptr;
                                  }
                                  in.close_quietly();
                                  return read;
                              },
                              [](const FromMemory& memory) { return memory.data; },
                              [&](const FromEntry& from) -> const unsigned char* {
                                  unsigned char* read = input.reserve(size, true);
                                  if (from.archive.read_raw_at(from.entry, 0, read, size))
                                      return read;
                                  job.failure.fault = JobFault::source_unreadable;
                                  return nullptr;
                              }},
                   job.bytes);
    if (data == nullptr) return;
    job.crc32 = crc32(0, data, size);
    unsigned char* out = output.reserve(WholeDeflater::bound(size), false);
    job.compressed_size = deflater.compress(data, size, out);
    if (job.compressed_size == 0) {
        job.failure.fault = JobFault::deflate_failed;
        return;
    }
    job.compressed = copy_of(out, job.compressed_size);
}

// The piece's bytes: in place in memory, or read into input from the archive or the file; nullptr
// with the failure set when they cannot be read.
const unsigned char* piece_data(const CompressionJob& job, const CompressedPiece& piece, bool last,
                                ReusableBuffer& input, JobFailure& failure) {
    return std::visit(
        Overloaded{[&](const FromFile& file) -> const unsigned char* {
                       unsigned char* read = input.reserve(piece.size, true);
                       NativeFile in;
                       if (open_source(in, file.path, failure) &&
                           seek_source(in, piece.begin, failure) &&
                           read_exactly(in, read, piece.size, last, failure)) {
                           return read;
                       }
                       return nullptr;
                   },
                   [&](const FromMemory& memory) -> const unsigned char* {
                       return memory.data + piece.begin;
                   },
                   [&](const FromEntry& from) -> const unsigned char* {
                       unsigned char* read = input.reserve(piece.size, true);
                       if (from.archive.read_raw_at(from.entry, piece.begin, read, piece.size)) {
                           return read;
                       }
                       failure.fault = JobFault::source_unreadable;
                       return nullptr;
                   }},
        job.bytes);
}

}  // namespace

CompressionPipeline::CompressionPipeline(PipelineOptions options)
    : options_(options),
      team_(*this, options_.threads != 0 ? options_.threads : WorkerPool::shared().threads()) {}

CompressionPipeline::~CompressionPipeline() = default;

CompressionPipeline::Worker* CompressionPipeline::thread_worker(int level) noexcept {
    try {
        if (!WorkerPool::on_pool_thread()) {
            if (!caller_worker_ || caller_worker_->level != level) {
                caller_worker_.reset();
                caller_worker_ = std::make_unique<Worker>(level);
            }
            return caller_worker_.get();
        }
        // A pool thread never ends: its worker is kept for the process, and no thread's own
        // object with a destructor is made (the MinGW runtime destroys those after freeing
        // their storage, when a thread ends).
        thread_local Worker* kept = nullptr;
        if (kept == nullptr || kept->level != level) {
            delete kept;
            kept = nullptr;
            kept = new Worker(level);
        }
        return kept;
    } catch (...) {
        return nullptr;
    }
}

// At least three of the largest jobs fit, so one job is always admitted when none is in flight,
// and the peak stays under 64 MiB or six times the largest entry.
std::uint64_t CompressionPipeline::budget() const {
    return std::max(base_budget, 3 * largest_charge_);
}

bool CompressionPipeline::next_admissible() {
    while (next_job_ < jobs_.size() && (jobs_[next_job_].kind == JobKind::streamed ||
                                        jobs_[next_job_].kind == JobKind::copied)) {
        ++next_job_;
    }
    if (next_job_ >= jobs_.size()) return false;
    return in_flight_ == 0 || in_flight_ + jobs_[next_job_].charge <= budget();
}

void CompressionPipeline::run_job(CompressionJob& job, Worker& worker) {
    try {
        if (simulate_memory_exhaustion) throw std::bad_alloc();
        prepare(job, options_, worker.deflater, worker.input, worker.output);
    } catch (const std::bad_alloc&) {
        job.failure = {JobFault::out_of_memory, {}};
    } catch (...) {
        job.failure = {JobFault::unexpected, {}};
    }
    worker.trim();
}

void CompressionPipeline::run_piece(CompressionJob& job, std::size_t index, Worker& worker) {
    CompressedPiece& piece = job.pieces[index];
    const bool last = index + 1 == job.pieces.size();
    // The failure is the piece's own until finish_piece() decides whether it is the job's.
    JobFailure failure;
    try {
        if (simulate_memory_exhaustion) throw std::bad_alloc();
        const unsigned char* data = piece_data(job, piece, last, worker.input, failure);
        if (data != nullptr) {
            piece.crc32 = crc32(0, data, piece.size);
            unsigned char* out = worker.output.reserve(WholeDeflater::bound(piece.size), false);
            const std::size_t size = worker.deflater.compress_piece(data, piece.size, last, out);
            if (size == 0) {
                failure.fault = JobFault::deflate_failed;
            } else {
                piece.compressed = copy_of(out, size);
                piece.compressed_size = size;
            }
        }
    } catch (const std::bad_alloc&) {
        failure = {JobFault::out_of_memory, {}};
    } catch (...) {
        failure = {JobFault::unexpected, {}};
    }
    worker.trim();
    std::lock_guard lock(team_.mutex());
    finish_piece(job, failure);
}

// What the workers may take now: the pieces not yet taken, and the next job if it is admitted.
// Called with the lock held.
std::size_t CompressionPipeline::takeable() {
    std::size_t count = next_admissible() ? 1 : 0;
    for (const CompressionJob* job : pieced_) count += job->pieces.size() - job->next_piece;
    return count;
}

// One job or one piece, for a task of the team or for the waiting caller. Called with the lock
// held; pieces of a job already begun come first: it is the one the archive waits for.
void CompressionPipeline::take_one(std::unique_lock<std::mutex>& lock) noexcept {
    Worker* const worker = thread_worker(options_.level);
    if (!pieced_.empty()) {
        CompressionJob& job = *pieced_.front();
        const std::size_t index = job.next_piece++;
        if (job.next_piece == job.pieces.size()) pieced_.pop_front();
        team_.wake();
        lock.unlock();
        if (worker != nullptr) {
            run_piece(job, index, *worker);
        } else {
            std::lock_guard relock(team_.mutex());
            finish_piece(job, {JobFault::out_of_memory, {}});
        }
        lock.lock();
        return;
    }
    CompressionJob& job = jobs_[next_job_++];
    in_flight_ += job.charge;
    team_.wake();
    lock.unlock();
    if (worker != nullptr) {
        run_job(job, *worker);
    } else {
        job.failure = {JobFault::out_of_memory, {}};
    }
    lock.lock();
    if (!job.failure.any() && !job.pieces.empty()) {
        job.pieces_left = job.pieces.size();
        // The queue's own memory may be the one thing that runs out.
        try {
            pieced_.push_back(&job);
        } catch (...) {
            job.failure = {JobFault::out_of_memory, {}};
        }
    }
    if (job.failure.any() || job.pieces.empty()) settle(job);
    team_.wake();
}

// Counts the job's memory as it now stands and marks it done. Called with the lock held.
void CompressionPipeline::settle(CompressionJob& job) {
    if (!job.failure.any() && !job.pieces.empty()) {
        job.crc32 = job.pieces.front().crc32;
        for (std::size_t i = 1; i < job.pieces.size(); ++i) {
            job.crc32 = crc32_join(job.crc32, job.pieces[i].crc32, job.pieces[i].size);
        }
    }
    // Read again from the archive, the bytes must be those that extraction checked.
    if (const auto* from = std::get_if<FromEntry>(&job.bytes);
        from != nullptr && !job.failure.any() && job.kind == JobKind::in_memory &&
        job.crc32 != from->entry.crc32) {
        job.failure.fault = JobFault::source_changed;
    }
    std::uint64_t held = 0;
    if (!job.failure.any()) {
        held = job.total_compressed_size();
    } else {
        job.compressed.reset();
        job.pieces.clear();
        job.compressed_size = 0;
    }
    in_flight_ -= job.charge - held;
    job.charge = held;
    job.done = true;
    team_.changed();
}

// Called with the lock held.
void CompressionPipeline::finish_piece(CompressionJob& job, JobFailure failure) {
    if (failure.any() && !job.failure.any()) {
        job.failure = failure;
        // The pieces not yet taken are given up.
        job.pieces_left -= job.pieces.size() - job.next_piece;
        if (job.next_piece < job.pieces.size()) std::erase(pieced_, &job);
        job.next_piece = job.pieces.size();
    }
    if (--job.pieces_left == 0) settle(job);
}

void CompressionPipeline::add(FileSource source, JobBytes bytes, std::uint64_t size, JobKind kind) {
    CompressionJob job{
        .source = std::move(source), .bytes = std::move(bytes), .size = size, .kind = kind};
    std::lock_guard lock(team_.mutex());
    if (job.kind == JobKind::in_memory && job.size > options_.in_memory_limit) {
        job.kind = JobKind::streamed;
    }
    if (job.kind == JobKind::in_memory) {
        job.charge = job.size + WholeDeflater::bound(job.size);
        largest_charge_ = std::max(largest_charge_, job.charge);
    }
    job.done = job.kind == JobKind::copied;
    jobs_.push_back(std::move(job));
    team_.wake();
}

CompressionJob* CompressionPipeline::front(bool wait) {
    std::unique_lock lock(team_.mutex());
    if (jobs_.empty()) return nullptr;
    CompressionJob& job = jobs_.front();
    if (job.kind == JobKind::streamed) return &job;
    if (!job.done && !wait) return nullptr;
    team_.wait_until(lock, [&job] { return job.done; });
    return &job;
}

void CompressionPipeline::pop_front() {
    std::lock_guard lock(team_.mutex());
    in_flight_ -= jobs_.front().charge;
    jobs_.pop_front();
    if (next_job_ > 0) --next_job_;
    team_.wake();
}

void CompressionPipeline::stop() noexcept { team_.stop(); }

}  // namespace quenwick::zip
