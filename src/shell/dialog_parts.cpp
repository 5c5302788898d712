/*
 * Shared pieces for the shell's dialogs: the OK and Cancel row, labels tied to their fields, the
 * message for a rejected value and a label that can wrap long paths. The widgets are created with
 * a Qt parent, which deletes them, so callers only place them in a layout.
 */
#include "shell/dialog_parts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "core/host.h"
#include "widgets/form_texts.h"
#include "widgets/long_text.h"

namespace merivo {

QDialogButtonBox* OkCancelButtons(QDialog* dialog, const char* okName, const char* cancelName) {
    auto* box = new QDialogButtonBox(dialog);
    auto* ok = new QPushButton(QStringLiteral("Aceptar"), box);
    ok->setObjectName(okName);
    ok->setProperty("tag", IdText(sid::kDialogOk));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), box);
    cancel->setObjectName(cancelName);
    cancel->setProperty("tag", IdText(sid::kDialogCancel));
    box->addButton(ok, QDialogButtonBox::AcceptRole);
    box->addButton(cancel, QDialogButtonBox::RejectRole);
    // accept and reject are virtual, so these connections reach a dialog's own overrides, such as
    // the field checks in DefaultsDialog::accept.
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

QLabel* FieldLabel(int tag, QWidget* field, QWidget* parent) {
    auto* label = new QLabel(parent);
    // The field must already have its object name: a field called lambda gives lbllambda.
    label->setObjectName(QStringLiteral("lbl") + field->objectName());
    label->setProperty("tag", IdText(tag));
    label->setBuddy(field);
    return label;
}

void ShowFieldMessage(QWidget* parent, const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kAppTitle), ElideForDisplay(QString::fromStdString(text)),
                    QMessageBox::Ok, parent);
    box.exec();
}

void SetWrappingText(QLabel* label, const QString& whole) {
    const QString text = ElideForDisplay(whole);
    // Holds the text with the break points added. A path has no spaces to wrap at, so
    // C:\data\funds.db may break after either backslash.
    QString shown;
    shown.reserve(text.size() + text.size() / 8);
    for (QChar c : text) {
        shown += c;
        if (c == u'/' || c == u'\\' || c == u';') shown += QChar(0x200B);  // zero-width space: a break point
    }
    label->setTextFormat(Qt::PlainText);  // a path is never markup
    label->setWordWrap(true);
    label->setText(shown);
    // Takes the text without the added characters, so a screen reader gets it as written.
    label->setAccessibleName(text);
}

}  // namespace merivo
