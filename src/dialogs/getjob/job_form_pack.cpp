// Packer-style placement on top of a Qt box layout: a stretch marks the free space, items
// placed at the start go before it, items placed at the end go right after it.
#include "dialogs/getjob/job_form_pack.h"

#include <QBoxLayout>
#include <QWidget>

namespace trelmo {

PackLayout::PackLayout(QWidget* frame, Qt::Orientation orientation, int margin, int spacing)
    : layout_(new QBoxLayout(
          orientation == Qt::Vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, frame)) {
    layout_->setContentsMargins(margin, margin, margin, margin);
    layout_->setSpacing(spacing);
    layout_->addStretch(1);
}

void PackLayout::pack_start(QWidget* item, Qt::Alignment alignment) {
    layout_->insertWidget(start_count_++, item, 0, alignment);
}

void PackLayout::pack_end(QWidget* item, Qt::Alignment alignment) {
    layout_->insertWidget(start_count_ + 1, item, 0, alignment);
}

QBoxLayout* window_layout(QWidget* root) {
    if (auto* existing = qobject_cast<QBoxLayout*>(root->layout())) {
        return existing;
    }
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

void PackLayout::pack_start(QLayout* item) {
    layout_->insertLayout(start_count_++, item);
}

void PackLayout::pack_end(QLayout* item) {
    layout_->insertLayout(start_count_ + 1, item);
}

}  // namespace trelmo
