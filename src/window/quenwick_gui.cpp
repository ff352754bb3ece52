#include "window/quenwick_gui.hpp"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QtMath>

namespace quenwick {

namespace {

constexpr int radical_mode = 1;
constexpr int targeted_mode = 2;

// Arial where it is installed, otherwise the closest sans-serif font.
QFont label_font() {
    QFont font(QStringLiteral("Arial"), 10, QFont::Bold);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

// Consolas where it is installed, otherwise a monospace font: log columns must line up.
QFont log_font() {
    QFont font(QStringLiteral("Consolas"), 9);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    if (!QFontInfo(font).fixedPitch()) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSize(9);
    }
    return font;
}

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
      start_btn(new QPushButton(QStringLiteral("Start Cleaning"), this)),
      log_area(new QPlainTextEdit(this)),
      dialogs_(dialogs ? std::move(dialogs) : std::make_unique<QtDialogs>()),
      ui_calls_(*this) {
    setWindowTitle(QStringLiteral("Quenwick V3"));
    resize(750, 650);
    build_layout();
    setAcceptDrops(true);
    // Editable fields take text drops themselves; a file or folder still goes to the path.
    for (QObject* field : {static_cast<QObject*>(path_entry), static_cast<QObject*>(mod_name_entry),
                           static_cast<QObject*>(log_area->viewport())}) {
        field->installEventFilter(this);
    }
}

QuenwickGUI::~QuenwickGUI() { wait_for_run(); }

void QuenwickGUI::build_layout() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* path_label = new QLabel(QStringLiteral("Select Tarnel Mission file or folder:"), this);
    path_label->setFont(label_font());
    add_band(*column, path_label, Place::centre, 10, 0);

    path_entry->setMinimumWidth(line_edit_width(*path_entry, 60));
    add_band(*column, path_entry, Place::stretch, 5, 5, 10, 10 + 5);

    auto* file_button = new QPushButton(QStringLiteral("Select Single File"), this);
    auto* folder_button = new QPushButton(QStringLiteral("Select Whole Folder"), this);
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
        new QRadioButton(QStringLiteral("Radical: Remove ALL external mod dependencies"), this);
    auto* targeted = new QRadioButton(
        QStringLiteral("Targeted: Remove following mods (separate with comma):"), this);
    mode_var->addButton(radical, radical_mode);
    mode_var->addButton(targeted, targeted_mode);
    targeted->setChecked(true);
    add_band(*column, radical, Place::left, 0, 0, 20);
    add_band(*column, targeted, Place::left, 0, 0, 20);

    mod_name_entry->setFixedWidth(line_edit_width(*mod_name_entry, 80));
    add_band(*column, mod_name_entry, Place::left, 5, 5, 40);

    progress->setOrientation(Qt::Horizontal);
    progress->setTextVisible(false);
    progress->setFixedWidth(600);
    add_band(*column, progress, Place::centre, 10, 10);

    start_btn->setFont(label_font());
    start_btn->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: #2ecc71; color: white; border: 2px outset #27ae60; }"
        "QPushButton:focus { border-color: #145a32; }"
        "QPushButton:pressed { border-style: inset; }"
        "QPushButton:disabled { color: #7f8c8d; }"));
    start_btn->setFixedSize(push_button_size(*start_btn, 25, 2));
    connect(start_btn, &QPushButton::clicked, this, &QuenwickGUI::start_cleaning);
    add_band(*column, start_btn, Place::centre, 10, 10);

    auto* log_label = new QLabel(QStringLiteral("Processing Log:"), this);
    add_band(*column, log_label, Place::left, 0, 0, 10);

    log_area->setFont(log_font());
    log_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    log_area->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    log_area->setFixedSize(text_view_size(*log_area, 90, 12));
    add_band(*column, log_area, Place::centre, 5, 5, 10, 10);

    // The bands stand at the top; spare height stays below them.
    column->addStretch(1);

    // The keyboard goes through the controls from top to bottom, as they stand.
    QWidget* const order[] = {path_entry, file_button,    folder_button, radical,
                              targeted,   mod_name_entry, start_btn,     log_area};
    for (std::size_t i = 1; i < std::size(order); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
}

void QuenwickGUI::browse_file() {
    const QString chosen = dialogs_->choose_file(this, QStringLiteral("Tarnel Mission (*.miz)"));
    if (!chosen.isEmpty()) set_path_text(chosen);
}

void QuenwickGUI::browse_folder() {
    const QString chosen = dialogs_->choose_folder(this);
    if (!chosen.isEmpty()) set_path_text(chosen);
}

void QuenwickGUI::set_path_text(const QString& path) {
    path_entry->setText(QDir::toNativeSeparators(path));
}

void QuenwickGUI::start_cleaning() { processing_.start_processing_thread(*this); }

bool QuenwickGUI::run_in_progress() const { return processing_.running(); }

void QuenwickGUI::wait_for_run() {
    ui_calls_.close();
    processing_.join();
}

void QuenwickGUI::append_to_log(const QString& message) {
    // Appended at the end whatever the user's cursor, which stays where it is.
    QTextCursor end(log_area->document());
    end.movePosition(QTextCursor::End);
    end.insertText(message + QLatin1Char('\n'));
    QScrollBar* bar = log_area->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void QuenwickGUI::closeEvent(QCloseEvent* event) {
    // From here on the run's calls return at once: it finishes the archive in hand and stops.
    ui_calls_.close();
    QWidget::closeEvent(event);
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
