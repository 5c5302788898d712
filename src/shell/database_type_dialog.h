#pragma once
// The database type chooser: Jet file or ODBC source. The caller reads Ok and
// tipo after the modal show returns.
#include <QDialog>

#include "core/answer.h"
#include "model/source_type.h"

class QRadioButton;

namespace merivo {

class DatabaseTypeDialog : public QDialog {
    Q_OBJECT
public:
    explicit DatabaseTypeDialog(QWidget* parent = nullptr);

    Answer Ok = Answer::Cancel;  // OK confirmed, Cancel cancelled
    SourceType tipo = SourceType::None;  // File (Jet), Odbc, None when no option was clicked

    void accept() override;
    void reject() override;  // Cancel, Esc and the close box

private:
    QRadioButton* jetOption_;
    QRadioButton* odbcOption_;
};

}  // namespace merivo
