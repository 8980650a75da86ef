// The close watch: an event filter on the main window that notes the close as it arrives.
#include "job_form/job_form_window.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace trelmo {

namespace {

constexpr const char* kWatchName = "trelmo_close_watch";

class CloseWatch : public QObject {
    Q_OBJECT

  public:
    explicit CloseWatch(QWidget* root) : QObject(root) {
        setObjectName(kWatchName);
        root->installEventFilter(this);
    }
    bool closed() const { return closed_; }

  signals:
    void window_closed();

  protected:
    // The main window takes every close it is asked for.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close && !closed_) {
            closed_ = true;
            emit window_closed();
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    bool closed_ = false;
};

CloseWatch* watch_of(const QObject* root) {
    return root != nullptr ? root->findChild<CloseWatch*>(kWatchName, Qt::FindDirectChildrenOnly)
                           : nullptr;
}

}  // namespace

void watch_window_close(QWidget* root) {
    if (watch_of(root) == nullptr) {
        new CloseWatch(root);
    }
}

bool window_is_open(const QObject* root) {
    if (root == nullptr) {
        return false;
    }
    const CloseWatch* watch = watch_of(root);
    return watch == nullptr || !watch->closed();
}

void on_window_gone(QObject* root, QObject* context, const std::function<void()>& action) {
    if (root == nullptr) {
        return;
    }
    QObject::connect(root, &QObject::destroyed, context, action);
    if (CloseWatch* watch = watch_of(root)) {
        QObject::connect(watch, &CloseWatch::window_closed, context, action);
    }
}

}  // namespace trelmo

#include "job_form_window.moc"
