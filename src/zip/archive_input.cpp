/*
 * Provides three ArchiveInput kinds behind factory functions. The first opens a file by path and
 * owns the handle. The second reads through a file the caller opened. The third reads a caller's
 * byte buffer. Each kind checks a range with holds() before it reads. Only the memory kind gives a
 * view, which lets a reader skip the copy.
 */
#include "zip/archive_input.hpp"

#include <cstring>
#include <system_error>

#include "platform/native_file.hpp"
#include "platform/system_error.hpp"
#include "zip/zip_error.hpp"

namespace quenwick::zip {

namespace {

class FileInput final : public ArchiveInput {
public:
    explicit FileInput(const std::filesystem::path& path) {
        try {
            // Others may write into it meanwhile, as they may into any file that is read here.
            file_ = NativeFile::open_to_read(path, NativeFile::Sharing::writers_too);
        } catch (const std::system_error& failure) {
            // A failure to open becomes a zip::Error that carries the quoted path and the system's
            // description.
            throw Error("cannot open " + quoted_name(path) + ": " + error_description(failure));
        }
        try {
            // The size is taken once, at open: if a writer extends the file later, reads are still
            // checked against this value.
            size_ = file_.identity().size;
        } catch (const std::system_error& failure) {
            throw Error("cannot read " + quoted_name(path) + ": " + error_description(failure));
        }
    }

    std::uint64_t size() const override { return size_; }

    bool read(std::uint64_t offset, void* out, std::size_t length) override {
        // holds() runs first, so read_at is never asked for bytes past the recorded size.
        return holds(offset, length) && file_.read_at(offset, out, length);
    }

    const unsigned char* view(std::uint64_t, std::size_t) const override { return nullptr; }

private:
    NativeFile file_;
    std::uint64_t size_ = 0;
};

class OpenFileInput final : public ArchiveInput {
public:
    // Only a reference is kept, so the caller's OpenFile must outlive this input; its size is also
    // fixed here.
    explicit OpenFileInput(const OpenFile& file) : file_(file), size_(file.size()) {}

    std::uint64_t size() const override { return size_; }

    bool read(std::uint64_t offset, void* out, std::size_t length) override {
        return holds(offset, length) && file_.read_at(offset, out, length);
    }

    const unsigned char* view(std::uint64_t, std::size_t) const override { return nullptr; }

private:
    const OpenFile& file_;
    std::uint64_t size_;
};

class MemoryInput final : public ArchiveInput {
public:
    // The bytes are viewed, not copied: the buffer must outlive the input.
    explicit MemoryInput(std::string_view bytes) : bytes_(bytes) {}

    std::uint64_t size() const override { return bytes_.size(); }

    bool read(std::uint64_t offset, void* out, std::size_t length) override {
        const unsigned char* bytes = view(offset, length);
        if (bytes == nullptr) return false;
        // The copy is skipped for zero length, so out may then be null without calling memcpy on
        // it.
        if (length != 0) std::memcpy(out, bytes, length);
        return true;
    }

    const unsigned char* view(std::uint64_t offset, std::size_t length) const override {
        // Example: with 10 bytes, offset 8 and length 2 pass, while length 3 fails. Offset 10 with
        // length 0 passes and gives an empty view at the end.
        if (!holds(offset, length)) return nullptr;
        return reinterpret_cast<const unsigned char*>(bytes_.data()) + offset;
    }

private:
    std::string_view bytes_;
};

}  // namespace

std::unique_ptr<ArchiveInput> open_file_input(const std::filesystem::path& path) {
    return std::make_unique<FileInput>(path);
}

std::unique_ptr<ArchiveInput> open_file_input(const OpenFile& file) {
    return std::make_unique<OpenFileInput>(file);
}

std::unique_ptr<ArchiveInput> memory_input(std::string_view bytes) {
    return std::make_unique<MemoryInput>(bytes);
}

}  // namespace quenwick::zip
