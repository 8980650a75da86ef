// The preview window: one panel, its status line moved into the status bar.
#include "preview/preview_window.h"

#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>

#include "preview/view_widget.h"

namespace trelmo {

PreviewWindow::PreviewWindow(PreviewModel model, const QString& print_name, QWidget* parent)
    : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Trelmo preview - %1").arg(print_name));
    panel_ = new PreviewPanel(std::move(model), this);
    setCentralWidget(panel_);
    statusBar()->addWidget(panel_->status_label(), 1);
    panel_->view_widget()->setFocus();
    resize(1000, 760);
}

void PreviewWindow::keyPressEvent(QKeyEvent* event) {
    if (!panel_->handle_key(event->key())) {
        QMainWindow::keyPressEvent(event);
    }
}

}  // namespace trelmo
