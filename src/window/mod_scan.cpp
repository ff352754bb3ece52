// The window's Find Mods and Restore Backups: a scan of the mods the archives require, offered
// as a checklist, and a restore run. Both are jobs of the one worker, like a cleaning run.
#include <QButtonGroup>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/utf8_path.hpp"
#include "run/backup_list.hpp"
#include "run/mod_list.hpp"
#include "run/mod_survey.hpp"
#include "run/path_field.hpp"
#include "run/restore_run.hpp"
#include "run/run_loop.hpp"
#include "run/run_mode.hpp"
#include "run/view_run.hpp"
#include "window/quenwick_gui.hpp"

namespace quenwick {

namespace fs = std::filesystem;

void QuenwickGUI::find_mods() {
    processing_.start_job(
        *this, [this](RunView&) { scan_for_mods(); }, "read the archives");
}

void QuenwickGUI::restore_backups() {
    const std::optional<fs::path> path = existing_path(path_entry->text().toStdString());
    if (!path) {
        dialogs_->show_error(this, QStringLiteral("Error"), QString::fromUtf8(missing_path_text));
        return;
    }
    // Asked only when there is something to replace; otherwise the run itself says why not.
    // Where first originals are kept, the user chooses between them and the backups.
    std::error_code error;
    const std::size_t count = list_backups(*path, error).size();
    std::error_code originals_error;
    const bool originals_kept = !list_originals(*path, originals_error).empty();
    // "Originals" puts back every archive as first found: from its backup where it has no
    // original, as the backup then holds it.
    const std::size_t originals = list_first_originals(*path, originals_error).size();
    if (!error && !originals_error && originals_kept) {
        const int chosen = dialogs_->choose(
            this, QStringLiteral("Restore Backups"),
            QStringLiteral("Restore from the backups (%1, each archive as it was before its last "
                           "cleaning) or from the originals (%2, each archive as it was first "
                           "found)? The archives' current contents will be replaced.")
                .arg(count)
                .arg(originals),
            {QStringLiteral("&Backups"), QStringLiteral("&Originals")});
        if (chosen < 0) return;
        processing_.start_job(
            *this,
            [chosen](RunView& view) {
                chosen == 1 ? run_restore_originals(view) : run_restore(view);
            },
            "restore the archives");
        return;
    }
    if (!error && count > 0 &&
        !dialogs_->ask(this, QStringLiteral("Restore Backups"),
                       QStringLiteral("Restore %1 archive(s) from their backups? Their current "
                                      "contents will be replaced.")
                           .arg(count))) {
        return;
    }
    processing_.start_job(
        *this, [](RunView& view) { run_restore(view); }, "restore the archives");
}

// On the worker. Reads only the archives' mission texts; nothing is written. A window that
// closes ends the scan at its next call to the view, as it ends a run.
void QuenwickGUI::scan_for_mods() {
    run_in_view(*this, [this](LiveView& view) {
        const std::optional<fs::path> path = begin_run(view, LogAtStart::kept);
        if (!path) return;
        // The bar tells what the scan is about, never a count that reads like a cleaning's.
        const ModSurvey survey = survey_required_mods(
            *path, [this, &view](std::size_t read, std::size_t total, const fs::path&) {
                if (total > 0) {
                    ui_calls_.call(
                        [this, read = progress_number(read), total = progress_number(total)] {
                            progress->setFormat(QStringLiteral("Reading %v of %m archives\u2026"));
                            progress->setMaximum(total);
                            progress->setValue(read);
                        });
                }
                return !view.stop_requested();
            });
        ui_calls_.call(
            [this, stopped = survey.stopped, read = progress_number(survey.archives.size())] {
                if (stopped) {
                    progress->setFormat(QStringLiteral("Stopped: %v of %m archives read"));
                    progress->setValue(read);
                } else {
                    progress->reset();
                    progress->setFormat(run_progress_format.toString());
                }
            });
        view.enable_start();
        if (!survey.status.empty()) {
            view.show_error("Error", survey.status);
            return;
        }
        if (survey.stopped) return;
        if (survey.archives.empty()) {
            view.show_info("Find Mods", "No valid .miz files found.");
            return;
        }

        auto choice = std::make_shared<ModChoice>(mod_choice_of(survey));
        ui_calls_.call([this, choice] { offer_mods(*choice); });
    });
}

void QuenwickGUI::offer_mods(ModChoice choice) {
    const std::vector<std::string> named = split_mod_list(mod_name_entry->text().toStdString());
    for (ModChoice::Mod& mod : choice.mods) {
        const std::string name = mod.name.toStdString();
        mod.checked = std::find(named.begin(), named.end(), name) != named.end();
    }
    QStringList named_before;
    for (const ModChoice::Mod& mod : choice.mods) {
        if (mod.checked) named_before.append(mod.name);
    }
    const std::optional<QStringList> chosen = dialogs_->choose_mods(this, choice);
    // OK changes the list only when a mod was checked or cleared: one that offered nothing new
    // keeps the names the scan did not find.
    if (!chosen || *chosen == named_before) return;
    mod_name_entry->setText(chosen->join(QStringLiteral(", ")));
    mode_var->button(mode_value(RunMode::targeted))->setChecked(true);
}

}  // namespace quenwick
