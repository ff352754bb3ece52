#pragma once

#include <filesystem>

namespace quenwick {

// A new directory under a unique name in the system's folder for temporary files, open to the
// current user only, owned by this object and removed with everything in it on every way out.
// Failures throw FileFailure.
class WorkingDirectory {
public:
    WorkingDirectory();
    ~WorkingDirectory();  // removes the directory quietly if remove() has not
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Removes the directory now; throws FileFailure if it cannot.
    void remove();

private:
    std::filesystem::path path_;
    bool removed_ = false;
};

}  // namespace quenwick
