#pragma once
// Page 2 of the document window: the problem type, the fixed value, the
// analysis parameters and the "Executar" button. Each field is written into
// the definition as soon as its check passes (the checks are the model's).
#include <array>

#include "document/pages.h"
#include "model/definition.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace merivo {

class ParametersPage : public DocumentPage {
    Q_OBJECT
public:
    ParametersPage(Definition& def, QWidget* parent);

    void Fill() override;  // the smoothing type, the problem type, the fields
    void Store() override;  // fields checked as leaving them would; one undoable edit
    void Entered() override;

    // The check of one field: true when it passed (or the field has no check
    // in the current state); a failure shows the field's message.
    bool CheckField(QLineEdit* field);

    QLineEdit* ReturnCountField() const { return returnCountEdit_; }
    QLineEdit* LambdaField() const { return lambdaEdit_; }
    QComboBox* SmoothingField() const { return smoothingCombo_; }

signals:
    void solveRequested();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void InitSmoothingList();
    void ShowSmoothingType();
    void ShowProblemType();
    void ShowParameterFields();
    void OptionClicked(int i);
    void ShowFixedValue(ProblemType t);
    QString FixedText(ProblemType t) const;  // the fixed-value field's text for type t
    void SmoothingSelected();
    void EstimatorSelected();
    void ShowReturnsRatio();
    void SolveClicked();
    const char* MemberOf(QLineEdit* field) const;
    void StoreFields();
    void RecordParameters(const AnalysisParameters& before);
    bool storing_ = false;

    std::array<QRadioButton*, kProblemTypeCount> problemTypeButtons_{};
    QButtonGroup* problemTypeGroup_ = nullptr;
    QLineEdit* lastDateEdit_ = nullptr;
    QLineEdit* returnCountEdit_ = nullptr;
    QLineEdit* lagEdit_ = nullptr;
    QLineEdit* lambdaEdit_ = nullptr;
    QLineEdit* fixedValueEdit_ = nullptr;
    QComboBox* smoothingCombo_ = nullptr;
    QComboBox* estimatorCombo_ = nullptr;
    QLabel* returnsRatio_ = nullptr;
    QLabel* fixedValueLabel_ = nullptr;
    QPushButton* solveButton_ = nullptr;

    // The text a field shows for the value the definition holds.
    QString Shown(QLineEdit* field) const;
};

}  // namespace merivo
