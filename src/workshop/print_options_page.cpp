// The rows of the print step's "Options" box: one row per option, its refusal beside it, its
// entry read into PrintOptionEntries and remembered between runs. An option is added here and
// in print_options.h (its entry, its check and its part in the run).
#include <QCheckBox>
#include <QGridLayout>
#include <QLineEdit>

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
    add_row(grid, tr("Marks"), marks_, "marks");
    slug_ = new QCheckBox(tr("A line below the print saying what it is"), parent);
    add_row(grid, tr("Slug line"), slug_, "slug");
    for (QWidget* w : {static_cast<QWidget*>(bleed_), static_cast<QWidget*>(marks_),
                       static_cast<QWidget*>(slug_)}) {
        inputs_.push_back(w);
    }
}

PrintOptionEntries PrintPage::option_entries() const {
    PrintOptionEntries e;
    e.uncalibrated = uncalibrated_->text().trimmed().toStdString();
    e.bleed = bleed_->text().trimmed().toStdString();
    e.marks = marks_->isChecked();
    e.slug = slug_->isChecked();
    return e;
}

void PrintPage::restore_options(const WorkshopState& state) {
    bleed_->setText(QString::fromStdString(state_value(state, "print bleed")));
    marks_->setChecked(state_value(state, "print marks") == "yes");
    slug_->setChecked(state_value(state, "print slug") == "yes");
}

void PrintPage::remember_options(WorkshopState& state) const {
    state["print bleed"] = bleed_->text().trimmed().toStdString();
    state["print marks"] = marks_->isChecked() ? "yes" : "no";
    state["print slug"] = slug_->isChecked() ? "yes" : "no";
}

}  // namespace trelmo
