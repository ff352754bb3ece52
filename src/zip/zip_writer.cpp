#include "zip/zip_writer.hpp"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "zip/deflate_encoder.hpp"
#include "zip/dos_time.hpp"
#include "zip/file_handle.hpp"
#include "zip/memory_pages.hpp"
#include "zip/record_encoding.hpp"
#include "zip/reusable_buffer.hpp"
#include "zip/zip64_rules.hpp"
#include "zip/zip_error.hpp"
#include "zip/zip_records.hpp"

namespace quenwick::zip {

namespace {

// Whatever the entries, this much compressed or waiting data may always be in flight.
constexpr std::uint64_t base_budget = std::uint64_t{64} << 20;

// A slice of an entry, read and compressed on its own (see WholeDeflater::compress_piece).
struct Piece {
    std::uint64_t begin = 0;
    std::size_t size = 0;
    std::uint32_t crc32 = 0;  // of the slice alone
    std::unique_ptr<unsigned char[]> compressed;
    std::size_t compressed_size = 0;
};

struct Job {
    FileSource source;
    std::uint64_t size = 0;    // measured when added
    bool streamed = false;     // too large for memory: compressed with zlib as it is written
    bool stored = false;       // incompressible: copied into stored blocks as it is written
    bool done = false;         // the workers have finished with it
    std::uint64_t charge = 0;  // its bytes counted against the budget while in flight
    std::uint32_t crc32 = 0;
    // Compressed in one piece:
    std::unique_ptr<unsigned char[]> compressed;
    std::size_t compressed_size = 0;
    // Compressed in pieces, on whichever workers are free:
    std::vector<Piece> pieces;
    std::size_t next_piece = 0;   // the next one a worker may take
    std::size_t pieces_left = 0;  // taken or not, not yet finished
    std::string error;            // why a worker failed: completes "cannot add entry 'name' ..."
};

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// What a worker keeps from job to job: entries of similar sizes then reuse memory that is already
// mapped in.
struct Worker {
    explicit Worker(int level) : deflater(level) {}
    WholeDeflater deflater;
    ReusableBuffer input;   // an entry's bytes, all written by the read
    ReusableBuffer output;  // compressed data, of which text fills only a small part
};

// Why a piece failed, in the words that complete "cannot add entry 'name' ...".
class PieceFault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::unique_ptr<unsigned char[]> copy_of(const unsigned char* data, std::size_t size) {
    auto copy = std::make_unique_for_overwrite<unsigned char[]>(std::max<std::size_t>(size, 1));
    std::memcpy(copy.get(), data, size);
    return copy;
}

}  // namespace

struct Writer::State {
    std::string archive;  // quoted, for messages
    WriterOptions options;
    FileHandle file;
    std::uint64_t offset = 0;  // bytes written so far
    std::vector<FileHeader> written;

    std::mutex mutex;
    std::condition_variable work_ready;
    std::condition_variable job_done;
    std::deque<Job> jobs;      // added and not yet written, in order
    std::size_t next_job = 0;  // index in jobs of the next one a worker may take
    std::deque<Job*> pieced;   // jobs with pieces no worker has taken yet, in order
    std::uint64_t in_flight = 0;
    std::uint64_t largest_charge = 0;
    bool stopping = false;
    bool failed = false;
    bool finished = false;
    std::vector<std::thread> workers;

    std::string entry(const FileSource& source) const {
        return "cannot add entry '" + source.name + "' to " + archive;
    }

    // At least three of the largest jobs fit, so one job is always admitted when none is in
    // flight, and the peak stays under 64 MiB or six times the largest entry.
    std::uint64_t budget() const { return std::max(base_budget, 3 * largest_charge); }

    bool next_admissible() {
        while (next_job < jobs.size() && jobs[next_job].streamed) ++next_job;
        if (next_job >= jobs.size()) return false;
        return in_flight == 0 || in_flight + jobs[next_job].charge <= budget();
    }

    void work() {
        std::unique_ptr<Worker> worker;
        std::unique_lock lock(mutex);
        for (;;) {
            work_ready.wait(lock, [&] { return stopping || !pieced.empty() || next_admissible(); });
            if (stopping) return;
            if (!pieced.empty()) {
                // Pieces of a job already begun come first: it is the one the archive waits for.
                Job& job = *pieced.front();
                const std::size_t index = job.next_piece++;
                if (job.next_piece == job.pieces.size()) pieced.pop_front();
                lock.unlock();
                std::string error;
                try {
                    if (!worker) worker = std::make_unique<Worker>(options.level);
                    compress_piece(job, index, *worker);
                } catch (const PieceFault& e) {
                    error = e.what();
                } catch (const std::exception& e) {
                    error = std::string("while compressing: ") + e.what();
                }
                lock.lock();
                finish_piece(job, std::move(error));
            } else {
                Job& job = jobs[next_job++];
                in_flight += job.charge;
                lock.unlock();
                try {
                    if (!worker) worker = std::make_unique<Worker>(options.level);
                    prepare(job, *worker);
                } catch (const std::exception& e) {
                    job.error = std::string("while compressing: ") + e.what();
                }
                lock.lock();
                if (!job.error.empty() || job.pieces.empty()) {
                    settle(job);
                } else {
                    job.pieces_left = job.pieces.size();
                    pieced.push_back(&job);
                }
            }
            work_ready.notify_all();
        }
    }

    // Counts the job's memory as it now stands and marks it done.
    void settle(Job& job) {
        std::uint64_t held = 0;
        if (job.error.empty()) {
            held = job.compressed_size;
            for (const Piece& piece : job.pieces) held += piece.compressed_size;
        } else {
            job.compressed.reset();
            job.pieces.clear();
        }
        if (!job.pieces.empty()) {
            job.crc32 = job.pieces.front().crc32;
            for (std::size_t i = 1; i < job.pieces.size(); ++i) {
                job.crc32 = static_cast<std::uint32_t>(crc32_combine(
                    job.crc32, job.pieces[i].crc32, static_cast<z_off_t>(job.pieces[i].size)));
            }
        }
        in_flight -= job.charge - held;
        job.charge = held;
        job.done = true;
        job_done.notify_all();
    }

    void finish_piece(Job& job, std::string error) {
        if (!error.empty() && job.error.empty()) {
            job.error = std::move(error);
            // The pieces not yet taken are given up.
            job.pieces_left -= job.pieces.size() - job.next_piece;
            if (job.next_piece < job.pieces.size()) std::erase(pieced, &job);
            job.next_piece = job.pieces.size();
        }
        if (--job.pieces_left == 0) settle(job);
    }

    // Reads the job's file once and compresses it in one call, or cuts it into pieces that the
    // workers read and compress. Incompressible files are only marked, to be copied as they are
    // written.
    void prepare(Job& job, Worker& worker) {
        const auto size = static_cast<std::size_t>(job.size);
        FileHandle in(job.source.path, "rb");
        if (!in.is_open()) {
            job.error = "its file cannot be read: " + last_error_text();
            return;
        }
        if (worker.deflater.looks_incompressible(in, job.size)) {
            job.stored = true;
            return;
        }
        if (options.piece_size > 0 && job.size > options.piece_size) {
            // Pieces of equal size, as many as the piece size asks for.
            const std::uint64_t count = (job.size + options.piece_size - 1) / options.piece_size;
            const auto piece = static_cast<std::size_t>((job.size + count - 1) / count);
            for (std::size_t begin = 0; begin < size; begin += piece) {
                job.pieces.push_back(Piece{begin, std::min(piece, size - begin), 0, nullptr, 0});
            }
            return;
        }
        unsigned char* data = worker.input.reserve(size, true);
        if (!in.seek(0) || !read_exactly(in, data, size, true, job.error)) return;
        in.close();
        job.crc32 = static_cast<std::uint32_t>(libdeflate_crc32(0, data, size));
        unsigned char* out = worker.output.reserve(WholeDeflater::bound(size), false);
        job.compressed_size = worker.deflater.compress(data, size, out);
        if (job.compressed_size == 0) {
            job.error = "Deflate failed";
            return;
        }
        job.compressed = copy_of(out, job.compressed_size);
    }

    // Reads size bytes; at_end: they must be the last of the file. Sets error when they are not
    // all there.
    static bool read_exactly(FileHandle& in, unsigned char* data, std::size_t size, bool at_end,
                             std::string& error) {
        if (in.read(data, size) && (!at_end || std::fgetc(in.get()) == EOF)) return true;
        error = std::feof(in.get()) || !std::ferror(in.get())
                    ? "its file changed while being archived"
                    : "its file cannot be read: " + last_error_text();
        return false;
    }

    static void compress_piece(Job& job, std::size_t index, Worker& worker) {
        Piece& piece = job.pieces[index];
        const bool last = index + 1 == job.pieces.size();
        FileHandle in(job.source.path, "rb");
        if (!in.is_open()) {
            throw PieceFault("its file cannot be read: " + last_error_text());
        }
        unsigned char* data = worker.input.reserve(piece.size, true);
        std::string error;
        if (!in.seek(piece.begin)) error = "its file cannot be read: " + last_error_text();
        if (error.empty()) read_exactly(in, data, piece.size, last, error);
        if (!error.empty()) throw PieceFault(error);
        piece.crc32 = static_cast<std::uint32_t>(libdeflate_crc32(0, data, piece.size));
        unsigned char* out = worker.output.reserve(WholeDeflater::bound(piece.size), false);
        const std::size_t size = worker.deflater.compress_piece(data, piece.size, last, out);
        if (size == 0) throw PieceFault("Deflate failed");
        piece.compressed = copy_of(out, size);
        piece.compressed_size = size;
    }

    FileHeader header_for(const FileSource& source) const {
        FileHeader header;
        header.name = source.name;
        header.raw_name = source.name;
        header.flags = is_ascii(source.name) ? 0 : flag_utf8;
        header.method = method_deflate;
        const DosTime dos = to_dos_time(source.modified);
        header.modified_time = dos.time;
        header.modified_date = dos.date;
        header.external_attrs = source.mode << 16;
        header.local_header_offset = offset;
        return header;
    }

    void set_versions(FileHeader& header, bool zip64) const {
        const std::uint16_t version = zip64 ? version_zip64 : version_default;
        header.reader_version = version;
        header.creator_version = static_cast<std::uint16_t>((options.host_system << 8) | version);
    }

    void write(const FileSource& source, const void* data, std::size_t size) {
        if (!file.write(data, size)) {
            throw Error(entry(source) + ": cannot write: " + last_error_text());
        }
        offset += size;
    }

    // Flushing after each entry lets a full disk name the entry that did not fit.
    void flush(const FileSource& source) {
        if (std::fflush(file.get()) != 0) {
            throw Error(entry(source) + ": cannot write: " + last_error_text());
        }
    }

    void write_compressed(const Job& job) {
        std::uint64_t compressed_size = job.compressed_size;
        for (const Piece& piece : job.pieces) compressed_size += piece.compressed_size;
        FileHeader header = header_for(job.source);
        header.crc32 = job.crc32;
        header.uncompressed_size = job.size;
        header.compressed_size = compressed_size;
        const Zip64Fields zip64 = zip64_fields(job.size, compressed_size, offset);
        set_versions(header, zip64.any());
        header.extra = encode_zip64_extra(header, zip64);
        const std::string local = encode_local_header(header, zip64.sizes);
        write(job.source, local.data(), local.size());
        if (job.compressed) write(job.source, job.compressed.get(), job.compressed_size);
        for (const Piece& piece : job.pieces) {
            write(job.source, piece.compressed.get(), piece.compressed_size);
        }
        flush(job.source);
        written.push_back(std::move(header));
    }

    // Writes an entry as its file is read: an incompressible one copied into stored blocks, a
    // large one compressed with zlib. Its CRC-32 and sizes are then written back into the local
    // header.
    void write_streamed(const Job& job) {
        FileHandle in(job.source.path, "rb");
        if (!in.is_open()) {
            throw Error(entry(job.source) + ": its file cannot be read: " + last_error_text());
        }
        FileHeader header = header_for(job.source);
        header.uncompressed_size = job.size;
        const std::uint64_t largest = job.stored ? stored_size(job.size) : streamed_bound(job.size);
        const bool zip64_sizes = zip64_fields(job.size, largest, 0).sizes;
        const std::string local = encode_local_header(header, zip64_sizes);
        write(job.source, local.data(), local.size());
        const auto sink = [&](const unsigned char* data, std::size_t size) {
            write(job.source, data, size);
        };
        StreamedResult result;
        try {
            result = job.stored ? store_stream(in, job.size, sink)
                                : deflate_stream(in, job.size, options.level, sink);
        } catch (const Error&) {
            throw;
        } catch (const std::exception& e) {
            throw Error(entry(job.source) + ": " + e.what());
        }
        header.crc32 = result.crc32;
        header.compressed_size = result.compressed_size;
        const std::string crc = encode_local_crc(header);
        const std::string sizes = encode_local_sizes(header, zip64_sizes);
        if (!file.seek(header.local_header_offset + local_crc_offset) ||
            !file.write(crc.data(), crc.size()) ||
            !file.seek(header.local_header_offset + local_sizes_offset(header, zip64_sizes)) ||
            !file.write(sizes.data(), sizes.size()) || !file.seek(offset)) {
            throw Error(entry(job.source) + ": cannot write: " + last_error_text());
        }
        flush(job.source);
        Zip64Fields zip64 =
            zip64_fields(job.size, result.compressed_size, header.local_header_offset);
        zip64.sizes = zip64.sizes || zip64_sizes;
        set_versions(header, zip64.any());
        header.extra = encode_zip64_extra(header, zip64);
        written.push_back(std::move(header));
    }

    // Writes the finished jobs at the head of the queue; with wait, every job. Entries that are
    // copied or compressed as they are written wait for finish(), so that adding never stalls.
    void write_ready(bool wait) {
        std::unique_lock lock(mutex);
        while (!jobs.empty()) {
            Job& job = jobs.front();
            if (job.streamed) {
                if (!wait) return;
                lock.unlock();
                write_streamed(job);
                lock.lock();
            } else {
                if (!job.done && !wait) return;
                job_done.wait(lock, [&] { return job.done; });
                if (!job.error.empty()) throw Error(entry(job.source) + ": " + job.error);
                if (job.stored && !wait) return;
                lock.unlock();
                if (job.stored) {
                    write_streamed(job);
                } else {
                    write_compressed(job);
                }
                lock.lock();
                in_flight -= job.charge;
            }
            jobs.pop_front();
            if (next_job > 0) --next_job;
            work_ready.notify_all();
        }
    }

    void start_workers() {
        unsigned count =
            options.threads != 0 ? options.threads : std::thread::hardware_concurrency();
        count = std::max(count, 1u);
        for (unsigned i = 0; i < count; ++i) workers.emplace_back([this] { work(); });
    }

    void stop_workers() noexcept {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        work_ready.notify_all();
        for (std::thread& worker : workers) {
            if (worker.joinable()) worker.join();
        }
        workers.clear();
    }

    void add(FileSource source) {
        if (source.name.empty() || source.name.size() > u16_limit) {
            throw Error(entry(source) + ": its name is empty or too long");
        }
        std::error_code code;
        const std::uintmax_t size = std::filesystem::file_size(source.path, code);
        if (code) throw Error(entry(source) + ": its file cannot be read: " + code.message());
        {
            std::lock_guard lock(mutex);
            Job& job = jobs.emplace_back();
            job.source = std::move(source);
            job.size = size;
            job.streamed = size > options.in_memory_limit;
            if (!job.streamed) {
                job.charge = size + WholeDeflater::bound(size);
                largest_charge = std::max(largest_charge, job.charge);
            }
        }
        work_ready.notify_all();
        write_ready(false);
    }

    std::vector<FileHeader> finish() {
        write_ready(true);
        stop_workers();
        const std::uint64_t directory_offset = offset;
        std::string directory;
        for (const FileHeader& header : written) {
            const Zip64Fields zip64 = zip64_fields(header.uncompressed_size, header.compressed_size,
                                                   header.local_header_offset);
            directory += encode_central_header(header, zip64);
        }
        directory += encode_directory_end(written.size(), directory_offset, directory.size(),
                                          static_cast<std::uint16_t>(options.host_system << 8));
        if (!file.write(directory.data(), directory.size()) ||
            (options.flush_to_disk ? !file.flush_to_disk() : std::fflush(file.get()) != 0) ||
            !file.close()) {
            throw Error("cannot write " + archive + ": " + last_error_text());
        }
        offset += directory.size();
        return std::move(written);
    }

    // Runs one of the operations; after any failure the workers are stopped and the writer is
    // left failed.
    template <typename Operation>
    auto guarded(Operation operation) {
        if (failed) throw Error("cannot write " + archive + ": an earlier step failed");
        if (finished) throw Error("cannot write " + archive + ": it is already finished");
        try {
            return operation();
        } catch (const Error&) {
            failed = true;
            stop_workers();
            throw;
        } catch (const std::exception& e) {
            failed = true;
            stop_workers();
            throw Error("cannot write " + archive + ": " + e.what());
        }
    }
};

Writer::Writer(const std::filesystem::path& path, WriterOptions options)
    : state_(std::make_unique<State>()) {
    state_->archive = quoted_name(path);
    state_->options = options;
    state_->file = FileHandle(path, "wb");
    if (!state_->file.is_open()) {
        throw Error("cannot create " + state_->archive + ": " + last_error_text());
    }
    try {
        state_->start_workers();
    } catch (const std::system_error& e) {
        state_->stop_workers();
        throw Error("cannot write " + state_->archive + ": " + e.what());
    }
}

Writer::~Writer() { state_->stop_workers(); }

void Writer::add(FileSource file) {
    state_->guarded([&] { state_->add(std::move(file)); });
}

std::vector<FileHeader> Writer::finish() {
    return state_->guarded([&] {
        std::vector<FileHeader> headers = state_->finish();
        state_->finished = true;
        return headers;
    });
}

}  // namespace quenwick::zip
