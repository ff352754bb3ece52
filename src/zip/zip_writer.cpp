/*
 * Writes an archive entry by entry, feeding each added file, memory buffer or entry of another
 * archive into a CompressionPipeline and writing finished jobs through a RecordWriter strictly in
 * the order they were added. Entries compressed whole in memory are written as soon as they reach
 * the head of the queue. Streamed and stored entries are only written inside finish(), so later
 * entries wait behind them. Every public call runs through guarded(): after any exception the
 * workers are stopped and every later call throws. Deflate entries copied from an archive that
 * proved them exact are recorded in copied() under their entry index.
 */
#include "zip/zip_writer.hpp"

#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <variant>

#include "platform/path_status.hpp"
#include "platform/system_error.hpp"
#include "zip/compression_pipeline.hpp"
#include "zip/deflate_encoder.hpp"
#include "zip/record_writer.hpp"
#include "zip/zip_error.hpp"
#include "zip/zip_reader.hpp"

namespace quenwick::zip {

namespace {

// A stored entry's bytes, read in order through its open archive.
class EntryStreamSource final : public StreamSource {
public:
    // Keeps references only: the Reader and the header must outlive this source.
    EntryStreamSource(const Reader& archive, const FileHeader& entry)
        : archive_(archive), entry_(entry) {}
    // Fills the caller's buffer with exactly size bytes at the current position and returns it; a
    // short or failed read throws, and write_streamed turns that into an Error naming the entry.
    const unsigned char* next(std::size_t size, unsigned char* buffer) override {
        if (!archive_.read_raw_at(entry_, at_, buffer, size)) {
            throw std::runtime_error("its data cannot be read from the archive");
        }
        at_ += size;
        return buffer;
    }
    // Called once the stream has ended: the bytes consumed must add up to exactly the declared
    // uncompressed size.
    void check_end() override {
        if (at_ != entry_.uncompressed_size) {
            throw std::runtime_error("its data in the archive is not the size it declares");
        }
    }

private:
    const Reader& archive_;
    const FileHeader& entry_;
    std::uint64_t at_ = 0;
};

// The words that complete "cannot add entry 'name' to 'archive'" for a job's failure; memory
// exhaustion is thrown as std::bad_alloc.
std::string describe(const JobFailure& failure) {
    // Memory exhaustion is rethrown as std::bad_alloc so that guarded() lets it pass unchanged
    // instead of wrapping it in a message; none and unexpected fall through to the generic words.
    switch (failure.fault) {
        case JobFault::out_of_memory:
            throw std::bad_alloc();
        case JobFault::cannot_read:
            return "its file cannot be read: " + error_description(failure.error);
        case JobFault::changed:
            return "its file changed while being archived";
        case JobFault::deflate_failed:
            return "Deflate failed";
        case JobFault::source_unreadable:
            return "its data cannot be read from the archive";
        case JobFault::source_changed:
            return "its data in the archive no longer has its CRC-32";
        case JobFault::none:
        case JobFault::unexpected:
            break;
    }
    return "an unexpected failure while compressing";
}

}  // namespace

// entries_written is the index the next written entry gets, and copied pairs such indices with
// proven CRC-32s; failed and finished are checked by guarded() before every operation.
struct Writer::State {
    WriterOptions options;
    RecordWriter records;
    CompressionPipeline pipeline;
    bool failed = false;
    bool finished = false;
    std::size_t entries_written = 0;
    std::vector<CopiedEntry> copied;

    // records and pipeline read the member options, which holds its value by then only because it
    // is declared before them.
    State(const std::filesystem::path& path, const WriterOptions& writer_options)
        : options(writer_options),
          records(path, options.shown_as.empty() ? path : options.shown_as, options.host_system),
          pipeline({options.level, options.threads, options.in_memory_limit, options.piece_size}) {}

    void write_compressed(const CompressionJob& job) {
        // The sizes and CRC-32 are known before writing; the callback emits the first buffer, when
        // there is one, and then each piece in order.
        records.write_entry(job.source, job.crc32, job.size, job.total_compressed_size(),
                            [&](const ChunkSink& sink) {
                                if (job.compressed) sink(job.compressed.get(), job.compressed_size);
                                for (const CompressedPiece& piece : job.pieces) {
                                    sink(piece.compressed.get(), piece.compressed_size);
                                }
                            });
    }

    void write_copied(const CompressionJob& job) {
        // The original's CRC-32 and sizes are written unchanged and its compressed bytes are
        // copied without decoding.
        const FromEntry& from = std::get<FromEntry>(job.bytes);
        const FileHeader& original = from.entry;
        // Recorded under entries_written, which is this entry's own index because it is only
        // incremented after the entry is written.
        if (const auto proven = from.archive.proven_compressed_crc32(original)) {
            copied.push_back({entries_written, original, *proven});
        }
        records.write_entry(job.source, original.crc32, original.uncompressed_size,
                            original.compressed_size, [&](const ChunkSink& sink) {
                                from.archive.copy_compressed(original, [&](std::string_view chunk) {
                                    sink(reinterpret_cast<const unsigned char*>(chunk.data()),
                                         chunk.size());
                                });
                            });
    }

    // An incompressible entry copied into stored blocks, or a large one compressed with zlib,
    // as its file is read.
    void write_streamed(const CompressionJob& job) {
        // Declared before the sources so that the file stays open until file_source is destroyed.
        NativeFile in;
        std::optional<FileStreamSource> file_source;
        std::optional<MemoryStreamSource> memory_source;
        std::optional<EntryStreamSource> entry_source;
        // Non-null only for an entry read from another archive; it is used after streaming to
        // compare CRC-32s.
        const FromEntry* from_entry = std::get_if<FromEntry>(&job.bytes);
        if (const auto* file = std::get_if<FromFile>(&job.bytes)) {
            try {
                in = NativeFile::open_to_read(file->path, NativeFile::Sharing::writers_too);
            } catch (const std::system_error& failure) {
                throw Error(records.entry_context(job.source) +
                            ": its file cannot be read: " + error_description(failure));
            }
            file_source.emplace(in);
        } else if (const auto* memory = std::get_if<FromMemory>(&job.bytes)) {
            memory_source.emplace(std::string_view(reinterpret_cast<const char*>(memory->data),
                                                   static_cast<std::size_t>(job.size)));
        } else {
            entry_source.emplace(from_entry->archive, from_entry->entry);
        }
        StreamSource& source = file_source     ? static_cast<StreamSource&>(*file_source)
                               : memory_source ? static_cast<StreamSource&>(*memory_source)
                                               : static_cast<StreamSource&>(*entry_source);
        const bool stored = job.kind == JobKind::stored;
        // An upper bound on the entry's data, known before any of it is produced.
        const std::uint64_t largest = stored ? stored_size(job.size) : streamed_bound(job.size);
        records.write_produced_entry(
            job.source, job.size, largest, [&](const ChunkSink& sink) -> RecordWriter::Produced {
                try {
                    const StreamedResult result =
                        stored ? store_stream(source, job.size, sink)
                               : deflate_stream(source, job.size, options.level, sink);
                    // Read again from the archive, the bytes must be those that extraction checked.
                    if (from_entry != nullptr && result.crc32 != from_entry->entry.crc32) {
                        // A stored source entry re-read here must yield the CRC-32 it declares;
                        // otherwise its bytes are not those that extraction checked.
                        throw Error(records.entry_context(job.source) + ": " +
                                    describe({JobFault::source_changed, {}}));
                    }
                    return {result.crc32, result.compressed_size};
                } catch (const Error&) {
                    throw;
                } catch (const std::bad_alloc&) {
                    throw;
                } catch (const std::exception& e) {
                    throw Error(records.entry_context(job.source) + ": " + error_description(e));
                }
            });
    }

    // Writes the finished jobs at the head of the queue; with wait, every job. Entries that are
    // stored or compressed as they are written wait for finish(), so that adding never stalls.
    void write_ready(bool wait) {
        while (CompressionJob* job = pipeline.front(wait)) {
            // A failed job throws before anything of it is written, so the archive never holds a
            // partial entry for it.
            if (job->failure.any()) {
                throw Error(records.entry_context(job->source) + ": " + describe(job->failure));
            }
            switch (job->kind) {
                case JobKind::streamed:
                case JobKind::stored:
                    // Returns without popping, leaving the job at the head; every job behind it
                    // then waits until finish() calls this with wait.
                    if (!wait) return;
                    write_streamed(*job);
                    break;
                case JobKind::copied:
                    write_copied(*job);
                    break;
                case JobKind::in_memory:
                    write_compressed(*job);
                    break;
            }
            // Popped only after a successful write, so a throwing write leaves the job in the
            // queue while guarded() stops the pipeline.
            pipeline.pop_front();
            ++entries_written;
        }
    }

    void check_name(const FileSource& source) const {
        // The header's name length is a 16-bit field, so a name of 65536 bytes or more cannot be
        // written.
        if (source.name.empty() || source.name.size() > u16_limit) {
            throw Error(records.entry_context(source) + ": its name is empty or too long");
        }
    }

    void add(FileSource source) {
        check_name(source);
        std::error_code code;
        // The size is taken when the file is added; the pipeline reports a file whose data differs
        // later as changed.
        const std::uintmax_t size = path_file_size(source.path, code);
        if (code) {
            throw Error(records.entry_context(source) +
                        ": its file cannot be read: " + error_description(code));
        }
        FromFile file{source.path};
        pipeline.add(std::move(source), std::move(file), size);
        write_ready(false);
    }

    void add_memory(FileSource source, std::string_view bytes) {
        check_name(source);
        // Keeps the data pointer non-null for empty bytes, so that a zero-length FromMemory still
        // points somewhere.
        static constexpr unsigned char nothing = 0;  // empty bytes are still in memory
        const auto* data =
            bytes.empty() ? &nothing : reinterpret_cast<const unsigned char*>(bytes.data());
        pipeline.add(std::move(source), FromMemory{data}, bytes.size());
        write_ready(false);
    }

    void add_stored(FileSource source, const Reader& archive, const FileHeader& original) {
        check_name(source);
        // Its archive bytes are read as the uncompressed data, so the entry must be stored with
        // equal sizes.
        if (original.method != method_store ||
            original.compressed_size != original.uncompressed_size) {
            throw Error(records.entry_context(source) + ": its source entry is not stored");
        }
        pipeline.add(std::move(source), FromEntry{archive, original}, original.uncompressed_size);
        write_ready(false);
    }

    void add_copied(FileSource source, const Reader& archive, const FileHeader& original) {
        check_name(source);
        // Only Deflate data is copied as it stands, keeping the original's method, sizes and
        // CRC-32.
        if (original.method != method_deflate) {
            throw Error(records.entry_context(source) + ": its source entry is not Deflate");
        }
        pipeline.add(std::move(source), FromEntry{archive, original}, original.uncompressed_size,
                     JobKind::copied);
        write_ready(false);
    }

    std::vector<FileHeader> finish() {
        // Writes every remaining job before stopping the workers, and closes the records only
        // after both.
        write_ready(true);
        pipeline.stop();
        return records.finish(options.flush_to_disk);
    }

    // Runs one of the operations; after any failure the workers are stopped and the writer is
    // left failed.
    template <typename Operation>
    auto guarded(Operation operation) {
        // Once failed or finished, the writer refuses every operation, including finish().
        if (failed) throw Error("cannot write " + records.archive() + ": an earlier step failed");
        if (finished) throw Error("cannot write " + records.archive() + ": it is already finished");
        try {
            return operation();
        } catch (const Error&) {
            failed = true;
            pipeline.stop();
            throw;
        } catch (const std::bad_alloc&) {
            failed = true;
            pipeline.stop();
            throw;
        } catch (const std::exception& e) {
            failed = true;
            pipeline.stop();
            // Other standard exceptions are turned into Error naming the archive; every path marks
            // the writer failed and stops the workers first.
            throw Error("cannot write " + records.archive() + ": " + error_description(e));
        }
    }
};

// A system_error while creating the records is reported under shown_as when it is given, else
// under the path.
Writer::Writer(const std::filesystem::path& path, WriterOptions options) {
    try {
        state_ = std::make_unique<State>(path, options);
    } catch (const std::system_error& e) {
        throw Error("cannot write " +
                    quoted_name(options.shown_as.empty() ? path : options.shown_as) + ": " +
                    error_description(e));
    }
}

Writer::~Writer() = default;

void Writer::add(FileSource file) {
    // The lambda captures by reference and moves file inside, so the source is consumed only once
    // guarded() has passed its checks.
    state_->guarded([&] { state_->add(std::move(file)); });
}

void Writer::add_from_memory(FileSource file, std::string_view bytes) {
    state_->guarded([&] { state_->add_memory(std::move(file), bytes); });
}

void Writer::add_stored_entry(FileSource file, const Reader& archive, const FileHeader& original) {
    state_->guarded([&] { state_->add_stored(std::move(file), archive, original); });
}

void Writer::add_copied(FileSource file, const Reader& archive, const FileHeader& original) {
    state_->guarded([&] { state_->add_copied(std::move(file), archive, original); });
}

const std::vector<CopiedEntry>& Writer::copied() const { return state_->copied; }

std::vector<FileHeader> Writer::finish() {
    return state_->guarded([&] {
        std::vector<FileHeader> headers = state_->finish();
        // Set only after a successful finish; if finish throws, guarded() marks the writer failed
        // instead.
        state_->finished = true;
        return headers;
    });
}

}  // namespace quenwick::zip
