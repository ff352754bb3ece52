#include "zip/zip_reader.hpp"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <system_error>

#include "platform/memory_pages.hpp"
#include "platform/native_file.hpp"
#include "platform/system_error.hpp"
#include "workers/worker_pool.hpp"
#include "zip/archive_input.hpp"
#include "zip/central_directory.hpp"
#include "zip/compressed_chunks.hpp"
#include "zip/crc32.hpp"
#include "zip/decompressors.hpp"
#include "zip/record_cursor.hpp"
#include "zip/zip_error.hpp"

namespace quenwick::zip {

namespace {

// WinZip's AES encryption shows as method 99.
constexpr std::uint16_t method_aes = 99;

std::string shown_name(const std::filesystem::path& path, const ReaderOptions& options) {
    return quoted_name(options.shown_as.empty() ? path : options.shown_as);
}

// The target opened for writing, created or replaced. An empty file made beforehand is written
// in place: truncating it, even empty, makes some file systems write it out as it closes.
NativeFile open_for_extraction(const std::filesystem::path& target) {
    try {
        NativeFile existing = NativeFile::open_to_write_in_place(target);
        if (existing.identity().size == 0) return existing;
    } catch (const std::system_error&) {  // none there, or none to write in place
    }
    return NativeFile::create_to_write(target);
}

}  // namespace

ThreadBuffers::ThreadBuffers() : buffers_(std::make_unique<DecodeBuffers>()) {}
ThreadBuffers::~ThreadBuffers() = default;

ThreadBuffers* ThreadBuffers::of_this_thread() {
    if (!WorkerPool::on_pool_thread()) return nullptr;
    // A pool thread never ends, so its buffers are never freed; and a thread's own object with a
    // destructor is no choice for a thread that ends, since the MinGW runtime destroys such
    // objects after it has freed their storage.
    thread_local ThreadBuffers* kept = nullptr;
    if (kept == nullptr) kept = new ThreadBuffers;
    return kept;
}

ThreadBuffers& ThreadBuffers::of_this_thread_or(ThreadBuffers& own) {
    ThreadBuffers* const kept = of_this_thread();
    return kept != nullptr ? *kept : own;
}

void ThreadBuffers::trim() noexcept {
    for (ReusableBuffer* buffer :
         {&buffers_->compressed, &buffers_->uncompressed, &buffers_->chunk}) {
        if (!buffer->busy) buffer->release_above(kept_limit);
    }
}

struct Reader::State {
    std::unique_ptr<ArchiveInput> input;
    std::string archive;  // quoted, for messages
    ReaderOptions options;
    std::vector<FileHeader> files;
    std::vector<std::uint64_t> data_offsets;  // of each entry of files
    // Of each entry of files, once extracted and proven (see proven_compressed_crc32); each
    // element is written by the one thread that extracts its entry.
    mutable std::vector<std::optional<std::uint32_t>> proven;
    mutable DecodeBuffers buffers;

    State(std::unique_ptr<ArchiveInput> in, std::string name, ReaderOptions reader_options)
        : input(std::move(in)), archive(std::move(name)), options(std::move(reader_options)) {
        files = read_central_directory(*input, archive);
        locate_entries();
        proven.assign(files.size(), std::nullopt);
    }

    // The index of one of the reader's own headers, or none for a header from elsewhere.
    std::optional<std::size_t> own_index(const FileHeader& file) const {
        if (files.empty() || &file < files.data() || &file >= files.data() + files.size()) {
            return std::nullopt;
        }
        return static_cast<std::size_t>(&file - files.data());
    }

    std::string entry(const FileHeader& file) const {
        return "entry '" + file.name + "' of " + archive;
    }

    // Where the entry's data begins: after the local header's own name and extra field, which
    // may differ from the central directory's. Throws EntryFault.
    std::uint64_t read_data_offset(const FileHeader& file) const {
        unsigned char bytes[local_record::length];
        if (!input->read(file.local_header_offset, bytes, sizeof bytes)) {
            throw EntryFault("is damaged: its local header lies outside the archive");
        }
        const RecordCursor header(bytes, sizeof bytes);
        if (header.u32(0) != local_record::signature) {
            throw EntryFault("is damaged: there is no local header at its offset");
        }
        return file.local_header_offset + local_record::length +
               header.u16(local_record::name_length) + header.u16(local_record::extra_length);
    }

    // Reads every local header, in the file's order, and checks that each entry's header and
    // data lie within the file in a range of its own. A data descriptor, when there is one, lies
    // in the gap before the next entry.
    void locate_entries() {
        std::vector<std::size_t> order(files.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        // Entries at one offset stay in directory order, so that messages name the first two.
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return files[a].local_header_offset != files[b].local_header_offset
                       ? files[a].local_header_offset < files[b].local_header_offset
                       : a < b;
        });
        data_offsets.assign(files.size(), 0);
        std::uint64_t previous_end = 0;
        std::size_t previous = files.size();
        for (const std::size_t i : order) {
            const FileHeader& file = files[i];
            if (previous < files.size() && file.local_header_offset < previous_end) {
                throw Error(archive + " is a damaged ZIP archive: entries '" +
                            files[previous].name + "' and '" + file.name +
                            "' overlap in the file, so their data cannot be told apart");
            }
            try {
                data_offsets[i] = read_data_offset(file);
                if (!input->holds(data_offsets[i], file.compressed_size)) {
                    throw EntryFault("is truncated: its data runs past the end of the archive");
                }
            } catch (const EntryFault& fault) {
                throw Error(entry(file) + " " + fault.what());
            }
            previous_end = data_offsets[i] + file.compressed_size;
            previous = i;
        }
    }

    // The entry's data offset: known for the reader's own headers, read again for others.
    std::uint64_t data_offset(const FileHeader& file) const {
        if (const std::optional<std::size_t> index = own_index(file)) return data_offsets[*index];
        const std::uint64_t offset = read_data_offset(file);
        if (!input->holds(offset, file.compressed_size)) {
            throw EntryFault("is truncated: its data runs past the end of the archive");
        }
        return offset;
    }

    Extraction extract(const FileHeader& file, const Sink& sink, DecodeBuffers& buffers,
                       unsigned char* destination = nullptr) const {
        if (!input) throw Error(archive + " is already closed");
        if ((file.flags & (flag_encrypted | flag_strong_encryption)) != 0 ||
            file.method == method_aes) {
            throw Error(entry(file) + " is encrypted, which is not supported");
        }
        const Decompressor decompress = find_decompressor(file.method);
        if (decompress == nullptr) {
            throw Error(entry(file) + " uses compression method " +
                        method_description(file.method) + ", which is not supported");
        }
        const std::optional<std::size_t> index = own_index(file);
        if (index) proven[*index] = std::nullopt;
        try {
            const EntryData data{*input,
                                 data_offset(file),
                                 file.compressed_size,
                                 file.uncompressed_size,
                                 options.in_memory_limit,
                                 buffers,
                                 destination};
            EntryOutput output(sink, file.uncompressed_size);
            decompress(data, output);
            output.check(file.crc32);
            if (index && output.exact_input()) proven[*index] = output.compressed_crc32();
            return {output.exact_input(), output.compressed_crc32()};
        } catch (const EntryFault& fault) {
            throw Error(entry(file) + " " + fault.what());
        }
    }

    Extraction extract_to_file(const FileHeader& file, const std::filesystem::path& target,
                               DecodeBuffers& buffers) const {
        NativeFile out;
        try {
            out = open_for_extraction(target);
        } catch (const std::system_error& failure) {
            throw Error("cannot create " + quoted_name(target) + ": " + error_description(failure));
        }
        const auto write = [&](const auto& step) {
            try {
                step();
            } catch (const std::system_error& failure) {
                throw Error("cannot write " + quoted_name(target) + ": " +
                            error_description(failure));
            }
        };
        const Extraction found = extract(
            file,
            [&](std::string_view chunk) {
                write([&] { out.write_all(chunk.data(), chunk.size()); });
            },
            buffers);
        write([&] { out.close(); });
        return found;
    }

    void copy_compressed(const FileHeader& file, const Sink& sink,
                         DecodeBuffers& chunk_buffers) const {
        if (!input) throw Error(archive + " is already closed");
        try {
            const EntryData data{*input, data_offset(file), file.compressed_size, 0,
                                 0,      chunk_buffers};
            CompressedChunks chunks(data, data.offset, data.compressed_size, 1024 * 1024);
            for (auto chunk = chunks.next(); chunk.size != 0; chunk = chunks.next()) {
                sink(std::string_view(reinterpret_cast<const char*>(chunk.data), chunk.size));
            }
        } catch (const EntryFault& fault) {
            throw Error(entry(file) + " " + fault.what());
        }
    }
};

Reader::Reader(const std::filesystem::path& path, ReaderOptions options)
    : state_(std::make_unique<State>(open_file_input(path), shown_name(path, options), options)) {}

Reader::Reader(const MemoryArchive& archive, ReaderOptions options)
    : state_(std::make_unique<State>(memory_input(archive.bytes), "'" + archive.name + "'",
                                     options)) {}

Reader::Reader(const OpenFile& file, const std::string& name, ReaderOptions options)
    : state_(std::make_unique<State>(
          open_file_input(file),
          options.shown_as.empty() ? "'" + name + "'" : quoted_name(options.shown_as), options)) {}

Reader::~Reader() = default;

const std::vector<FileHeader>& Reader::files() const { return state_->files; }

Extraction Reader::extract(const FileHeader& file, const Sink& sink) const {
    return state_->extract(file, sink, state_->buffers);
}

Extraction Reader::extract_concurrently(const FileHeader& file, const Sink& sink,
                                        ThreadBuffers& buffers) const {
    return state_->extract(file, sink, *buffers.buffers_);
}

Extraction Reader::extract_into(const FileHeader& file, std::string& bytes,
                                ThreadBuffers* buffers) const {
    DecodeBuffers& decode = buffers != nullptr ? *buffers->buffers_ : state_->buffers;
    // Sized at once only where a one-call decoder would take that much memory anyway: a size
    // within the bound that the compressed data can give (Deflate's largest ratio).
    const std::uint64_t size = file.uncompressed_size;
    const bool in_place = size <= state_->options.in_memory_limit &&
                          size / deflate_largest_ratio <= file.compressed_size && size > 0;
    if (!in_place) {
        bytes.clear();
        return state_->extract(
            file, [&bytes](std::string_view chunk) { bytes.append(chunk); }, decode);
    }
    // Decoded over whatever the bytes held.
    resize_for_overwrite(bytes, static_cast<std::size_t>(size));
    auto* const start = reinterpret_cast<unsigned char*>(bytes.data());
    std::size_t filled = 0;
    const Extraction found = state_->extract(
        file,
        [&](std::string_view chunk) {
            // A codec that decoded in place hands over the bytes where they already are.
            if (reinterpret_cast<const unsigned char*>(chunk.data()) != start + filled) {
                std::memcpy(start + filled, chunk.data(), chunk.size());
            }
            filled += chunk.size();
        },
        decode, start);
    bytes.resize(filled);
    return found;
}

Extraction Reader::extract_to_file(const FileHeader& file,
                                   const std::filesystem::path& target) const {
    return state_->extract_to_file(file, target, state_->buffers);
}

Extraction Reader::extract_to_file_concurrently(const FileHeader& file,
                                                const std::filesystem::path& target,
                                                ThreadBuffers& buffers) const {
    return state_->extract_to_file(file, target, *buffers.buffers_);
}

Extraction Reader::verify_concurrently(const FileHeader& file, ThreadBuffers& buffers) const {
    return state_->extract(
        file, [](std::string_view) {}, *buffers.buffers_);
}

Extraction Reader::verify(const FileHeader& file) const {
    return state_->extract(
        file, [](std::string_view) {}, state_->buffers);
}

void Reader::copy_compressed(const FileHeader& file, const Sink& sink) const {
    state_->copy_compressed(file, sink, state_->buffers);
}

bool Reader::read_raw_at(const FileHeader& file, std::uint64_t offset, void* out,
                         std::size_t size) const {
    const std::optional<std::size_t> index = state_->own_index(file);
    if (!state_->input || !index || offset > file.compressed_size ||
        size > file.compressed_size - offset) {
        return false;
    }
    return state_->input->read(state_->data_offsets[*index] + offset, out, size);
}

std::uint32_t Reader::compressed_crc32(const FileHeader& file, ThreadBuffers& buffers) const {
    std::uint32_t crc = 0;
    state_->copy_compressed(
        file, [&crc](std::string_view chunk) { crc = crc32(crc, chunk.data(), chunk.size()); },
        *buffers.buffers_);
    return crc;
}

std::optional<std::uint32_t> Reader::proven_compressed_crc32(const FileHeader& file) const {
    const std::optional<std::size_t> index = state_->own_index(file);
    return index ? state_->proven[*index] : std::nullopt;
}

void Reader::release_buffers() const { state_->buffers = {}; }

void Reader::close() {
    state_->input.reset();
    state_->buffers = {};
}

}  // namespace quenwick::zip
