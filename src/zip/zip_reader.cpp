#include "zip/zip_reader.hpp"

#include "zip/archive_input.hpp"
#include "zip/byte_order.hpp"
#include "zip/central_directory.hpp"
#include "zip/decompressors.hpp"
#include "zip/file_handle.hpp"
#include "zip/zip_error.hpp"
#include "zip/zip_records.hpp"

namespace quenwick::zip {

namespace {

// WinZip's AES encryption shows as method 99.
constexpr std::uint16_t method_aes = 99;

}  // namespace

struct Reader::State {
    std::unique_ptr<ArchiveInput> input;
    std::string archive;  // quoted, for messages
    ReaderOptions options;
    std::vector<FileHeader> files;
    mutable DecodeBuffers buffers;

    State(std::unique_ptr<ArchiveInput> in, std::string name, ReaderOptions reader_options)
        : input(std::move(in)), archive(std::move(name)), options(reader_options) {
        files = read_central_directory(*input, archive);
    }

    std::string entry(const FileHeader& file) const {
        return "entry '" + file.name + "' of " + archive;
    }

    // Where the entry's data begins: after the local header's own name and extra field, which
    // may differ from the central directory's.
    std::uint64_t data_offset(const FileHeader& file) const {
        unsigned char header[local_header_length];
        if (!input->read(file.local_header_offset, header, sizeof header)) {
            throw EntryFault("is damaged: its local header lies outside the archive");
        }
        if (get_u32(header) != local_header_signature) {
            throw EntryFault("is damaged: there is no local header at its offset");
        }
        return file.local_header_offset + local_header_length + get_u16(header + 26) +
               get_u16(header + 28);
    }

    void extract(const FileHeader& file, const Sink& sink, DecodeBuffers& buffers) const {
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
        try {
            const std::uint64_t offset = data_offset(file);
            if (!input->holds(offset, file.compressed_size)) {
                throw EntryFault("is truncated: its data runs past the end of the archive");
            }
            const EntryData data{*input,
                                 offset,
                                 file.compressed_size,
                                 file.uncompressed_size,
                                 options.in_memory_limit,
                                 buffers};
            EntryOutput output(sink, file.uncompressed_size);
            decompress(data, output);
            output.check(file.crc32);
        } catch (const EntryFault& fault) {
            throw Error(entry(file) + " " + fault.what());
        }
    }

    void extract_to_file(const FileHeader& file, const std::filesystem::path& target,
                         DecodeBuffers& buffers) const {
        FileHandle out(target, "wb");
        if (!out.is_open()) {
            throw Error("cannot create " + quoted_name(target) + ": " + last_error_text());
        }
        const auto fail_to_write = [&] {
            throw Error("cannot write " + quoted_name(target) + ": " + last_error_text());
        };
        extract(
            file,
            [&](std::string_view chunk) {
                if (!out.write(chunk.data(), chunk.size())) fail_to_write();
            },
            buffers);
        if (!out.close()) fail_to_write();
    }
};

Reader::Reader(const std::filesystem::path& path, ReaderOptions options)
    : state_(std::make_unique<State>(open_file_input(path), quoted_name(path), options)) {}

Reader::Reader(const MemoryArchive& archive, ReaderOptions options)
    : state_(std::make_unique<State>(memory_input(archive.bytes), "'" + archive.name + "'",
                                     options)) {}

Reader::Reader(const OpenFile& file, const std::string& name, ReaderOptions options)
    : state_(std::make_unique<State>(open_file_input(file), "'" + name + "'", options)) {}

Reader::~Reader() = default;

const std::vector<FileHeader>& Reader::files() const { return state_->files; }

void Reader::extract(const FileHeader& file, const Sink& sink) const {
    state_->extract(file, sink, state_->buffers);
}

void Reader::extract_to_file(const FileHeader& file, const std::filesystem::path& target) const {
    state_->extract_to_file(file, target, state_->buffers);
}

void Reader::extract_to_file_concurrently(const FileHeader& file,
                                          const std::filesystem::path& target) const {
    DecodeBuffers own;
    state_->extract_to_file(file, target, own);
}

void Reader::verify(const FileHeader& file) const {
    state_->extract(
        file, [](std::string_view) {}, state_->buffers);
}

void Reader::close() {
    state_->input.reset();
    state_->buffers = {};
}

}  // namespace quenwick::zip
