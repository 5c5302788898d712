#pragma once
// The database type chooser: Jet file or ODBC source. The caller reads Ok and
// tipo after the modal show returns.
#include <cstdint>

#include <QDialog>

class QRadioButton;

namespace merivo {

class frmTypeDB : public QDialog {
    Q_OBJECT
public:
    explicit frmTypeDB(QWidget* parent = nullptr);

    int16_t Ok = 2;  // 1 confirmed, 2 cancelled
    int32_t tipo = 0;  // 3 Jet, 2 ODBC, 0 when no option was clicked

    void accept() override;
    void reject() override;  // Cancel, Esc and the close box

private:
    QRadioButton* optJet_;
    QRadioButton* optODBC_;
};

}  // namespace merivo
