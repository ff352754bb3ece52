/*
 * Checks the window as it first appears: its texts and defaults, its Tab order, its first size
 * against the screen, the pixel distances between its bands, its fonts and the sizes derived from
 * font metrics. Helpers find controls by the text the user sees, map their rectangles into window
 * coordinates and measure fonts from drawn glyphs, so the checks hold whatever fonts the system
 * supplies. The StartUp fixture builds and shows one window per test, and its lookups throw when a
 * label, button or separator is missing, which fails that test.
 */
#include <gtest/gtest.h>
#include <QButtonGroup>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>
#include <QWindow>
#include <algorithm>
#include <string>
#include <vector>

#include "window/quenwick_gui.hpp"
#include "window_fixtures.hpp"

namespace quenwick {
namespace {

// A control's text as the user reads it: without the marks of its mnemonic.
QString shown(const QString& text) { return QString(text).remove(QLatin1Char('&')); }

template <typename Widget>
Widget* find_by_text(const QWidget& window, const QString& text) {
    // Returns the first child whose text, without mnemonic marks, matches exactly, or nullptr when
    // none does; with duplicate texts, whichever findChildren lists first wins.
    for (Widget* widget : window.findChildren<Widget*>()) {
        if (shown(widget->text()) == text) return widget;
    }
    return nullptr;
}

QRect in_window(const QWidget& window, const QWidget& widget) {
    // The widget's own size placed at its top-left corner mapped into the window, so controls
    // inside nested layouts compare in one coordinate space.
    return {widget.mapTo(&window, QPoint(0, 0)), widget.size()};
}

int zero_width(const QWidget& widget) {
    // The width of the digit zero in the widget's font, the unit the size checks measure widths
    // in.
    return QFontMetrics(widget.font()).horizontalAdvance(QLatin1Char('0'));
}

// Whether the font draws serifs, as the glyphs show it: a capital I of a sans-serif font is a
// bar of one width from top to bottom, a serif one is wider at its ends than at its middle.
bool has_serifs(QFont font) {
    // A large pixel size gives enough rows and columns for the width comparison to see serifs.
    font.setPixelSize(96);
    const QFontMetrics metrics(font);
    // Leaves 10 pixels of white around the glyph so no ink is clipped.
    QImage image(metrics.horizontalAdvance(QLatin1Char('I')) + 20, metrics.height() + 20,
                 QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(10, 10 + metrics.ascent(), QStringLiteral("I"));
    painter.end();
    std::vector<int> widths;
    for (int y = 0; y < image.height(); ++y) {
        int ink = 0;
        // Counts the dark pixels of each row; rows with no ink are skipped, so widths holds only
        // the glyph's rows from top to bottom.
        for (int x = 0; x < image.width(); ++x) ink += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        if (ink > 0) widths.push_back(ink);
    }
    // Fewer than ten inked rows are too few to judge and count as sans-serif.
    if (widths.size() < 10) return false;
    const int middle = widths[widths.size() / 2];
    // Serifs when either end row is more than half again as wide as the middle row: with a middle
    // of 10 pixels, an end of 16 counts and an end of 15 does not.
    return std::max(widths.front(), widths.back()) > middle + middle / 2;
}

std::string family_of(const QWidget& widget) {
    return QFontInfo(widget.font()).family().toStdString();
}

class StartUp : public ::testing::Test {
protected:
    // Shows the window so the layouts are applied and the geometry is real before any check.
    StartUp() : window(std::make_unique<test::FakeDialogs>(record)) { window.show(); }

    QWidget& label(const char* text) {
        auto* found = find_by_text<QLabel>(window, QString::fromUtf8(text));
        if (found == nullptr) throw std::runtime_error(std::string("no label ") + text);
        return *found;
    }
    QWidget& button(const char* text) {
        auto* found = find_by_text<QAbstractButton>(window, QString::fromUtf8(text));
        if (found == nullptr) throw std::runtime_error(std::string("no button ") + text);
        return *found;
    }
    // The first horizontal-line frame found is taken as the separator.
    QFrame& separator() {
        for (QFrame* frame : window.findChildren<QFrame*>()) {
            if (frame->frameShape() == QFrame::HLine) return *frame;
        }
        throw std::runtime_error("no separator");
    }

    // Declared before window, so it is constructed before the window's dialogs are given it and
    // destroyed after the window.
    test::FakeDialogs::Record record;
    QuenwickGUI window;
};

TEST_F(StartUp, HoldsTheDefaultsAndTexts) {
    EXPECT_EQ(window.windowTitle(), "Quenwick V3");
    EXPECT_EQ(window.size(), QSize(750, 650));

    EXPECT_EQ(window.path_entry->text(), "");
    EXPECT_EQ(window.mod_name_entry->text(), "VPC_Objects, Civil_Objects");
    EXPECT_EQ(window.log_area->toPlainText(), "");
    EXPECT_EQ(window.mode_var->checkedId(), 2);
    EXPECT_EQ(window.read_mode(), 2);
    EXPECT_TRUE(window.mode_var->button(2)->isChecked());
    EXPECT_FALSE(window.mode_var->button(1)->isChecked());
    EXPECT_EQ(shown(window.mode_var->button(1)->text()),
              "Radical: Remove ALL external mod dependencies");
    EXPECT_EQ(shown(window.mode_var->button(2)->text()),
              "Targeted: Remove following mods (separate with comma):");
    EXPECT_EQ(shown(window.start_btn->text()), "Start Cleaning");
    EXPECT_EQ(shown(window.stop_btn->text()), "Stop");
    EXPECT_EQ(shown(window.save_log_btn->text()), "Save Log…");
    EXPECT_EQ(shown(window.find_mods_btn->text()), "Find Mods…");
    EXPECT_EQ(shown(window.restore_btn->text()), "Restore Backups…");
    EXPECT_TRUE(window.start_btn->isEnabled());
    EXPECT_FALSE(window.stop_btn->isEnabled());
    EXPECT_TRUE(window.save_log_btn->isEnabled());

    // The keyboard follows the screen: top to bottom, and left to right within a band.
    std::vector<QWidget*> chain = {window.path_entry};
    // Walks the focus chain once around from the path field and keeps only widgets inside the
    // window that take Tab focus; the expected order lists only the checked radio button.
    for (QWidget* w = window.path_entry->nextInFocusChain(); w != window.path_entry;
         w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && window.isAncestorOf(w)) chain.push_back(w);
    }
    const std::vector<QWidget*> order = {window.path_entry,
                                         &button("Select Single File"),
                                         &button("Select Whole Folder"),
                                         window.mode_var->button(2),  // the checked one
                                         window.mod_name_entry,
                                         window.find_mods_btn,
                                         window.restore_btn,
                                         window.start_btn,
                                         window.stop_btn,
                                         window.save_log_btn,
                                         window.log_area};
    EXPECT_EQ(chain, order);
    for (std::size_t i = 1; i < chain.size(); ++i) {
        const QRect before = in_window(window, *chain[i - 1]);
        const QRect after = in_window(window, *chain[i]);
        // Two controls share a band when their vertical extents overlap; then the later one must
        // start to the right of the earlier, otherwise it must start below it.
        const bool same_band = after.top() <= before.bottom() && before.top() <= after.bottom();
        EXPECT_TRUE(same_band ? after.left() > before.right() : after.top() > before.bottom())
            << "control " << i << " of the Tab order stands before the one ahead of it";
    }
    EXPECT_FALSE(window.closed());

    EXPECT_FALSE(window.log_area->isReadOnly());
    EXPECT_EQ(window.log_area->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_TRUE(window.log_area->verticalScrollBar()->isVisible());
    EXPECT_EQ(window.progress->orientation(), Qt::Horizontal);
}

// The specified first size where the screen has room for it, else the screen's free area: the
// window stands on the screen whole, frame and all.
TEST(FirstSize, IsTheSpecifiedOneOrTheScreensRoom) {
    test::FakeDialogs::Record record;
    QuenwickGUI window(std::make_unique<test::FakeDialogs>(record));
    window.show();
    ASSERT_NE(window.windowHandle(), nullptr);
    const QRect room = window.screen()->availableGeometry();
    const QMargins frame = window.windowHandle()->frameMargins();
    const QSize outer = window.frameGeometry().size();
    EXPECT_EQ(outer, window.size().grownBy(frame));
    // The room less the frame fits 750x650 when expanding it to that size changes nothing: a
    // 1920x1040 room with 8-pixel margins all round gives 1904x1024, which fits.
    if (room.size().shrunkBy(frame).expandedTo({750, 650}) == room.size().shrunkBy(frame)) {
        // Where the system's fonts make the controls wider, the window is never narrower than
        // they need.
        EXPECT_EQ(window.size(), QSize(750, 650).expandedTo(window.minimumSizeHint()));
        return;
    }
    EXPECT_TRUE(room.contains(window.frameGeometry()))
        << window.frameGeometry().x() << "," << window.frameGeometry().y() << " " << outer.width()
        << "x" << outer.height() << " on " << room.width() << "x" << room.height();
    // On a smaller screen each dimension is clipped to the room: a 700x600 room with no frame
    // gives a 700x600 window.
    EXPECT_EQ(window.size(), QSize(750, 650).boundedTo(room.size().shrunkBy(frame)));
}

TEST_F(StartUp, BandsStandInOrderWithTheirDistances) {
    // Each band against the one above it: the free space between them.
    struct Gap {
        QWidget* upper;
        QWidget* lower;
        int pixels;
    };
    QWidget& file_button = button("Select Single File");
    const std::vector<Gap> gaps = {
        {&label("Select Tarnel Mission file or folder:"), window.path_entry, 0 + 5},
        {window.path_entry, &file_button, 5 + 5},
        {&file_button, &separator(), 5 + 15},
        {&separator(), &label("Cleaning Options:"), 15},
        {&label("Cleaning Options:"), window.mode_var->button(1), 0},
        {window.mode_var->button(1), window.mode_var->button(2), 0},
        {window.mode_var->button(2), window.mod_name_entry, 5},
        {window.mod_name_entry, window.progress, 5 + 10},
        {window.progress, window.start_btn, 10 + 10},
        {window.start_btn, &label("Processing Log:"), 10},
        {&label("Processing Log:"), window.log_area, 5},
    };
    // The first label starts 10 pixels below the window's top.
    EXPECT_EQ(in_window(window, label("Select Tarnel Mission file or folder:")).top(), 10);
    for (const Gap& gap : gaps) {
        const QRect upper = in_window(window, *gap.upper);
        const QRect lower = in_window(window, *gap.lower);
        // QRect's bottom() is inclusive, hence the +1: an upper control spanning 10 to 29 and a
        // lower one starting at 35 are 5 apart.
        EXPECT_EQ(lower.top() - (upper.bottom() + 1), gap.pixels)
            << gap.upper->metaObject()->className() << " above "
            << gap.lower->metaObject()->className();
    }
    // The log ends within the window's first height of 650.
    EXPECT_LE(in_window(window, *window.log_area).bottom(), 650);

    // Left edges and widths across the window's 750 pixels.
    const auto centre = [](const QRect& r) { return r.left() + r.width() / 2; };
    const QRect path = in_window(window, *window.path_entry);
    EXPECT_EQ(path.left(), 10);
    // The exclusive right edge of the path field lies at 735, 15 pixels short of the window's 750.
    EXPECT_EQ(path.right() + 1, 750 - 10 - 5);
    const QRect line = in_window(window, separator());
    EXPECT_EQ(line.left(), 5);
    // A width of 740 from a left edge of 5 leaves 5 pixels on the right of the 750.
    EXPECT_EQ(line.width(), 740);
    EXPECT_EQ(line.height(), 2);
    EXPECT_EQ(separator().frameShadow(), QFrame::Sunken);
    EXPECT_EQ(separator().lineWidth(), 1);
    for (QWidget* at_20 :
         {&label("Cleaning Options:"), static_cast<QWidget*>(window.mode_var->button(1)),
          static_cast<QWidget*>(window.mode_var->button(2))}) {
        EXPECT_EQ(in_window(window, *at_20).left(), 20);
    }
    EXPECT_EQ(in_window(window, *window.mod_name_entry).left(), 40);
    EXPECT_EQ(in_window(window, label("Processing Log:")).left(), 10);
    EXPECT_EQ(window.progress->width(), 600);
    for (QWidget* centred :
         {&label("Select Tarnel Mission file or folder:"), static_cast<QWidget*>(window.progress),
          static_cast<QWidget*>(window.start_btn), static_cast<QWidget*>(window.log_area)}) {
        // Centred within a pixel of the window's middle, 750 / 2 = 375; the tolerance absorbs the
        // rounding of odd widths.
        EXPECT_NEAR(centre(in_window(window, *centred)), 375, 1);
    }
    // The two chooser buttons side by side, 5 + 5 apart, as a pair in the middle.
    const QRect file = in_window(window, file_button);
    const QRect folder = in_window(window, button("Select Whole Folder"));
    EXPECT_EQ(file.top(), folder.top());
    // The folder button begins 10 pixels after the file button's last column.
    EXPECT_EQ(folder.left() - (file.right() + 1), 10);
    // The middle of the span the two buttons cover together.
    EXPECT_NEAR((file.left() + folder.right() + 1) / 2, 375, 1);
}

// Whichever fonts the system has: the labels and buttons in a sans-serif font, the log in a
// fixed-pitch one.
TEST_F(StartUp, FontsAreSansSerifAndTheLogFixedPitch) {
    for (QWidget* sans :
         {&label("Select Tarnel Mission file or folder:"), &label("Processing Log:"),
          &button("Select Single File"), static_cast<QWidget*>(window.start_btn)}) {
        // Checked both from drawn glyphs and from the font's pitch, since a family name alone does
        // not show which font the system substituted.
        EXPECT_FALSE(has_serifs(sans->font())) << family_of(*sans);
        EXPECT_FALSE(QFontInfo(sans->font()).fixedPitch()) << family_of(*sans);
    }
    // Whatever font stands in for Consolas, the log is never proportional: narrow and wide
    // letters take the same space.
    EXPECT_TRUE(QFontInfo(window.log_area->font()).fixedPitch()) << family_of(*window.log_area);
    const QFontMetrics log_metrics(window.log_area->font());
    // Equal advances for four narrow and four wide letters confirm the fixed pitch from measured
    // widths, not only from the font's own report.
    EXPECT_EQ(log_metrics.horizontalAdvance("iiii"), log_metrics.horizontalAdvance("WWWW"));
}

TEST_F(StartUp, FontsAndSizesFollowTheFontMetrics) {
    for (QWidget* bold : {&label("Select Tarnel Mission file or folder:"),
                          &label("Cleaning Options:"), static_cast<QWidget*>(window.start_btn)}) {
        // pointSize is the size asked for, while QFontInfo reports whether the font actually used
        // is bold.
        EXPECT_EQ(bold->font().pointSize(), 10);
        EXPECT_TRUE(QFontInfo(bold->font()).bold());
    }
    EXPECT_EQ(window.log_area->font().pointSize(), 9);

    // At least the size asked for: the log takes the window's spare height.
    const int log_char = zero_width(*window.log_area);
    // The document margin is rounded up and removed from both sides of the viewport to give the
    // area text can fill.
    const int margin = qCeil(window.log_area->document()->documentMargin());
    const QSize text_area = window.log_area->viewport()->size() - QSize(2 * margin, 2 * margin);
    // At least 90 zero-widths across and 12 line spacings down.
    EXPECT_GE(text_area.width(), 90 * log_char);
    const int log_line = QFontMetrics(window.log_area->font()).lineSpacing();
    EXPECT_GE(text_area.height(), 12 * log_line);

    // Checks the minimum width, not the current one, so the path field cannot shrink below 60
    // characters.
    EXPECT_GE(window.path_entry->minimumWidth(), 60 * zero_width(*window.path_entry));
    // The mod list shares its band with Find Mods, which ends 10 from the window's edge.
    EXPECT_GE(window.mod_name_entry->width(), 60 * zero_width(*window.mod_name_entry));
    const QRect find = in_window(window, *window.find_mods_btn);
    // Find Mods starts 10 pixels after the mod list and ends at 740, 10 from the window's right
    // edge.
    EXPECT_EQ(find.left() - (in_window(window, *window.mod_name_entry).right() + 1), 10);
    EXPECT_EQ(find.right() + 1, 750 - 10);
    EXPECT_GE(window.start_btn->width(), 25 * zero_width(*window.start_btn));
    EXPECT_GE(window.start_btn->height(), 2 * QFontMetrics(window.start_btn->font()).lineSpacing());

    // The Start button as drawn: green, away from its border and its text.
    const QImage start = window.start_btn->grab().toImage();
    // Samples the middle column 4 pixels down, inside the button's fill.
    EXPECT_EQ(start.pixelColor(start.width() / 2, 4).name(), "#2ecc71");
    bool white_text = false;
    // Stops at the first pure white pixel, which is taken as the button's text.
    for (int y = 0; y < start.height() && !white_text; ++y) {
        for (int x = 0; x < start.width() && !white_text; ++x) {
            white_text = start.pixelColor(x, y) == QColor(Qt::white);
        }
    }
    EXPECT_TRUE(white_text);
}

}  // namespace
}  // namespace quenwick
