#include "cleaning/archive/archive_plan.hpp"

#include <map>
#include <string_view>
#include <utility>

#include "cleaning/archive/entry_names.hpp"
#include "cleaning/archive/file_failure.hpp"
#include "platform/utf8_path.hpp"

namespace quenwick {

namespace fs = std::filesystem;

namespace {

// A folder of the tree, its files and subfolders in the order they first appeared.
struct Folder {
    std::string prefix;                                       // its path, "" or ending in "/"
    std::map<std::string, std::size_t, std::less<>> files;    // name -> index in Tree::files
    std::map<std::string, std::size_t, std::less<>> folders;  // name -> index in Tree::folders
    std::vector<std::size_t> file_order;
    std::vector<std::size_t> folder_order;
};

class Tree {
public:
    Tree() { folders_.emplace_back(); }

    // The subfolder of that name, made if it is not there; none when a file has the name.
    std::optional<std::size_t> folder(std::size_t parent, const std::string& name) {
        if (folders_[parent].files.contains(name)) return std::nullopt;
        if (const auto found = folders_[parent].folders.find(name);
            found != folders_[parent].folders.end()) {
            return found->second;
        }
        const std::size_t made = folders_.size();
        folders_.push_back({folders_[parent].prefix + name + "/", {}, {}, {}, {}});
        folders_[parent].folders.emplace(name, made);
        folders_[parent].folder_order.push_back(made);
        return made;
    }

    // Gives the file of that name the entry's data, made in its place or in a new one; false when
    // a folder has the name.
    bool file(std::size_t parent, const std::string& name, std::size_t source,
              std::vector<char>& kept) {
        Folder& folder = folders_[parent];
        if (folder.folders.contains(name)) return false;
        if (const auto found = folder.files.find(name); found != folder.files.end()) {
            kept[files_[found->second].source] = 0;
            files_[found->second].source = source;
        } else {
            folder.files.emplace(name, files_.size());
            folder.file_order.push_back(files_.size());
            files_.push_back({folder.prefix + name, source});
        }
        kept[source] = 1;
        return true;
    }

    // The files in the order of the walk; mission: the top-level one of exactly that name.
    std::vector<PlannedEntry> walk(std::optional<std::size_t>& mission) {
        std::vector<PlannedEntry> order;
        order.reserve(files_.size());
        // A stack rather than recursion: a name may hold thousands of components.
        std::vector<std::size_t> pending{0};
        while (!pending.empty()) {
            const Folder& folder = folders_[pending.back()];
            pending.pop_back();
            for (std::size_t file : folder.file_order) {
                if (&folder == &folders_[0] && files_[file].name == "mission") {
                    mission = order.size();
                }
                order.push_back(std::move(files_[file]));
            }
            pending.insert(pending.end(), folder.folder_order.rbegin(), folder.folder_order.rend());
        }
        return order;
    }

private:
    std::vector<Folder> folders_;
    std::vector<PlannedEntry> files_;
};

// A directory entry that names the archive's root ("./", as some archivers write it) adds
// nothing.
bool names_the_root(const zip::FileHeader& file) {
    return file.is_directory() && file.raw_name.find_first_not_of("./") == std::string::npos &&
           file.raw_name.find("..") == std::string::npos;
}

}  // namespace

ArchivePlan plan_archive(const std::vector<zip::FileHeader>& files, const fs::path& archive,
                         const PlatformRules& rules) {
    ArchivePlan plan;
    plan.kept.assign(files.size(), 0);
    Tree tree;
    const auto cannot = [&](std::size_t i, std::string_view reason) {
        plan.failed_at = i;
        plan.failure = "cannot extract entry '" + files[i].name + "' of " + quoted(archive) + ": " +
                       std::string(reason);
    };
    for (std::size_t i = 0; i < files.size() && !plan.failed_at; ++i) {
        const zip::FileHeader& file = files[i];
        const std::optional<fs::path> relative = entry_path(file.raw_name, file.utf8(), rules);
        if (!relative) {
            if (!names_the_root(file)) cannot(i, "its name has no file or folder name in it");
            continue;
        }
        std::vector<std::string> components;
        for (const fs::path& component : *relative) components.push_back(path_to_utf8(component));
        const std::size_t folders = file.is_directory() ? components.size() : components.size() - 1;
        std::size_t parent = 0;
        std::string above;  // the path of the folders so far
        for (std::size_t c = 0; c < folders && !plan.failed_at; ++c) {
            above += (c == 0 ? "" : "/") + components[c];
            if (const auto next = tree.folder(parent, components[c])) {
                parent = *next;
            } else {
                cannot(i, "the archive has a file '" + above + "' where its folder would be");
            }
        }
        if (plan.failed_at || file.is_directory()) continue;
        if (!tree.file(parent, components.back(), i, plan.kept)) {
            cannot(i, "the archive has a folder of that name");
        }
    }
    plan.entries = tree.walk(plan.mission);
    return plan;
}

}  // namespace quenwick
