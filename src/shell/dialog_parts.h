#pragma once
// Pieces the small modal dialogs share: the OK and Cancel pair, labelled
// fields, the field-check message, and long texts that wrap in a label.
#include <string>

#include <QString>

class QDialog;
class QDialogButtonBox;
class QLabel;
class QWidget;

namespace merivo {

// OK (sid::kDialogOk, the default button, accepts) and Cancel (sid::kDialogCancel,
// rejects, as Esc and the close box do), named as the dialog's design names them.
QDialogButtonBox* OkCancelButtons(QDialog* dialog, const char* okName, const char* cancelName);

// A label designed with string id tag, naming field for accessibility and
// its mnemonic.
QLabel* FieldLabel(int tag, QWidget* field, QWidget* parent);

// A field check's message: OK only, no icon, the application title.
void ShowFieldMessage(QWidget* parent, const std::string& text);

// Shows text in label, free to wrap after a folder separator or ";" so that a
// long path or connection text stays inside the window. The accessible name
// keeps the plain text.
void SetWrappingText(QLabel* label, const QString& text);

}  // namespace merivo
