// The window's side of RunView: each operation is carried out on the UI thread.
#include <QButtonGroup>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <memory>

#include "window/quenwick_gui.hpp"

namespace quenwick {

namespace {

QString to_qstring(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// The reads hand their value over through a shared result: a read that was released by the
// window's closing may leave its task behind.
std::string QuenwickGUI::read_path_text() {
    const auto text = std::make_shared<std::string>();
    if (!ui_calls_.call([this, text] {
            // The path is the first thing every job reads: a new job's inputs begin here.
            job_reads_ = {path_entry->text(), 0, {}};
            log_cleared_by_job_ = false;
            failed_archives_.clear();
            *text = job_reads_.path.toStdString();
        })) {
        return {};
    }
    return *text;
}

int QuenwickGUI::read_mode() {
    const auto mode = std::make_shared<int>(0);
    if (!ui_calls_.call([this, mode] {
            *mode = mode_var->checkedId();
            job_reads_.mode = *mode;
            if (log_cleared_by_job_) log_inputs_ = job_reads_;
        })) {
        return 0;
    }
    return *mode;
}

std::string QuenwickGUI::read_mod_list_text() {
    const auto text = std::make_shared<std::string>();
    if (!ui_calls_.call([this, text] {
            job_reads_.mods = mod_name_entry->text();
            if (log_cleared_by_job_) log_inputs_ = job_reads_;
            *text = job_reads_.mods.toStdString();
        })) {
        return {};
    }
    return *text;
}

void QuenwickGUI::clear_log() {
    ui_calls_.call([this] {
        log_area->clear();
        log_follows_ = true;
        log_ending_.clear();
        // The log is now this job's: a saved log names its inputs.
        log_cleared_by_job_ = true;
        log_inputs_ = job_reads_;
    });
}

void QuenwickGUI::log(std::string_view message) {
    ui_calls_.call([this, text = to_qstring(message)] { append_to_log(text); });
}

void QuenwickGUI::set_progress_maximum(int maximum) {
    ui_calls_.call([this, maximum] {
        // The bar counts the run's archives, whatever a scan left on it.
        progress->setFormat(run_progress_format.toString());
        progress->setMaximum(maximum);
    });
}

void QuenwickGUI::set_progress_value(int value) {
    ui_calls_.call([this, value] { progress->setValue(value); });
}

void QuenwickGUI::enable_start() {
    ui_calls_.call([this] { end_run_controls(); });
}

void QuenwickGUI::disable_start() {
    ui_calls_.call([this] { begin_run_controls(); });
}

void QuenwickGUI::show_error(std::string_view title, std::string_view text) {
    ui_calls_.call([this, title = to_qstring(title), text = to_qstring(text)] {
        const QString shown = failed_archives_.named_in(text);
        if (log_cleared_by_job_) log_ending_ = shown;
        dialogs_->show_error(this, title, shown);
    });
}

void QuenwickGUI::show_info(std::string_view title, std::string_view text) {
    ui_calls_.call([this, title = to_qstring(title), text = to_qstring(text)] {
        if (log_cleared_by_job_) log_ending_ = text;
        dialogs_->show_info(this, title, text);
    });
}

void QuenwickGUI::flush_display() {
    // Only layout requests and painting: no event loop, so no user input is handled.
    ui_calls_.call([this] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        repaint();
    });
}

bool QuenwickGUI::closed() { return ui_calls_.closed(); }

// Set by Stop on the UI thread; the worker only reads it, so no call is needed.
bool QuenwickGUI::stop_requested() { return stop_asked_.load(); }

}  // namespace quenwick
