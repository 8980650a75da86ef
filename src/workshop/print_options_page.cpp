// The rows of the print step's "Options" box: one row per option, its refusal beside it, its
// entry read into PrintOptionEntries and remembered between runs. An option is added here and
// in print_options.h (its entry, its check and its part in the run).
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <string>
#include <tuple>

#include "imaging/codecs/codec.h"
#include "workshop/print_page.h"

namespace trelmo {

void PrintPage::build_options(QGridLayout* grid) {
    uncalibrated_ = add_path_row(grid, tr("Canvas before calibration"), kUncalibratedEntry, [this] {
        choose_output(uncalibrated_, tr("Save the canvas before calibration as"), print_folder_,
                      "tif files", ".tif");
    });
    uncalibrated_->setPlaceholderText(tr("not written"));
    keep_entry("uncalibrated", uncalibrated_);

    QWidget* parent = grid->parentWidget();
    bleed_ = new QLineEdit(parent);
    bleed_->setPlaceholderText(tr("0: the frame is the print"));
    add_row(grid, tr("Bleed (mm)"), bleed_, kBleedEntry);
    marks_ = new QCheckBox(tr("Trim and registration marks, colour bar"), parent);
    // "marks" and "slug" only name the rows' refusal labels; check_print_options raises no refusal
    // for either.
    add_row(grid, tr("Marks"), marks_, "marks");
    slug_ = new QCheckBox(tr("A line below the print saying what it is"), parent);
    add_row(grid, tr("Slug line"), slug_, "slug");
    for (QWidget* w : {static_cast<QWidget*>(bleed_), static_cast<QWidget*>(marks_),
                       static_cast<QWidget*>(slug_)}) {
        // add_row doesn't register its field, as add_path_row does, so these three are added by
        // hand. Without this they could still be changed while a print is being made.
        inputs_.push_back(w);
    }
    build_pdf_options(grid);
}

// Needs output_ to exist, since its textChanged signal is connected at the end; build() therefore
// calls build_run before build_options.
void PrintPage::build_pdf_options(QGridLayout* grid) {
    QWidget* parent = grid->parentWidget();
    auto* row = new QWidget(parent);
    auto* row_layout = new QHBoxLayout(row);
    row_layout->setContentsMargins(0, 0, 0, 0);
    // A QButtonGroup is exclusive by default, so one level at most is checked when option_entries
    // looks for it.
    auto* levels = new QButtonGroup(this);
    for (const auto& [level, text, name] :
         {std::tuple{PdfLevel::automatic, tr("Automatic"), "automatic"},
          std::tuple{PdfLevel::x1a, tr("PDF/X-1a"), "x1a"},
          std::tuple{PdfLevel::x4, tr("PDF/X-4"), "x4"}}) {
        auto* b = new QRadioButton(text, row);
        b->setChecked(level == PdfLevel::automatic);
        levels->addButton(b);
        row_layout->addWidget(b);
        pdf_levels_[level] = b;
        // The level buttons go into pdf_inputs_ alone. That is enough to hold them during a run,
        // because set_working enables this list only when the step is idle and the print is a
        // .pdf.
        pdf_inputs_.push_back(b);
        keep_entry(std::string("pdf level ") + name, b);
    }
    row_layout->addStretch(1);
    add_row(grid, tr("PDF/X level"), row, kPdfLevelEntry);

    output_intent_ = add_path_row(grid, tr("Output intent"), kOutputIntentEntry, [this] {
        choose_file(output_intent_, tr("Choose the printing condition's ICC profile"),
                    folder_of(output_intent_), "ICC profiles", ".icc");
    });
    output_intent_->setPlaceholderText(tr("the print's own output profile"));
    // add_path_row has just appended the entry and its button to inputs_, so the last two are
    // these. Anything pushed to inputs_ between the two calls would put the wrong widgets under
    // the .pdf condition.
    pdf_inputs_.insert(pdf_inputs_.end(), inputs_.end() - 2, inputs_.end());
    keep_entry("output intent", output_intent_);

    output_condition_ = new QLineEdit(parent);
    output_condition_->setPlaceholderText(tr("a registered condition, such as FOGRA39"));
    add_row(grid, tr("Output condition"), output_condition_, kOutputConditionEntry);
    inputs_.push_back(output_condition_);
    pdf_inputs_.push_back(output_condition_);
    keep_entry("output condition", output_condition_);

    // The PDF/X options are there for a .pdf print alone.
    connect(output_, &QLineEdit::textChanged, this, [this] { set_working(busy()); });
}

bool PrintPage::pdf_named() const {
    // The name is trimmed just as entries() trims it, so the enabled state of the PDF/X rows and
    // the check made on "Make print" go by the same text.
    return is_pdf_output(output_->text().trimmed().toStdString());
}

PrintOptionEntries PrintPage::option_entries() const {
    PrintOptionEntries e;
    // Trimming makes an entry of nothing but spaces count as empty, which check_print_options
    // takes as the option not being wanted.
    e.uncalibrated = uncalibrated_->text().trimmed().toStdString();
    e.bleed = bleed_->text().trimmed().toStdString();
    e.marks = marks_->isChecked();
    e.slug = slug_->isChecked();
    for (const auto& [level, button] : pdf_levels_) {
        if (button->isChecked()) {
            e.pdf_level = level;
        }
    }
    e.output_intent = output_intent_->text().trimmed().toStdString();
    e.output_condition = output_condition_->text().trimmed().toStdString();
    return e;
}

void PrintPage::restore_options(const WorkshopState& state) {
    // Bleed, marks and slug line are remembered here because build_options doesn't pass them to
    // keep_entry, as it does the path entry. The keys have to be the ones remember_options writes.
    bleed_->setText(QString::fromStdString(state_value(state, "print bleed")));
    // Any text but "yes" leaves the box unticked.
    marks_->setChecked(state_value(state, "print marks") == "yes");
    slug_->setChecked(state_value(state, "print slug") == "yes");
}

void PrintPage::remember_options(WorkshopState& state) const {
    state["print bleed"] = bleed_->text().trimmed().toStdString();
    state["print marks"] = marks_->isChecked() ? "yes" : "no";
    state["print slug"] = slug_->isChecked() ? "yes" : "no";
}

}  // namespace trelmo
