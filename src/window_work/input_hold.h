// The user's input to the main window while a stage works. The window is repainted then and
// its close is taken at once (the job is abandoned), but the clicks and keys it gets wait for
// the stage's end: each is then handed to the widget it was aimed at when it was made, if that
// widget is still there (of the pointer's moves only the last). An action aimed at no widget (the
// empty window) is dropped, so it can never become a press of a button that appears later under the
// pointer.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <cstddef>
#include <memory>
#include <vector>

namespace trelmo {

class InputHold final : public QObject {
  public:
    // Holds the input aimed at `window` and its widgets from now on.
    explicit InputHold(QWidget* window);
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;
    // Stops holding and hands the held input over (release()).
    ~InputHold() override;

    // Stops holding: the input made so far is posted to the widgets it was aimed at, to be
    // handled at the next event run.
    void release();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Held {
        QPointer<QWidget> target;
        std::unique_ptr<QEvent> event;
    };

    QPointer<QWidget> window_;
    static constexpr std::size_t kNoMove = static_cast<std::size_t>(-1);

    std::vector<Held> held_;
    std::size_t last_move_ = kNoMove;  // the one pointer move kept in held_, if any
    bool holding_ = true;
};

// True for the events that a user's mouse, keyboard, wheel, touch or pen makes.
bool is_user_input(QEvent::Type type);

// True for the moves of a mouse, pen or finger: of these only the last one is held.
bool is_pointer_move(QEvent::Type type);

}  // namespace trelmo
