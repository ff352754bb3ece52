#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <filesystem>
#include <functional>
#include <optional>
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
        QString file_answer;     // what the file chooser returns; empty means cancel
        QString folder_answer;   // what the folder chooser returns; empty means cancel
        QString save_answer;     // what the save chooser returns; empty means cancel
        bool ask_answer = true;  // Yes
        // The question stays open, the events going on under it, until it is withdrawn (then
        // No) or ten seconds have passed (then ask_answer).
        bool ask_waits = false;
        int withdrawn = 0;                 // questions taken back while open
        int choose_answer = -1;            // the index of the answer chosen; -1 cancels
        std::vector<QStringList> choices;  // the answers each choice offered
        std::vector<QString> filters;
        std::vector<QString> start_folders;  // where each chooser opened (the save chooser: its
                                             // proposed file)
        std::vector<QString> questions;
        std::vector<ModChoice> mod_choices;  // what each Find Mods dialog offered
        // The Find Mods dialog's answer: the names checked on OK; nothing for Cancel.
        std::optional<QStringList> mods_answer;
        std::vector<Notice> notices;
        std::function<void(const Notice&)> on_notice;  // runs while the notice is "open"
    };

    // The record outlives the window, which owns its dialogs.
    explicit FakeDialogs(Record& record) : record_(record) {}

    QString choose_file(QWidget*, const QString& start_folder, const QString& filters) override {
        record_.start_folders.push_back(start_folder);
        record_.filters.push_back(filters);
        return record_.file_answer;
    }
    QString choose_folder(QWidget*, const QString& start_folder) override {
        record_.start_folders.push_back(start_folder);
        return record_.folder_answer;
    }
    QString choose_save_file(QWidget*, const QString& start_path, const QString& filters) override {
        record_.start_folders.push_back(start_path);
        record_.filters.push_back(filters);
        return record_.save_answer;
    }
    std::optional<QStringList> choose_mods(QWidget*, const ModChoice& choice) override {
        record_.mod_choices.push_back(choice);
        return record_.mods_answer;
    }
    bool ask(QWidget*, const QString&, const QString& question) override {
        record_.questions.push_back(question);
        if (!record_.ask_waits) return record_.ask_answer;
        asking_ = true;
        const QDeadlineTimer deadline(10000);
        while (asking_ && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QThread::msleep(5);
        }
        const bool withdrawn = !asking_;
        asking_ = false;
        return withdrawn ? false : record_.ask_answer;
    }
    int choose(QWidget*, const QString&, const QString& question,
               const QStringList& answers) override {
        record_.questions.push_back(question);
        record_.choices.push_back(answers);
        return record_.choose_answer;
    }
    void withdraw_question() override {
        if (!asking_) return;
        asking_ = false;
        ++record_.withdrawn;
    }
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
    bool asking_ = false;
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
