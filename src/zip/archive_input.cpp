#include "zip/archive_input.hpp"

#include <cstring>

#include "zip/file_handle.hpp"
#include "zip/zip_error.hpp"

namespace quenwick::zip {

namespace {

class FileInput final : public ArchiveInput {
public:
    explicit FileInput(const std::filesystem::path& path) : file_(path, "rb") {
        if (!file_.is_open()) {
            throw Error("cannot open " + quoted_name(path) + ": " + last_error_text());
        }
        if (!file_.seek_end() || !file_.tell(size_)) {
            throw Error("cannot read " + quoted_name(path) + ": " + last_error_text());
        }
    }

    std::uint64_t size() const override { return size_; }

    bool read(std::uint64_t offset, void* out, std::size_t length) override {
        if (!holds(offset, length)) return false;
        // A read that follows the last one needs no seek, which keeps stdio's buffer.
        if (offset != position_ && !file_.seek(offset)) {
            position_ = UINT64_MAX;
            return false;
        }
        if (!file_.read(out, length)) {
            position_ = UINT64_MAX;
            return false;
        }
        position_ = offset + length;
        return true;
    }

    const unsigned char* view(std::uint64_t, std::size_t) const override { return nullptr; }

private:
    FileHandle file_;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = UINT64_MAX;
};

class OpenFileInput final : public ArchiveInput {
public:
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
    explicit MemoryInput(std::string_view bytes) : bytes_(bytes) {}

    std::uint64_t size() const override { return bytes_.size(); }

    bool read(std::uint64_t offset, void* out, std::size_t length) override {
        const unsigned char* bytes = view(offset, length);
        if (bytes == nullptr) return false;
        if (length != 0) std::memcpy(out, bytes, length);
        return true;
    }

    const unsigned char* view(std::uint64_t offset, std::size_t length) const override {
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
