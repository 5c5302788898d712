#pragma once
// The ODBC connection dialog: a data source from the driver manager's list,
// or a driver and server, with user, password and database. On OK the
// caller reads connect_string; status tells OK from Cancel.
#include <string>

#include <QDialog>

#include "core/answer.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace merivo {

class PasswordField;

class OdbcLogonDialog : public QDialog {
    Q_OBJECT
public:
    explicit OdbcLogonDialog(QWidget* parent = nullptr);

    // Built on OK, empty until then; its password sealed as the program keeps
    // connection texts (db::SealConnectText), the password field emptied.
    std::string connect_string;
    Answer status = Answer::Cancel;  // OK confirmed, Cancel cancelled (also the close box)

    // Fills the data source list ("(Ninguno)" first) and the driver list, and
    // selects "(Ninguno)".
    void GetDSNsAndDrivers();

    void accept() override;
    void reject() override;

private:
    void DataSourceChosen(int index);

    QComboBox* dataSourceCombo_;
    QLineEdit* userEdit_;
    PasswordField* passwordField_;
    QLineEdit* databaseEdit_;
    QComboBox* driverCombo_;
    QLineEdit* serverEdit_;
    QLabel* driverLabel_;
    QLabel* serverLabel_;
};

}  // namespace merivo
