#include "widgets/file_dialog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>

namespace merivo {

SingleFileDialog::SingleFileDialog(QWidget* parent, const QString& caption) : QFileDialog(parent, caption) {}

QString SingleFileDialog::ChosenFile() const {
    if (!typed_.isEmpty()) return typed_;
    return selectedFiles().value(0);
}

void SingleFileDialog::accept() {
    typed_.clear();
    auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const bool single = fileMode() == AnyFile || fileMode() == ExistingFile;
    if (!single || !edit || !edit->text().contains(u'"')) {
        QFileDialog::accept();
        return;
    }
    // As the dialog treats a name without quotes: the default suffix for a
    // name without a dot, relative to the folder shown.
    QString name = edit->text();
    if (!defaultSuffix().isEmpty() && !QFileInfo(name).fileName().contains(u'.')) name += u'.' + defaultSuffix();
    const QFileInfo info(directory().absoluteFilePath(name));
    if (info.isDir()) {
        setDirectory(info.absoluteFilePath());
        edit->clear();
        return;
    }
    // The dialog's own questions, in its own (translated) words.
    if (fileMode() == ExistingFile && !info.exists()) {
        QMessageBox::warning(this, windowTitle(),
                             QCoreApplication::translate("QFileDialog",
                                                         "%1\nFile not found.\nPlease verify the "
                                                         "correct file name was given.")
                                 .arg(info.fileName()));
        return;
    }
    if (acceptMode() == AcceptSave && info.exists() && !testOption(DontConfirmOverwrite)) {
        const auto answer = QMessageBox::warning(
            this, windowTitle(),
            QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
                .arg(info.fileName()),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) return;
    }
    typed_ = info.absoluteFilePath();
    QDialog::accept();
}

}  // namespace merivo
