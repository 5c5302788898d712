/*
 * Lets the user pick between a database file and an ODBC source. Clicks and selection changes
 * write tipo at once, while Ok is settled only by accept or reject, so a caller has to read both
 * after exec returns. OK with the preselected option untouched gives Ok with tipo still None, and
 * the caller must give that case a meaning.
 */
#include "shell/database_type_dialog.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include "widgets/form_texts.h"
#include "shell/dialog_parts.h"

namespace merivo {

DatabaseTypeDialog::DatabaseTypeDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmTypeDB"));
    setProperty("tag", IdText(sid::kDatabaseTypeTitle));
    setModal(true);

    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setProperty("tag", IdText(sid::kDatabaseTypeFrame));
    jetOption_ = new QRadioButton(frame);
    jetOption_->setObjectName(QStringLiteral("optJet"));
    jetOption_->setProperty("tag", IdText(sid::kDatabaseTypeJet));
    jetOption_->setChecked(true);  // shown selected; tipo stays None until an option is clicked
    odbcOption_ = new QRadioButton(frame);
    odbcOption_->setObjectName(QStringLiteral("optODBC"));
    odbcOption_->setProperty("tag", IdText(sid::kDatabaseTypeOdbc));
    auto* options = new QVBoxLayout(frame);
    options->addWidget(jetOption_);
    options->addWidget(odbcOption_);

    // A click, or the arrow keys moving the choice, both count as clicking.
    for (auto [button, type] : {std::pair{jetOption_, SourceType::File}, std::pair{odbcOption_, SourceType::Odbc}}) {
        // A plain copy for the lambdas, since C++17 does not let them capture a structured binding
        // by name.
        const SourceType c = type;
        // Clicking the option that is already selected emits clicked but not toggled, so this
        // connection is what records a click on the preselected Jet option.
        connect(button, &QRadioButton::clicked, this, [this, c] { tipo = c; });
        connect(button, &QRadioButton::toggled, this, [this, c](bool on) {
            if (on) tipo = c;
        });
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addWidget(OkCancelButtons(this, "OKButton", "CancelButton"));

    // Has to come before the width is set, which measures the window title.
    LoadFormTexts(this);
    // Wide enough for the title in the window's frame.
    setMinimumWidth(fontMetrics().horizontalAdvance(windowTitle()) + fontMetrics().averageCharWidth() * 16);
    tipo = SourceType::None;
    Ok = Answer::Cancel;
    jetOption_->setFocus();
}

void DatabaseTypeDialog::accept() {
    Ok = Answer::OK;
    QDialog::accept();
}

void DatabaseTypeDialog::reject() {
    // Drops an option clicked before cancelling, so a cancelled dialog never reports a type.
    tipo = SourceType::None;
    Ok = Answer::Cancel;
    QDialog::reject();
}

}  // namespace merivo
