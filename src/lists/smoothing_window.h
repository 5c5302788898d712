#pragma once
// "Investigació del suavitzat": plots the smoothing weights of a number of
// returns, a smoothing type and a coefficient, and applies the three values to
// the active document window (its fields of the number of returns, lambda and
// the smoothing type, then its page 2 gathered into the definition).
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace merivo {

class XYChartView;

// What a document window lends the study: its three parameter fields, and
// the gathering of its parameters page once they are filled.
class SmoothingFields {
public:
    virtual QLineEdit* ReturnCountField() const = 0;
    virtual QLineEdit* LambdaField() const = 0;
    virtual QComboBox* SmoothingField() const = 0;
    virtual void StoreParameters() = 0;

protected:
    ~SmoothingFields() = default;
};

class SmoothingWindow : public QDialog {
    Q_OBJECT
public:
    explicit SmoothingWindow(QWidget* parent = nullptr);

    // Plots the weights of the three fields; false (and an empty plot, and the
    // field's message) when the values give none.
    bool DrawWeights();
    // "Aplicar": the values into the active document window when they plot.
    void Apply();

    QLineEdit* returnCountEdit;
    QLineEdit* lambdaEdit;
    QComboBox* smoothingCombo;
    XYChartView* weightsChart;
    QPushButton* applyButton;
    QPushButton* okButton;
    QPushButton* cancelButton;

private:
    void InitWeightsChart();
    void LoadReturnsField(SmoothingFields* doc);
    void LoadLambdaField(SmoothingFields* doc);
    void LoadSmoothingTypes(SmoothingFields* doc);
    bool CheckReturns();
    bool CheckLambda();
    void ZeroPlot(int rows);
};

}  // namespace merivo
