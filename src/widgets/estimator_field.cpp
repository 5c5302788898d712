/*
 * Fills a combo box from the table of covariance estimators and converts between entry and id by
 * position, so the entries must keep the table's order and count.
 */
#include "widgets/estimator_field.h"

#include <QComboBox>

#include "analysis/statistics.h"
#include "core/strings.h"

namespace merivo {

QComboBox* EstimatorField(const char* name, int tip, QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setToolTip(QString::fromStdString(LoadResString(tip)));
    for (const auto& row : CovarianceEstimators()) c->addItem(QString::fromStdString(LoadResString(row.label)));
    return c;
}

void ShowEstimator(QComboBox* field, const std::string& id) {
    const auto rows = CovarianceEstimators();
    // Stays -1 when no row matches, which leaves the field without a shown entry.
    int index = -1;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].id == id) index = static_cast<int>(i);
    field->setCurrentIndex(index);
}

std::string ChosenEstimator(const QComboBox* field) {
    const auto rows = CovarianceEstimators();
    const int i = field->currentIndex();
    // No selection (-1) or an index beyond the table gives an empty id.
    return i >= 0 && static_cast<size_t>(i) < rows.size() ? std::string(rows[static_cast<size_t>(i)].id) : "";
}

}  // namespace merivo
