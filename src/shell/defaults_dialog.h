#pragma once
// The default values dialog: edits the application's defaults record (the
// default database and the parameters new documents start with). OK copies
// the fields into the record; Cancel leaves it as it was. Nothing is written
// to the settings store here.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <QDialog>

#include "model/parameter_checks.h"
#include "model/source_type.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace merivo {

class DefaultsDialog : public QDialog {
    Q_OBJECT
public:
    explicit DefaultsDialog(QWidget* parent = nullptr);

    // The database being edited (shown masked in the connect_string label).
    SourceType DatabaseType() const { return tdb_; }
    const std::string& ConnectionText() const { return connect_; }

    void accept() override;

private:
    void Original();
    void DefaultDB();
    void ShowDatabase(SourceType source_type, const std::string& connect);
    // The check of field, which edits member m (the parameter page's own),
    // writing into scratch; shows the message when it fails.
    bool CheckField(QLineEdit* field, ParamMember m, AnalysisParameters& scratch);

    QComboBox* problemTypeCombo_;
    QLineEdit* fixedValueEdit_;
    QComboBox* smoothingCombo_;
    QComboBox* estimatorCombo_;
    QLineEdit* lambdaEdit_;
    QLineEdit* lastDateEdit_;
    QLineEdit* returnCountEdit_;
    QLineEdit* lagEdit_;
    QLineEdit* pointCountEdit_;
    QLineEdit* rateEdit_;
    QLabel* connectStringLabel_;
    // The text fields with the member each edits, in the order OK checks them.
    std::vector<std::pair<QLineEdit*, ParamMember>> textFields_;
    SourceType tdb_ = SourceType::File;
    std::string connect_;
};

// Shows DefaultsDialog modally, owned by parent.
void ShowDefaultsDialog(QWidget* parent);

}  // namespace merivo
