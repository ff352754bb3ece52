#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>

#include "window/mod_choice.hpp"

class QMessageBox;
class QWidget;

namespace quenwick {

// The choosers, notices and questions the window opens. The window reaches them only through
// this, so that another implementation can stand in for the real dialogs.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // The chosen path as the chooser gives it, or an empty text when the user cancelled. The
    // chooser opens in start_folder; filters are Qt's ";;"-separated list, the first one chosen.
    virtual QString choose_file(QWidget* parent, const QString& start_folder,
                                const QString& filters) = 0;
    virtual QString choose_folder(QWidget* parent, const QString& start_folder) = 0;
    // A file to write, proposed as start_path; an empty text when the user cancelled.
    virtual QString choose_save_file(QWidget* parent, const QString& start_path,
                                     const QString& filters) = 0;
    // Modal; return when the user has dismissed the notice.
    virtual void show_error(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void show_info(QWidget* parent, const QString& title, const QString& text) = 0;
    // A modal Yes/No question; true for Yes.
    virtual bool ask(QWidget* parent, const QString& title, const QString& question) = 0;
    // A modal question answered by one of the given buttons (the first the default); the
    // index of the one pressed, or -1 when the user cancelled.
    virtual int choose(QWidget* parent, const QString& title, const QString& question,
                       const QStringList& answers) = 0;
    // Takes back the question that ask has open, if any, whose cause has gone: ask returns
    // false, as for No.
    virtual void withdraw_question() = 0;
    // The Find Mods dialog: the names checked on OK, nothing on Cancel.
    virtual std::optional<QStringList> choose_mods(QWidget* parent, const ModChoice& choice) = 0;
};

// Qt's file and folder choosers and message boxes.
class QtDialogs : public Dialogs {
public:
    QString choose_file(QWidget* parent, const QString& start_folder,
                        const QString& filters) override;
    QString choose_folder(QWidget* parent, const QString& start_folder) override;
    QString choose_save_file(QWidget* parent, const QString& start_path,
                             const QString& filters) override;
    void show_error(QWidget* parent, const QString& title, const QString& text) override;
    void show_info(QWidget* parent, const QString& title, const QString& text) override;
    bool ask(QWidget* parent, const QString& title, const QString& question) override;
    int choose(QWidget* parent, const QString& title, const QString& question,
               const QStringList& answers) override;
    void withdraw_question() override;
    std::optional<QStringList> choose_mods(QWidget* parent, const ModChoice& choice) override;

private:
    QPointer<QMessageBox> open_question_;  // while ask waits for an answer
    bool question_withdrawn_ = false;
};

}  // namespace quenwick
