// A user's input to the workshop's widgets, sent through the event queue as a mouse and a
// keyboard send it, and what the user reads beside an entry.
#pragma once

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <string>

namespace trelmo::test {

// A click in the middle of a widget the user can see and use.
inline void click(QWidget* w) {
    ASSERT_TRUE(w->isVisible() && w->isEnabled()) << w->metaObject()->className();
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// A click on a check box's or a radio button's indicator (at its left end: a wide button's
// middle may lie beyond its text, where a click does nothing).
inline void click_indicator(QWidget* w) {
    ASSERT_TRUE(w->isVisible() && w->isEnabled()) << w->metaObject()->className();
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->height() / 2, w->height() / 2));
}

// Replaces the entry's text as a user does: select it all, type over it, leave with Tab.
inline void type_into(QLineEdit* edit, const std::string& text) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    if (text.empty()) {
        QTest::keyClick(edit, Qt::Key_Delete);
    } else {
        QTest::keyClicks(edit, QString::fromStdString(text));
    }
    QTest::keyClick(edit, Qt::Key_Tab);
}

// The refusal shown beside an entry ("" while none is shown).
inline QString refusal_text(QLabel* label) {
    return label->isVisible() ? label->text() : QString();
}

}  // namespace trelmo::test
