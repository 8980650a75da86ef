// Holding the main window's input during a stage, and handing it over afterwards.
#include "window_work/input_hold.h"

#include <QCoreApplication>

namespace trelmo {

bool is_user_input(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
            return true;
        default:
            return false;
    }
}

bool is_pointer_move(QEvent::Type type) {
    return type == QEvent::MouseMove || type == QEvent::TabletMove || type == QEvent::TouchUpdate;
}

InputHold::InputHold(QWidget* window) : window_(window) {
    // The application's filter sees each event as it is delivered to its widget, that is,
    // with the widget the user aimed at and the position within it.
    QCoreApplication::instance()->installEventFilter(this);
}

InputHold::~InputHold() {
    release();
}

bool InputHold::eventFilter(QObject* watched, QEvent* event) {
    if (!holding_ || !is_user_input(event->type()) || !watched->isWidgetType() || !window_) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != window_.data()) {
        return false;  // other windows (a dialog, a companion window) take their input
    }
    if (widget == window_.data() || event->type() == QEvent::ShortcutOverride) {
        return true;  // aimed at no widget: dropped
    }
    const bool moves = is_pointer_move(event->type());
    if (moves && last_move_ < held_.size()) {
        // Only where the pointer ended matters: the earlier position is forgotten, so a long
        // stage holds no more than the clicks and keys that were made during it.
        held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(last_move_));
    }
    held_.push_back({QPointer<QWidget>(widget), std::unique_ptr<QEvent>(event->clone())});
    if (moves) {
        last_move_ = held_.size() - 1;
    }
    return true;
}

void InputHold::release() {
    if (!holding_) {
        return;
    }
    holding_ = false;
    QCoreApplication::instance()->removeEventFilter(this);
    for (Held& h : held_) {
        if (h.target) {
            QCoreApplication::postEvent(h.target.data(), h.event.release());
        }
    }
    held_.clear();
    last_move_ = kNoMove;
}

}  // namespace trelmo
