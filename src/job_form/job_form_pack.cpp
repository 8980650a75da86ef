// Packer-style placement on top of a Qt box layout: a stretch marks the free space, items
// placed at the start go before it, items placed at the end go right after it. The space
// around an item belongs to the item's own layout entry, so Qt's spacing stays 0 and the
// spaces of neighbours add up as a packer's do.
#include "job_form/job_form_pack.h"

#include <QBoxLayout>
#include <QWidget>
#include <QWidgetItem>
#include <algorithm>

namespace trelmo {

namespace {

class PaddedWidgetItem final : public QWidgetItem {
  public:
    PaddedWidgetItem(QWidget* widget, int pad) : QWidgetItem(widget), pad_(pad) {}

    QSize sizeHint() const override { return grown(QWidgetItem::sizeHint()); }
    QSize minimumSize() const override { return grown(QWidgetItem::minimumSize()); }
    QSize maximumSize() const override { return grown(QWidgetItem::maximumSize()); }
    int heightForWidth(int width) const override {
        const int h = QWidgetItem::heightForWidth(width - 2 * pad_);
        return h < 0 ? h : h + 2 * pad_;
    }
    void setGeometry(const QRect& rect) override {
        QWidgetItem::setGeometry(rect.adjusted(pad_, pad_, -pad_, -pad_));
    }
    QRect geometry() const override {
        return QWidgetItem::geometry().adjusted(-pad_, -pad_, pad_, pad_);
    }

  private:
    QSize grown(QSize s) const {
        const auto grow = [this](int v) { return std::min(v + 2 * pad_, QWIDGETSIZE_MAX); };
        return {grow(s.width()), grow(s.height())};
    }
    int pad_;
};

}  // namespace

QLayoutItem* padded_item(QWidget* widget, int pad, Qt::Alignment alignment) {
    auto* item = new PaddedWidgetItem(widget, pad);
    item->setAlignment(alignment);
    return item;
}

PackLayout::PackLayout(QWidget* frame, Qt::Orientation orientation, int margin, int spacing)
    : layout_(new QBoxLayout(
          orientation == Qt::Vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, frame)) {
    layout_->setContentsMargins(margin, margin, margin, margin);
    layout_->setSpacing(spacing);
    layout_->addStretch(1);
}

void PackLayout::pack_start(QWidget* item, Qt::Alignment alignment, int pad) {
    layout_->insertItem(start_count_++, padded_item(item, pad, alignment));
}

void PackLayout::pack_end(QWidget* item, Qt::Alignment alignment, int pad) {
    layout_->insertItem(start_count_ + 1, padded_item(item, pad, alignment));
}

void PackLayout::pack_start(QLayout* item) {
    layout_->insertLayout(start_count_++, item);
}

void PackLayout::pack_end(QLayout* item) {
    layout_->insertLayout(start_count_ + 1, item);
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

}  // namespace trelmo
