#include "window/quenwick_gui.hpp"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPalette>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QWindow>
#include <QtMath>
#include <algorithm>

#include "cleaning/text/failure_text.hpp"
#include "run/run_mode.hpp"
#include "window/fonts.hpp"

namespace quenwick {

namespace {

// Widths in characters count the digit zero of the control's font.
int char_width(const QWidget& widget) {
    return QFontMetrics(widget.font()).horizontalAdvance(QLatin1Char('0'));
}

// The outer width of a line edit whose text area holds `chars` characters, computed the way
// QLineEdit sizes itself.
int line_edit_width(const QLineEdit& edit, int chars) {
    constexpr int text_margin = 2;  // QLineEdit's own margin on each side of the text
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.lineWidth = edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit);
    const QSize contents(chars * char_width(edit) + 2 * text_margin,
                         QFontMetrics(edit.font()).height());
    return edit.style()->sizeFromContents(QStyle::CT_LineEdit, &option, contents, &edit).width();
}

QSize push_button_size(const QPushButton& button, int chars, int lines) {
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    const QSize contents(chars * char_width(button),
                         lines * QFontMetrics(button.font()).lineSpacing());
    return button.style()->sizeFromContents(QStyle::CT_PushButton, &option, contents, &button);
}

QSize text_view_size(const QPlainTextEdit& view, int chars, int lines) {
    const int frame = view.frameWidth();
    const int margin = qCeil(view.document()->documentMargin());
    const int scroll_bar = view.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &view);
    return {chars * char_width(view) + 2 * margin + 2 * frame + scroll_bar,
            lines * QFontMetrics(view.font()).lineSpacing() + 2 * margin + 2 * frame};
}

// One band of the window: the widget with the given free space around it, at the band's left
// (after `left`), stretched over it, or centred in it.
enum class Place { left, stretch, centre };

void add_band(QVBoxLayout& column, QWidget* widget, Place place, int above, int below, int left = 0,
              int right = 0) {
    auto* band = new QHBoxLayout;
    band->setSpacing(0);
    band->setContentsMargins(left, above, right, below);
    switch (place) {
        case Place::left:
            band->addWidget(widget);
            band->addStretch(1);
            break;
        case Place::stretch:
            band->addWidget(widget, 1);
            break;
        case Place::centre:
            band->addStretch(1);
            band->addWidget(widget);
            band->addStretch(1);
            break;
    }
    column.addLayout(band);
}

// The red of the window's style, beside the green of Start Cleaning: darker on a light
// background, lighter on a dark one, so that it reads on either.
QColor error_colour(const QPalette& palette) {
    return palette.color(QPalette::Base).lightness() >= 128 ? QColor(0xc0, 0x39, 0x2b)
                                                            : QColor(0xf1, 0x6a, 0x5c);
}

// A log line that tells of a failure: a status (after "-> ") or a message that begins with
// "Error: ".
bool is_failure_line(QStringView message) {
    constexpr QStringView status_prefix = u"-> ";
    if (message.startsWith(status_prefix)) message = message.mid(status_prefix.size());
    return message.startsWith(
        QLatin1String(failure_prefix.data(), static_cast<qsizetype>(failure_prefix.size())));
}

// The native form of the first local file or folder in a drag, or an empty text.
QString dropped_path(const QMimeData* mime) {
    if (mime == nullptr || !mime->hasUrls()) return {};
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile()) return QDir::toNativeSeparators(url.toLocalFile());
    }
    return {};
}

}  // namespace

QuenwickGUI::QuenwickGUI(std::unique_ptr<Dialogs> dialogs)
    : path_entry(new QLineEdit(this)),
      mode_var(new QButtonGroup(this)),
      mod_name_entry(new QLineEdit(QStringLiteral("VPC_Objects, Civil_Objects"), this)),
      progress(new QProgressBar(this)),
      start_btn(new QPushButton(QStringLiteral("&Start Cleaning"), this)),
      stop_btn(new QPushButton(QStringLiteral("St&op"), this)),
      save_log_btn(new QPushButton(QStringLiteral("Save &Log\u2026"), this)),
      find_mods_btn(new QPushButton(QStringLiteral("Find &Mods\u2026"), this)),
      restore_btn(new QPushButton(QStringLiteral("Restore &Backups\u2026"), this)),
      log_area(new QPlainTextEdit(this)),
      dialogs_(dialogs ? std::move(dialogs) : std::make_unique<QtDialogs>()),
      ui_calls_(*this) {
    use_installed_ui_font();
    setWindowTitle(QStringLiteral("Quenwick V3"));
    build_layout();
    // The frame is known only once the window is shown; until then, room is left for a title
    // bar and borders of the style's size.
    const int border = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
    const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    take_first_size({border, title + border, border, border});
    first_size_ = size();
    setAcceptDrops(true);
    // Editable fields take text drops themselves; a file or folder still goes to the path.
    for (QObject* field : {static_cast<QObject*>(path_entry), static_cast<QObject*>(mod_name_entry),
                           static_cast<QObject*>(log_area->viewport())}) {
        field->installEventFilter(this);
    }
}

QuenwickGUI::~QuenwickGUI() { wait_for_run(); }

void QuenwickGUI::take_first_size(const QMargins& frame) {
    const QSize specified(750, 650);
    const QScreen* shown_on = screen();
    if (shown_on == nullptr) {
        resize(specified);
        return;
    }
    // Where the screen has not that much room (a high scale factor on a small screen), the
    // window and its frame take the screen's free area, placed on it whole.
    const QRect room = shown_on->availableGeometry();
    const QSize size = specified.boundedTo(room.size().shrunkBy(frame));
    resize(size);
    if (size == specified) return;
    const QSize outer = size.grownBy(frame);
    move(room.x() + std::max(0, (room.width() - outer.width()) / 2),
         room.y() + std::max(0, (room.height() - outer.height()) / 2));
}

void QuenwickGUI::build_layout() {
    // The sizes of the controls are those of a window of this width; wider, the fields and the
    // progress bar stretch, and the log takes all extra height.
    constexpr int initial_width = 750;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* path_label = new QLabel(QStringLiteral("Select Tarnel Mission file or folder:"), this);
    path_label->setFont(label_font());
    add_band(*column, path_label, Place::centre, 10, 0);

    path_entry->setMinimumWidth(line_edit_width(*path_entry, 60));
    add_band(*column, path_entry, Place::stretch, 5, 5, 10, 10 + 5);

    auto* file_button = new QPushButton(QStringLiteral("Select Single &File"), this);
    auto* folder_button = new QPushButton(QStringLiteral("Select &Whole Folder"), this);
    connect(file_button, &QPushButton::clicked, this, &QuenwickGUI::browse_file);
    connect(folder_button, &QPushButton::clicked, this, &QuenwickGUI::browse_folder);
    auto* buttons = new QWidget(this);
    auto* buttons_row = new QHBoxLayout(buttons);
    buttons_row->setContentsMargins(0, 0, 0, 0);
    buttons_row->setSpacing(0);
    buttons_row->addSpacing(5);
    buttons_row->addWidget(file_button);
    buttons_row->addSpacing(5 + 5);
    buttons_row->addWidget(folder_button);
    buttons_row->addSpacing(5);
    add_band(*column, buttons, Place::centre, 5, 5);

    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    separator->setLineWidth(1);
    separator->setMidLineWidth(0);
    separator->setFixedHeight(2);
    add_band(*column, separator, Place::stretch, 15, 15, 5, 5);

    auto* options_label = new QLabel(QStringLiteral("Cleaning Options:"), this);
    options_label->setFont(label_font());
    add_band(*column, options_label, Place::left, 0, 0, 20);

    auto* radical =
        new QRadioButton(QStringLiteral("&Radical: Remove ALL external mod dependencies"), this);
    auto* targeted = new QRadioButton(
        QStringLiteral("&Targeted: Remove following mods (separate with comma):"), this);
    mode_var->addButton(radical, mode_value(RunMode::radical));
    mode_var->addButton(targeted, mode_value(RunMode::targeted));
    targeted->setChecked(true);
    add_band(*column, radical, Place::left, 0, 0, 20);
    add_band(*column, targeted, Place::left, 0, 0, 20);

    // As wide as the band leaves beside Find Mods, down to 40 characters.
    mod_name_entry->setMinimumWidth(line_edit_width(*mod_name_entry, 40));
    // As high as Find Mods beside it, so that the band's distances hold for the field itself.
    mod_name_entry->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connect(find_mods_btn, &QPushButton::clicked, this, &QuenwickGUI::find_mods);
    auto* mod_band = new QHBoxLayout;
    mod_band->setContentsMargins(40, 5, 10, 5);
    mod_band->setSpacing(10);
    mod_band->addWidget(mod_name_entry, 1);
    mod_band->addWidget(find_mods_btn);
    column->addLayout(mod_band);

    constexpr int progress_length = 600;
    progress->setOrientation(Qt::Horizontal);
    progress->setFormat(run_progress_format.toString());
    progress->setAlignment(Qt::AlignCenter);
    progress->setTextVisible(true);
    progress->setMinimumWidth(progress_length / 3);
    const int progress_margin = (initial_width - progress_length) / 2;
    add_band(*column, progress, Place::stretch, 10, 10, progress_margin, progress_margin);

    start_btn->setFont(label_font());
    // Disabled, a muted form of the same green, so that it plainly reads as off.
    start_btn->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: #2ecc71; color: white; border: 2px outset #27ae60; }"
        "QPushButton:focus { border-color: #145a32; }"
        "QPushButton:pressed { border-style: inset; }"
        "QPushButton:disabled { background-color: #a9dcbf; color: #eef7f1;"
        " border-color: #9cc9ae; }"));
    start_btn->setFixedSize(push_button_size(*start_btn, 25, 2));
    connect(start_btn, &QPushButton::clicked, this, &QuenwickGUI::start_cleaning);
    stop_btn->setEnabled(false);
    connect(stop_btn, &QPushButton::clicked, this, &QuenwickGUI::request_stop);
    connect(save_log_btn, &QPushButton::clicked, this, &QuenwickGUI::save_log);
    connect(restore_btn, &QPushButton::clicked, this, &QuenwickGUI::restore_backups);
    // Start stays in the middle of its band: the columns at its sides are kept as wide as each
    // other. At its left stands Restore Backups; at its right Stop, and Save Log at the end.
    auto* restore_buttons = new QHBoxLayout;
    restore_buttons->setContentsMargins(10, 0, 10, 0);
    restore_buttons->addStretch(1);
    restore_buttons->addWidget(restore_btn);
    auto* run_buttons = new QHBoxLayout;
    run_buttons->setContentsMargins(10, 0, 10, 0);
    run_buttons->setSpacing(0);
    run_buttons->addWidget(stop_btn);
    run_buttons->addStretch(1);
    run_buttons->addSpacing(10);
    run_buttons->addWidget(save_log_btn);
    auto* start_band = new QGridLayout;
    start_band->setContentsMargins(0, 10, 0, 10);
    start_band->setSpacing(0);
    start_band->addLayout(restore_buttons, 0, 0);
    start_band->addWidget(start_btn, 0, 1);
    start_band->addLayout(run_buttons, 0, 2);
    start_band->setColumnStretch(0, 1);
    start_band->setColumnStretch(2, 1);
    const int side = std::max(restore_buttons->sizeHint().width(), run_buttons->sizeHint().width());
    start_band->setColumnMinimumWidth(0, side);
    start_band->setColumnMinimumWidth(2, side);
    column->addLayout(start_band);

    auto* log_label = new QLabel(QStringLiteral("Processing Log:"), this);
    add_band(*column, log_label, Place::left, 0, 0, 10);

    log_area->setFont(log_font());
    log_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    log_area->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The program's own lines are never lost to a stray Ctrl+Z, and Tab leaves the log.
    log_area->setUndoRedoEnabled(false);
    log_area->setTabChangesFocus(true);
    // A border of filled one-pixel bands: at fractional scale factors the style's frame lines
    // fall between device pixels and lose whole sides.
    log_area->setStyleSheet(QStringLiteral(
        "QPlainTextEdit { border: 1px solid palette(mid); background-color: palette(base); }"));
    log_area->setMinimumSize(text_view_size(*log_area, 40, 5));
    auto* log_band = new QHBoxLayout;
    log_band->setContentsMargins(10, 5, 10, 5);
    log_band->addWidget(log_area);
    column->addLayout(log_band, 1);
    follow_log_end();

    // The keyboard goes through the controls as they stand: from top to bottom, and from left
    // to right within a band.
    QWidget* const order[] = {path_entry, file_button,    folder_button, radical,
                              targeted,   mod_name_entry, find_mods_btn, restore_btn,
                              start_btn,  stop_btn,       save_log_btn,  log_area};
    for (std::size_t i = 1; i < std::size(order); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }

    // Radical ignores the mod list: the field and Find Mods are off while it is chosen, and
    // the field keeps its text for a return to Targeted.
    connect(mode_var, &QButtonGroup::idToggled, this, [this](int, bool) { update_mod_controls(); });
    update_mod_controls();
    // The mode buttons are one stop for Tab, the checked one, and the arrow keys move the choice
    // between them, as in native dialogs.
    for (QAbstractButton* button : mode_var->buttons()) button->installEventFilter(this);
}

void QuenwickGUI::move_mode_choice(int step) {
    const QList<QAbstractButton*> buttons = mode_var->buttons();
    const auto at = buttons.indexOf(mode_var->checkedButton());
    const auto count = buttons.size();
    QAbstractButton* next = buttons[((at < 0 ? 0 : at) + step + count) % count];
    next->setChecked(true);
    next->setFocus(Qt::TabFocusReason);
}

QString QuenwickGUI::chooser_folder() const {
    QString text = path_entry->text();
    while (text.startsWith(QLatin1Char('"'))) text.remove(0, 1);
    while (text.endsWith(QLatin1Char('"'))) text.chop(1);
    if (!text.isEmpty()) {
        const QFileInfo pointed(text);
        if (pointed.isDir()) return pointed.absoluteFilePath();
        if (pointed.absoluteDir().exists()) return pointed.absolutePath();
    }
    if (!last_chooser_folder_.isEmpty() && QFileInfo(last_chooser_folder_).isDir()) {
        return last_chooser_folder_;
    }
    return QDir::homePath();
}

void QuenwickGUI::browse_file() {
    const QString chosen = dialogs_->choose_file(
        this, chooser_folder(), QStringLiteral("Tarnel Mission (*.miz);;All files (*)"));
    if (chosen.isEmpty()) return;
    last_chooser_folder_ = QFileInfo(chosen).absolutePath();
    set_path_text(chosen);
}

void QuenwickGUI::browse_folder() {
    const QString chosen = dialogs_->choose_folder(this, chooser_folder());
    if (chosen.isEmpty()) return;
    last_chooser_folder_ = chosen;
    set_path_text(chosen);
}

void QuenwickGUI::set_path_text(const QString& path) {
    path_entry->setText(QDir::toNativeSeparators(path));
}

void QuenwickGUI::start_cleaning() { processing_.start_processing_thread(*this); }

void QuenwickGUI::request_stop() {
    if (run_in_hand_) stop_asked_.store(true);
}

void QuenwickGUI::save_log() {
    const QString folder = last_chooser_folder_.isEmpty() ? chooser_folder() : last_chooser_folder_;
    const QString chosen =
        dialogs_->choose_save_file(this, QDir(folder).filePath(QStringLiteral("Quenwick log.txt")),
                                   QStringLiteral("Text files (*.txt);;All files (*)"));
    if (chosen.isEmpty()) return;
    last_chooser_folder_ = QFileInfo(chosen).absolutePath();
    // The log names the inputs of the job that wrote it; a log no job wrote, those in the window.
    const JobInputs inputs =
        log_inputs_.path.isEmpty()
            ? JobInputs{path_entry->text(), mode_var->checkedId(), mod_name_entry->text()}
            : log_inputs_;
    QString log = log_area->toPlainText();
    // After the log, how its job ended: a saved log tells the outcome as the notice did.
    QString ending = log_ending_;
    if (ending.isEmpty() && log_cleared_by_job_ && processing_.running()) {
        ending = inputs.mode == 0 ? QStringLiteral(
                                        "The restore was still in progress when the log "
                                        "was saved.")
                                  : QStringLiteral(
                                        "The run was still in progress when the log was "
                                        "saved.");
    }
    // A run that failed as a whole logged its notice's text already.
    if (!ending.isEmpty() && !log.trimmed().endsWith(ending)) {
        if (!log.isEmpty() && !log.endsWith(QLatin1Char('\n'))) log += QLatin1Char('\n');
        if (!log.isEmpty() && !log.endsWith(QStringLiteral("\n\n"))) log += QLatin1Char('\n');
        log += ending + QLatin1Char('\n');
    }
    const QByteArray text = (log_header(QDateTime::currentDateTime(), inputs) + log).toUtf8();
    // Written aside and put in place whole: a failed save leaves an earlier file as it was.
    QSaveFile file(chosen);
    const QString shown = QDir::toNativeSeparators(chosen);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text) || file.write(text) != text.size() ||
        !file.commit()) {
        dialogs_->show_error(this, QStringLiteral("Error"),
                             QStringLiteral("The log could not be saved to '%1': %2")
                                 .arg(shown, file.errorString()));
        return;
    }
    dialogs_->show_info(this, QStringLiteral("Save Log"),
                        QStringLiteral("The log was saved to '%1'.").arg(shown));
}

void QuenwickGUI::begin_run_controls() {
    QWidget* const focus = focusWidget();
    focus_before_run_ = focus;
    run_in_hand_ = true;
    stop_asked_.store(false);
    stop_btn->setEnabled(true);
    find_mods_btn->setEnabled(false);
    restore_btn->setEnabled(false);
    // The button pressed gives the keyboard to Stop, never to whatever follows it (the log).
    if (focus == start_btn || focus == find_mods_btn || focus == restore_btn) {
        stop_btn->setFocus(Qt::OtherFocusReason);
    }
    start_btn->setEnabled(false);
}

void QuenwickGUI::update_mod_controls() {
    for (QAbstractButton* button : mode_var->buttons()) {
        button->setFocusPolicy(button->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    }
    const bool targeted = mode_var->checkedId() == mode_value(RunMode::targeted);
    mod_name_entry->setEnabled(targeted);
    find_mods_btn->setEnabled(targeted && !run_in_hand_);
}

void QuenwickGUI::end_run_controls() {
    start_btn->setEnabled(true);
    find_mods_btn->setEnabled(mode_var->checkedId() == mode_value(RunMode::targeted));
    restore_btn->setEnabled(true);
    // The focus that the run moved goes back where it was; one the user moved stays.
    QWidget* const focus = focusWidget();
    if (run_in_hand_ && (focus == nullptr || focus == stop_btn)) {
        QWidget* back = focus_before_run_;
        if (back == nullptr || back == log_area || !back->isEnabled() || !back->isVisible()) {
            back = path_entry;
        }
        back->setFocus(Qt::OtherFocusReason);
    }
    run_in_hand_ = false;
    stop_btn->setEnabled(false);
    // The close question asks about a run that is no longer in progress.
    dialogs_->withdraw_question();
}

bool QuenwickGUI::run_in_progress() const { return processing_.running(); }

void QuenwickGUI::wait_for_run() {
    ui_calls_.close();
    processing_.join();
}

void QuenwickGUI::follow_log_end() {
    // The view follows the log's end while the reader is there: one who scrolled up to read
    // stays where they are. A change of the window's size or of the log's length moves the
    // end, not the reader, so only a move of the view itself decides; where the whole log fits,
    // its end is in view.
    QScrollBar* bar = log_area->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this,
            [this, bar](int value) { log_follows_ = value >= bar->maximum(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (bar->value() >= maximum) log_follows_ = true;
        if (!log_follows_) return;
        // After the view has finished its own layout, which sets the value last.
        QMetaObject::invokeMethod(
            this,
            [this, bar] {
                if (log_follows_) bar->setValue(bar->maximum());
            },
            Qt::QueuedConnection);
    });
}

void QuenwickGUI::append_to_log(const QString& message) {
    // Appended at the end whatever the user's cursor, which stays where it is.
    QScrollBar* bar = log_area->verticalScrollBar();
    const bool follows = log_follows_;
    const int kept = bar->value();
    QTextCursor end(log_area->document());
    end.movePosition(QTextCursor::End);
    // A failure stands out in the error colour; the line feed after it is plain, so that text
    // typed at the end is never coloured.
    QTextCharFormat format;
    if (is_failure_line(message)) format.setForeground(error_colour(log_area->palette()));
    end.insertText(message, format);
    end.insertText(QStringLiteral("\n"), QTextCharFormat());
    bar->setValue(follows ? bar->maximum() : kept);
}

void QuenwickGUI::showEvent(QShowEvent* event) {
    // Once the system has told the frame, before the window first appears, the first size
    // leaves room for that frame rather than for a guess; a size set meanwhile stays.
    if (!event->spontaneous() && !first_size_.isEmpty()) {
        const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
        if (size() == first_size_ && !frame.isNull()) take_first_size(frame);
        first_size_ = {};
    }
    QWidget::showEvent(event);
}

void QuenwickGUI::closeEvent(QCloseEvent* event) {
    if (run_in_hand_ && !ui_calls_.closed() &&
        !dialogs_->ask(
            this, windowTitle(),
            QStringLiteral("A run is in progress. Stop after the current archive and close?"))) {
        // No, or the run ended while the question was open: the window stays.
        event->ignore();
        return;
    }
    // From here on the run's calls return at once: it finishes the archive in hand and stops.
    stop_asked_.store(true);
    ui_calls_.close();
    QWidget::closeEvent(event);
}

void QuenwickGUI::keyPressEvent(QKeyEvent* event) {
    // Enter and Return press the focused button, as Space does; a field that takes Return
    // itself never lets it come here.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto* button = qobject_cast<QAbstractButton*>(focusWidget());
            button != nullptr && button->isEnabled() && event->modifiers() == Qt::NoModifier) {
            button->animateClick();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

bool QuenwickGUI::take_file_drop(QEvent* event) {
    auto* drop = static_cast<QDropEvent*>(event);
    const QString path = dropped_path(drop->mimeData());
    if (path.isEmpty()) return false;
    // Never taken as a move: the file manager would then delete the file it dragged here.
    const Qt::DropActions possible = drop->possibleActions();
    if (possible & Qt::CopyAction) {
        drop->setDropAction(Qt::CopyAction);
    } else if (possible & Qt::LinkAction) {
        drop->setDropAction(Qt::LinkAction);
    } else {
        drop->ignore();
        return true;
    }
    drop->accept();
    if (event->type() == QEvent::Drop) set_path_text(path);
    return true;
}

void QuenwickGUI::dragEnterEvent(QDragEnterEvent* event) { take_file_drop(event); }

void QuenwickGUI::dragMoveEvent(QDragMoveEvent* event) { take_file_drop(event); }

void QuenwickGUI::dropEvent(QDropEvent* event) { take_file_drop(event); }

bool QuenwickGUI::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
            if (auto* key = static_cast<QKeyEvent*>(event);
                key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
                const auto* button = qobject_cast<QAbstractButton*>(watched);
                if (button != nullptr && mode_var->buttons().contains(button)) {
                    switch (key->key()) {
                        case Qt::Key_Up:
                        case Qt::Key_Left:
                            move_mode_choice(-1);
                            return true;
                        case Qt::Key_Down:
                        case Qt::Key_Right:
                            move_mode_choice(1);
                            return true;
                        default:
                            break;
                    }
                }
            }
            break;
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            if (take_file_drop(event)) return true;
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace quenwick
