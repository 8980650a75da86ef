// The rows of the print step's "Options" box: one row per option, its refusal beside it, its
// entry read into PrintOptionEntries and remembered between runs. An option is added here and
// in print_options.h (its entry, its check and its part in the run).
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
}

PrintOptionEntries PrintPage::option_entries() const {
    PrintOptionEntries e;
    e.uncalibrated = uncalibrated_->text().trimmed().toStdString();
    return e;
}

void PrintPage::restore_options(const WorkshopState&) {}

void PrintPage::remember_options(WorkshopState&) const {}

}  // namespace trelmo
