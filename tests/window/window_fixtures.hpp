#pragma once

#include <QString>
#include <QThread>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "window/dialogs.hpp"

namespace quenwick::test {

// Stands in for the real choosers and notices: answers from a script and records every call.
class FakeDialogs : public Dialogs {
public:
    struct Notice {
        QString kind;  // "error" or "info"
        QString title;
        QString text;
        QThread* thread = nullptr;
    };
    struct Record {
        QString file_answer;    // what the file chooser returns; empty means cancel
        QString folder_answer;  // what the folder chooser returns; empty means cancel
        std::vector<QString> filters;
        std::vector<Notice> notices;
        std::function<void(const Notice&)> on_notice;  // runs while the notice is "open"
    };

    // The record outlives the window, which owns its dialogs.
    explicit FakeDialogs(Record& record) : record_(record) {}

    QString choose_file(QWidget*, const QString& filter) override {
        record_.filters.push_back(filter);
        return record_.file_answer;
    }
    QString choose_folder(QWidget*) override { return record_.folder_answer; }
    void show_error(QWidget*, const QString& title, const QString& text) override {
        notice({QStringLiteral("error"), title, text, QThread::currentThread()});
    }
    void show_info(QWidget*, const QString& title, const QString& text) override {
        notice({QStringLiteral("info"), title, text, QThread::currentThread()});
    }

private:
    void notice(Notice n) {
        record_.notices.push_back(n);
        if (record_.on_notice) record_.on_notice(n);
    }
    Record& record_;
};

// A mission whose required mods are VPC_Objects and Other_Mod.
extern const std::string mission_with_vpc;
// A mission that names neither VPC_Objects nor Civil_Objects.
extern const std::string mission_without_targets;

// Writes a ZIP archive holding these (name, data) entries.
void make_archive(const std::filesystem::path& archive,
                  const std::vector<std::pair<std::string, std::string>>& entries);

// A whole file in one read: large archives are compared byte for byte.
std::string read_large_file(const std::filesystem::path& path);

// The data of the named entry, read back and checked.
std::string read_entry(const std::filesystem::path& archive, std::string_view name);

}  // namespace quenwick::test
