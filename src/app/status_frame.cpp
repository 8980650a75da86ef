// The status frame's widgets and the two completion buttons.
#include "app/status_frame.h"

#include <QBoxLayout>
#include <QFont>
#include <QFontMetrics>
#include <QLayout>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QStyle>
#include <algorithm>

namespace trelmo {

namespace {

constexpr int kBarGap = 20;         // between the label and the progress bar
constexpr int kBarWidth = 240;      // fits the narrowest main window
constexpr int kBelowLabel = 100;    // the space under the label
constexpr int kWarningRows = 4;     // warnings shown at once; the list scrolls through the rest
constexpr int kWarningsInset = 20;  // the warnings' list is this much narrower than the window
constexpr int kItemMargins = 8;     // around an item's text in the list

QPushButton* add_button(StatusFrame& status, PackLayout& pack, const char* text) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(5, 5, 5, 5);
    auto* button = new QPushButton(QString::fromLatin1(text), status.info_frame);
    button->setObjectName(QString::fromLatin1(text));
    button->setAutoDefault(false);
    row->addWidget(button, 0, Qt::AlignHCenter);
    pack.pack_end(row);
    button->show();
    return button;
}

// Lays out the frames from `widget` up to its window at once, so that a new text shows whole
// in the very next paint: left to Qt, each frame would take its new size only in a later
// pass of the event loop, and the label would stay as wide as its earlier text.
void fit_to_contents(QWidget* widget) {
    for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (QLayout* layout = w->layout()) {
            layout->activate();
        }
        if (w->isWindow()) {
            break;
        }
    }
}

// `text` in one line of `width` pixels, without the "warning: " that every line of the list
// would repeat: its quoted path shortened in the middle as far as needed (down to the file's
// name, which stays in view), then the end of the line cut if it is still too long. The
// whole text is in the line's tool tip and in the log.
QString one_line(const QString& text, const QFontMetrics& metrics, int width) {
    QString line = text;
    if (line.startsWith(QStringLiteral("warning: "))) {
        line.remove(0, 9);
    }
    if (metrics.horizontalAdvance(line) <= width) {
        return line;
    }
    const qsizetype open = line.indexOf(QLatin1Char('"'));
    const qsizetype close = open < 0 ? -1 : line.indexOf(QLatin1Char('"'), open + 1);
    if (close > open + 1) {
        const QString path = line.mid(open + 1, close - open - 1);
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        const QString name = slash < 0 ? path : path.mid(slash);
        const int rest = metrics.horizontalAdvance(line) - metrics.horizontalAdvance(path);
        const int least = metrics.horizontalAdvance(QStringLiteral("\u2026") + name);
        const QString shortened = width - rest >= metrics.horizontalAdvance(path) ? path
                                  : width - rest > least
                                      ? metrics.elidedText(path, Qt::ElideMiddle, width - rest)
                                      : QStringLiteral("\u2026") + name;
        line = line.left(open + 1) + shortened + line.mid(close);
    }
    return metrics.elidedText(line, Qt::ElideRight, width);
}

// The list shows up to kWarningRows lines at once and scrolls through the rest.
void fit_warnings(QListWidget& list) {
    const int rows = std::min(list.count(), kWarningRows);
    const int row_height = std::max(list.sizeHintForRow(0), list.fontMetrics().height());
    list.setFixedHeight(rows * row_height + 2 * list.frameWidth());
    list.scrollToBottom();
}

}  // namespace

StatusFrame::~StatusFrame() {
    delete info_frame.data();
}

void StatusFrame::add_warning(const std::string& text) {
    if (!warnings) {
        return;
    }
    const QString full = QString::fromStdString(text);
    // The list's fixed width less its frame, a scroll bar and the item's margins.
    const int width = warnings->maximumWidth() - 2 * warnings->frameWidth() -
                      warnings->style()->pixelMetric(QStyle::PM_ScrollBarExtent) - kItemMargins;
    auto* item = new QListWidgetItem(one_line(full, warnings->fontMetrics(), width));
    item->setData(Qt::UserRole, full);
    item->setToolTip(full);
    warnings->addItem(item);
    fit_warnings(*warnings);
    warnings->show();
    fit_to_contents(warnings);
}

void StatusFrame::clear_warnings() {
    if (warnings) {
        warnings->clear();
        warnings->hide();
    }
}

void StatusFrame::set_info(const std::string& text) {
    info = text;
    if (label) {
        label->setText(QString::fromStdString(text));
        fit_to_contents(label);
    }
}

StatusFrame makeui(QWidget* root) {
    StatusFrame status;
    status.info_frame = new QWidget(root);
    status.info_frame->setObjectName("info_frame");
    status.pack = std::make_unique<PackLayout>(status.info_frame, Qt::Vertical, 0, 0);

    status.label = new QLabel(status.info_frame);
    status.label->setObjectName("info");
    status.label->setFont(QFont("Arial", 16));
    status.label->setAlignment(Qt::AlignCenter);
    // The 100 pixels below the label hold the run's warnings and the progress bar of a long
    // stage, both hidden until needed, so the frame keeps its size whether or not they show
    // (warnings longer than the space make it grow).
    auto* below = new QWidget(status.info_frame);
    below->setObjectName("below_info");
    below->setMinimumHeight(kBelowLabel);
    auto* below_layout = new QVBoxLayout(below);
    below_layout->setContentsMargins(0, kBarGap, 0, 0);
    below_layout->setSpacing(kBarGap / 2);
    status.warnings = new QListWidget(below);
    status.warnings->setObjectName("warnings");
    status.warnings->setFixedWidth(std::max(kBarWidth, root->width() - kWarningsInset));
    status.warnings->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    status.warnings->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    status.warnings->setTextElideMode(Qt::ElideRight);
    status.warnings->setSelectionMode(QAbstractItemView::NoSelection);
    status.warnings->setFocusPolicy(Qt::NoFocus);
    status.warnings->hide();
    below_layout->addWidget(status.warnings, 0, Qt::AlignHCenter | Qt::AlignTop);
    status.progress_bar = new QProgressBar(below);
    status.progress_bar->setObjectName("progress");
    status.progress_bar->setFixedWidth(kBarWidth);
    status.progress_bar->setTextVisible(true);
    status.progress_bar->hide();
    below_layout->addWidget(status.progress_bar, 0, Qt::AlignHCenter | Qt::AlignTop);
    below_layout->addStretch(1);

    auto* label_row = new QVBoxLayout;
    label_row->setContentsMargins(0, 100, 0, 0);
    label_row->setSpacing(0);
    label_row->addWidget(status.label);
    label_row->addWidget(below);
    status.pack->pack_start(label_row);

    window_layout(root)->addWidget(status.info_frame, 0, Qt::AlignTop | Qt::AlignHCenter);
    status.info_frame->show();
    return status;
}

void stop(QWidget* info_frame, bool& cont) {
    if (info_frame != nullptr) {
        info_frame->deleteLater();
    }
    cont = false;
}

void make_buttons(StatusFrame& status, bool& cont) {
    if (!status.info_frame) {
        return;
    }
    QWidget* frame = status.info_frame;
    QPushButton* exit_button = add_button(status, *status.pack, "Quit");
    QObject::connect(exit_button, &QPushButton::clicked, frame,
                     [frame, &cont] { stop(frame, cont); });
    QPushButton* repeat_button = add_button(status, *status.pack, "New job");
    QObject::connect(repeat_button, &QPushButton::clicked, frame,
                     [frame] { frame->deleteLater(); });
}

}  // namespace trelmo
