// Qt's dialogs behind the dialog dispatcher.
#include "job_form/job_form_qt_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QString>

namespace trelmo {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// A folder dialog that also takes a name not yet there, in a folder that is: Qt's folder mode
// refuses it ("Directory not found").
class NewFolderDialog final : public QFileDialog {
  public:
    using QFileDialog::QFileDialog;
    QString chosen;

  protected:
    void accept() override {
        const QStringList files = selectedFiles();
        if (!files.isEmpty()) {
            const QFileInfo info(files.front());
            if (!info.exists() && info.dir().exists()) {
                chosen = info.absoluteFilePath();
                QDialog::accept();
                return;
            }
        }
        QFileDialog::accept();
    }
};

}  // namespace

std::string qt_name_filter(const std::vector<FileType>& filetypes) {
    std::string filter;
    for (const FileType& type : filetypes) {
        if (!filter.empty()) {
            filter += ";;";
        }
        const std::string& p = type.pattern;
        const std::string glob = (!p.empty() && p.front() == '.') ? "*" + p : p;
        filter += type.label + " (" + glob + ")";
    }
    return filter;
}

std::string QtDialogBackend::open_file(QWidget* parent, const std::string& title,
                                       const std::string& initialdir,
                                       const std::vector<FileType>& filetypes) {
    return QFileDialog::getOpenFileName(parent, q(title), q(initialdir),
                                        q(qt_name_filter(filetypes)))
        .toStdString();
}

std::string QtDialogBackend::save_file(QWidget* parent, const std::string& title,
                                       const std::string& initialdir,
                                       const std::vector<FileType>& filetypes,
                                       const std::string& defaultextension) {
    QFileDialog dialog(parent, q(title), q(initialdir), q(qt_name_filter(filetypes)));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The dialog adds the extension to a name typed without one before it asks whether an
    // existing file of that name may be replaced, so the question names the file written.
    const std::string suffix = !defaultextension.empty() && defaultextension.front() == '.'
                                   ? defaultextension.substr(1)
                                   : defaultextension;
    dialog.setDefaultSuffix(q(suffix));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return "";
    }
    return dialog.selectedFiles().front().toStdString();
}

std::string QtDialogBackend::choose_folder(QWidget* parent, const std::string& title,
                                           const std::string& initialdir) {
    return QFileDialog::getExistingDirectory(parent, q(title), q(initialdir)).toStdString();
}

std::string QtDialogBackend::choose_new_folder(QWidget* parent, const std::string& title,
                                               const std::string& initialdir) {
    NewFolderDialog dialog(parent, q(title), q(initialdir));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    if (!dialog.chosen.isEmpty()) {
        return dialog.chosen.toStdString();
    }
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? std::string() : files.front().toStdString();
}

bool QtDialogBackend::ask_yes_no(QWidget* parent, const std::string& title,
                                 const std::string& message) {
    return QMessageBox::question(parent, q(title), q(message),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void QtDialogBackend::show_error(QWidget* parent, const std::string& title,
                                 const std::string& message) {
    QMessageBox::critical(parent, q(title), q(message));
}

}  // namespace trelmo
