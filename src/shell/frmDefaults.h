#pragma once
// The default values dialog: edits the application's defaults record (the
// default database and the parameters new documents start with). OK copies
// the fields into the record; Cancel leaves it as it was. Nothing is written
// to the settings store here.
#include <cstdint>
#include <string>

#include <QDialog>

#include "model/source_type.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace merivo {

class frmDefaults : public QDialog {
    Q_OBJECT
public:
    explicit frmDefaults(QWidget* parent = nullptr);

    // The database being edited (shown masked in the connectstring label).
    SourceType DatabaseType() const { return tdb_; }
    const std::string& ConnectionText() const { return connect_; }

    void accept() override;

private:
    void Original();
    void DefaultDB();
    void ShowDatabase(SourceType tdb, const std::string& connect);
    // The field's check (the parameter page's own); shows the message when
    // it fails.
    bool CheckField(QLineEdit* field);

    QComboBox* Combo2_;
    QLineEdit* rvalue_;
    QComboBox* Combo1_;
    QLineEdit* lambda_;
    QLineEdit* ldata_;
    QLineEdit* nreturns_;
    QLineEdit* lag_;
    QLineEdit* npunts_;
    QLineEdit* tint_;
    QLabel* connectstring_;
    SourceType tdb_ = SourceType::File;
    std::string connect_;
};

// Shows frmDefaults modally, owned by parent.
void ShowDefaultsDialog(QWidget* parent);

}  // namespace merivo
