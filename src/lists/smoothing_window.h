#pragma once
// "Investigació del suavitzat": plots the smoothing weights of a number of
// returns, a smoothing type and a coefficient, and applies the three values to
// the active document window (its fields return_count, lambda and smoothing, found
// by object name, then its get_data_tab for page 2).
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace merivo {

class XYChartView;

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
    void LoadReturnsField(QWidget* doc);
    void LoadLambdaField(QWidget* doc);
    void LoadSmoothingTypes(QWidget* doc);
    bool CheckReturns();
    bool CheckLambda();
    void ZeroPlot(int rows);
};

}  // namespace merivo
