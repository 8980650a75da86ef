// The window program running one job by itself, for measuring it (bench/window_memory.sh):
// the whole program (start-up, job form, memory check, stages, save, completion buttons) with
// the dialogs answered from the command line and the form's "Submit" and the completion's
// "Quit" pressed as soon as they are shown. The memory warning, if any, is answered Yes.
//
//   trelmo-window-bench JOBFILE SEQUENCE_DIR OUTPUT USER_DATA
#include <QAbstractButton>
#include <QApplication>
#include <QRadioButton>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <string>

#include "app/startup.h"

namespace {

class AnsweringDialogs final : public trelmo::DialogBackend {
  public:
    AnsweringDialogs(std::string jobfile, std::string seqdir, std::string output)
        : jobfile_(std::move(jobfile)), seqdir_(std::move(seqdir)), output_(std::move(output)) {}

    std::string open_file(QWidget*, const std::string&, const std::string&,
                          const std::vector<trelmo::FileType>&) override {
        return opened_++ == 0 ? jobfile_ : "";
    }
    std::string save_file(QWidget*, const std::string&, const std::string&,
                          const std::vector<trelmo::FileType>&, const std::string&) override {
        return output_;
    }
    std::string choose_folder(QWidget*, const std::string&, const std::string&) override {
        return seqdir_;
    }
    bool ask_yes_no(QWidget*, const std::string& title, const std::string&) override {
        std::fprintf(stderr, "trelmo-window-bench: \"%s\" answered Yes\n", title.c_str());
        return true;
    }
    void show_error(QWidget*, const std::string& title, const std::string& message) override {
        std::fprintf(stderr, "trelmo-window-bench: %s: %s\n", title.c_str(), message.c_str());
        failed = true;
    }
    bool failed = false;

  private:
    std::string jobfile_, seqdir_, output_;
    int opened_ = 0;
};

// Presses the button `text` of the frame `frame` once the frame is complete.
void press_when_ready(QTimer& timer, const char* frame, const char* text, int radios) {
    QObject::connect(&timer, &QTimer::timeout, [frame, text, radios] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            for (QWidget* f : top->findChildren<QWidget*>(QString::fromLatin1(frame))) {
                if (f->findChildren<QRadioButton*>().size() < radios) {
                    continue;
                }
                for (QAbstractButton* b : f->findChildren<QAbstractButton*>()) {
                    if (b->text() == QLatin1String(text) && !b->property("pressed").toBool()) {
                        b->setProperty("pressed", true);
                        b->click();
                        return;
                    }
                }
            }
        }
    });
    timer.start(10);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: trelmo-window-bench JOBFILE SEQUENCE_DIR OUTPUT USER_DATA\n");
        return 2;
    }
    QApplication application(argc, argv);
    AnsweringDialogs dialogs(argv[1], argv[2], argv[3]);
    QTimer submit;
    QTimer quit;
    press_when_ready(submit, "jobframe", "Submit", 8);
    press_when_ready(quit, "info_frame", "Quit", 0);
    trelmo::StartupConfig config;
    config.running_from_script = true;
    config.seams.dialogs = &dialogs;
    config.seams.user_data = argv[4];
    config.seams.platform_description = [] { return std::string("Linux-bench"); };
    const int status = trelmo::run_trelmo(config);
    return status != 0 || dialogs.failed ? 1 : 0;
}
