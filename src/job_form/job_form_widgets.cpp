// The job form's widgets. The layout follows a packer: the button row goes to the bottom of
// `jobframe`, the field rows stack from the top, and each group's radio row and heading are
// placed at the bottom in turn, so the groups appear upwards from the button row in reverse
// order. Every frame spans its parent's width with 5 pixels of space on each of its four sides,
// and so does each of the three buttons; neighbours' spaces add up, so stacked rows stand
// 10 pixels apart.
#include "job_form/job_form_widgets.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QEventLoop>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QWidget>
#include <algorithm>

#include "job_form/job_form_pack.h"
#include "job_form/job_form_wait.h"
#include "job_form/job_form_window.h"

namespace trelmo {

namespace {

constexpr int kPad = 5;

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

QWidget* make_frame(QWidget* parent, const char* name) {
    auto* frame = new QWidget(parent);
    frame->setObjectName(name);
    return frame;
}

QPushButton* make_button(QWidget* parent, const char* text) {
    auto* button = new QPushButton(QString::fromLatin1(text), parent);
    button->setObjectName(QString::fromLatin1(text));
    button->setAutoDefault(false);
    return button;
}

void build_control_frame(QWidget* jobframe, PackLayout& job_pack, JobFormState& state) {
    QWidget* control_frame = make_frame(jobframe, "control_frame");
    PackLayout pack(control_frame, Qt::Horizontal, 0, 0);
    QPushButton* submit = make_button(control_frame, "Submit");
    pack.pack_end(submit, {}, kPad);
    QPushButton* cancel = make_button(control_frame, "Cancel");
    pack.pack_start(cancel, {}, kPad);
    QPushButton* quit = make_button(control_frame, "Quit");
    pack.pack_start(quit, {}, kPad);
    job_pack.pack_end(control_frame, {}, kPad);

    // The frame is destroyed by the wait once the press is over, never inside the click:
    // the press only ends the wait. The first button pressed ends the form; a second press
    // before the frame is gone changes nothing, so at most one flag is set.
    auto end_form = [&state](bool* flag) {
        if (state.closing) {
            return;
        }
        state.closing = true;
        if (flag != nullptr) {
            *flag = true;
        }
        if (state.end_wait) {
            state.end_wait();
        }
    };
    QObject::connect(submit, &QPushButton::clicked, jobframe,
                     [end_form, &state] { end_form(&state.submitted); });
    QObject::connect(cancel, &QPushButton::clicked, jobframe, [end_form] { end_form(nullptr); });
    QObject::connect(quit, &QPushButton::clicked, jobframe,
                     [end_form, &state] { end_form(&state.quitted); });
}

void build_field_row(QWidget* jobframe, PackLayout& job_pack, const FieldDef& field,
                     int label_width, int window_width, std::string& variable) {
    QWidget* row = make_frame(jobframe, "field_row");
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kPad);
    auto* label = new QLabel(q(field.label), row);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A width in characters is counted in widths of the digit "0" of the label's font.
    label->setFixedWidth(QFontMetrics(label->font()).horizontalAdvance(QLatin1Char('0')) *
                         label_width);
    layout->addWidget(label);
    auto* entry = new QLineEdit(q(variable), row);
    entry->setObjectName(q(field.key));
    // The entry takes whatever width the label leaves, but never less than it has in a window
    // of `window_width`: the row lies 2 x 5 pixels inside the form, the form 2 x 5 inside the
    // window, and 5 pixels part the label from the entry.
    entry->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    entry->setMinimumWidth(std::max(0, window_width - 5 * kPad - label->width()));
    layout->addWidget(entry, 1);
    QObject::connect(entry, &QLineEdit::textChanged, entry,
                     [&variable](const QString& text) { variable = text.toStdString(); });
    job_pack.pack_start(row, {}, kPad);
    row->show();
}

void build_group(QWidget* jobframe, PackLayout& job_pack, const std::string& group,
                 const std::vector<std::pair<std::string, std::string>>& texts,
                 std::string& variable) {
    QWidget* radio_row = make_frame(jobframe, "radio_row");
    PackLayout radio_pack(radio_row, Qt::Vertical, 0, kPad);
    auto* exclusive = new QButtonGroup(radio_row);
    exclusive->setExclusive(true);
    for (const auto& [text, code] : texts) {
        auto* radio = new QRadioButton(q(text), radio_row);
        radio->setObjectName(q(group + ":" + code));
        exclusive->addButton(radio);
        // A code that no button has leaves every button of the group unselected.
        radio->setChecked(code == variable);
        QObject::connect(radio, &QRadioButton::toggled, radio, [&variable, value = code](bool on) {
            if (on) {
                variable = value;
            }
        });
        radio_pack.pack_start(radio, Qt::AlignLeft);
    }
    job_pack.pack_end(radio_row, {}, kPad);
    radio_row->show();

    QWidget* heading_row = make_frame(jobframe, "heading_row");
    PackLayout heading_pack(heading_row, Qt::Horizontal, 0, kPad);
    heading_pack.pack_start(new QLabel(q(group), heading_row));
    job_pack.pack_end(heading_row, {}, kPad);
    heading_row->show();
}

}  // namespace

QWidget* build_job_form(QWidget* root, const Fields& fields, const Buttons& buttons,
                        const JobRecord& opened, int label_width, int window_width,
                        JobFormState& state) {
    state = JobFormState{};
    for (const FieldDef& field : fields) {
        state.ent_vars.push_back(opened.at(field.key).display_text());
    }

    // Filled completely before any widget binds to an element, and before the event run, so
    // that a press in it submits the opened codes.
    for (const std::string& group : buttons.button_groups) {
        state.buttons_vars.push_back(opened.at(group).display_text());
    }

    QWidget* jobframe = make_frame(root, "jobframe");
    PackLayout job_pack(jobframe, Qt::Vertical, 0, 0);
    window_layout(root)->addItem(padded_item(jobframe, kPad, Qt::AlignBottom));

    build_control_frame(jobframe, job_pack, state);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        build_field_row(jobframe, job_pack, fields[i], label_width, window_width,
                        state.ent_vars[i]);
    }
    jobframe->show();
    const QPointer<QWidget> alive(jobframe);
    const QPointer<QWidget> alive_root(root);
    run_pending_events();
    if (!alive || !window_is_open(alive_root.data()) || state.closing) {
        return alive.data();  // ended (or gone) in its own event run
    }

    for (std::size_t g = 0; g < buttons.button_groups.size(); ++g) {
        build_group(jobframe, job_pack, buttons.button_groups[g], buttons.button_texts[g],
                    state.buttons_vars[g]);
    }
    return jobframe;
}

void wait_for_job_form(QWidget* jobframe, QWidget* root, JobFormState& state) {
    const QPointer<QWidget> alive(jobframe);
    if (alive && window_is_open(root) && !state.closing) {
        QEventLoop loop;
        state.end_wait = [&loop] { loop.quit(); };
        QObject::connect(jobframe, &QObject::destroyed, &loop, &QEventLoop::quit);
        on_window_gone(root, &loop, [&loop] { loop.quit(); });
        loop.exec();
        state.end_wait = nullptr;
    }
    delete alive.data();
}

}  // namespace trelmo
