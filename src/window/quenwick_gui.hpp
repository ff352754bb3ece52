#pragma once

#include <QPointer>
#include <QStringView>
#include <QWidget>
#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "run/processing_thread.hpp"
#include "run/run_view.hpp"
#include "window/dialogs.hpp"
#include "window/failed_archives.hpp"
#include "window/log_header.hpp"
#include "window/ui_thread_calls.hpp"
#include "window/ui_thread_events.hpp"

class QButtonGroup;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace quenwick {

// How the progress bar counts the archives of a run: "12 / 200".
inline constexpr QStringView run_progress_format = u"%v / %m";

// The program's one window: the inputs of a cleaning run, its log and progress, and the
// window's side of RunView for the run's worker.
class QuenwickGUI : public QWidget, public RunView {
    Q_OBJECT

public:
    // Without dialogs, Qt's own choosers and message boxes are used.
    explicit QuenwickGUI(std::unique_ptr<Dialogs> dialogs = nullptr);
    ~QuenwickGUI() override;

    void browse_file();
    void browse_folder();
    // What Start Cleaning does: a run on a worker of its own, or queued behind the one still in
    // progress.
    void start_cleaning();
    // What Stop does: the run in progress ends after the archive in hand.
    void request_stop();
    // What Save Log does: the log, as it stands, to a UTF-8 text file the user chooses.
    void save_log();
    // What Find Mods does: the mods that the archives of the path require, read on the worker and
    // offered as a checklist whose choice fills the mod-list field.
    void find_mods();
    // What Restore Backups does: after the user confirms, the archives of the path are put back
    // from their backups by a run on the worker.
    void restore_backups();

    // The path field's text, in the system's separators, as a chooser or a drop puts it there.
    void set_path_text(const QString& path);

    bool run_in_progress() const;
    // Lets go of the run, as closing the window does, and waits for its worker to end.
    void wait_for_run();

    // RunView. Callable from any thread; off the UI thread each call waits for the UI thread to
    // carry it out. Once the window has closed, every call returns at once and reads give empty
    // values.
    std::string read_path_text() override;
    int read_mode() override;
    std::string read_mod_list_text() override;
    void clear_log() override;
    void log(std::string_view message) override;
    void set_progress_maximum(int maximum) override;
    void set_progress_value(int value) override;
    void enable_start() override;
    void disable_start() override;
    void show_error(std::string_view title, std::string_view text) override;
    void show_info(std::string_view title, std::string_view text) override;
    void flush_display() override;
    bool closed() override;
    bool stop_requested() override;
    // The run's events, heard on the UI thread.
    RunEvents* events() override { return &run_events_; }

    // The controls, which live as long as the window. Only the UI thread touches them.
    QLineEdit* const path_entry;
    QButtonGroup* const mode_var;  // button ids: 1 Radical, 2 Targeted
    QLineEdit* const mod_name_entry;
    QProgressBar* const progress;
    QPushButton* const start_btn;
    QPushButton* const stop_btn;  // enabled only while a run is in progress
    QPushButton* const save_log_btn;
    QPushButton* const find_mods_btn;  // Start, Find Mods and Restore are off during any job
    QPushButton* const restore_btn;
    QPlainTextEdit* const log_area;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void build_layout();
    // 750 by 650, or less where the screen has not that much room for it and its frame.
    void take_first_size(const QMargins& frame);
    void append_to_log(const QString& message);
    void follow_log_end();
    bool take_file_drop(QEvent* event);
    // Where a chooser opens: where the path field points, else where the last one closed.
    QString chooser_folder() const;
    // Start off and Stop on as a run begins; the reverse as it ends.
    void begin_run_controls();
    void end_run_controls();
    // The mod list and Find Mods are on only while Targeted is chosen (Find Mods: and no job);
    // only the checked mode button takes the focus from Tab.
    void update_mod_controls();
    // The next (1) or previous (-1) mode button, with wrapping, checked and focused.
    void move_mode_choice(int step);
    void scan_for_mods();               // on the worker
    void offer_mods(ModChoice choice);  // on the UI thread

    std::unique_ptr<Dialogs> dialogs_;
    std::atomic<bool> stop_asked_{false};  // set on the UI thread, read by the worker
    bool run_in_hand_ = false;             // from disable_start to enable_start; UI thread only
    QPointer<QWidget> focus_before_run_;
    // UI thread only: what the job in progress read, and what the job that wrote the log read.
    JobInputs job_reads_;
    JobInputs log_inputs_;
    bool log_cleared_by_job_ = false;  // the job in progress cleared the log and writes it
    FailedArchives failed_archives_;   // those of the job in progress, or of the last one
    // The closing notice of the job that wrote the log, once it has shown it.
    QString log_ending_;
    QString last_chooser_folder_;
    QSize first_size_;         // until the window is first shown
    bool log_follows_ = true;  // the log's end was in view when the view last moved
    UiThreadCalls ui_calls_;
    UiThreadEvents run_events_{ui_calls_, failed_archives_};
    // Last, so that it goes first: the worker has ended before anything it uses is destroyed.
    ProcessingThread processing_;
};

}  // namespace quenwick
