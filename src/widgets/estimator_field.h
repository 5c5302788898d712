#pragma once
// The covariance estimator's list, as the parameter page and the defaults
// dialog show it: one entry per row of the analysis's table, in its order.
#include <string>

class QComboBox;
class QWidget;

namespace merivo {

QComboBox* EstimatorField(const char* name, int tip, QWidget* parent);
// Shows the estimator of id; an id that is no row shows none (-1).
void ShowEstimator(QComboBox* field, const std::string& id);
// The id of the entry shown; "" when none is.
std::string ChosenEstimator(const QComboBox* field);

}  // namespace merivo
