/*
 * Shows a document's file properties as a two-column grid of captions and values. ShowProperties
 * builds the dialog, has Fill copy in what GetFileProperties returns, and then runs it modally.
 */
#include "shell/properties_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "model/properties.h"
#include "widgets/form_texts.h"
#include "shell/dialog_parts.h"

namespace merivo {

PropertiesDialog::PropertiesDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmProperties"));
    setProperty("tag", IdText(sid::kPropertiesTitle));
    setModal(true);

    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    int row = 0;
    // Adds one caption and value pair at the next grid row and returns the value label for Fill.
    // row is captured by reference, so each call moves down: "nom" takes row 0 with caption
    // "lblnom", "ubicacio" row 1.
    auto value = [&](int captionTag, const char* name) {
        auto* v = new QLabel(this);
        v->setObjectName(name);
        // Without this, QLabel could take a file name containing tags for rich text.
        v->setTextFormat(Qt::PlainText);
        auto* caption = new QLabel(this);
        caption->setObjectName(QStringLiteral("lbl") + name);
        caption->setProperty("tag", IdText(captionTag));
        // Top alignment keeps the caption level with the first line of a value that wraps.
        grid->addWidget(caption, row, 0, Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(v, row, 1);
        ++row;
        return v;
    };
    nom_ = value(sid::kPropertyName, "nom");
    ubicacio_ = value(sid::kPropertyLocation, "ubicacio");
    tamany_ = value(sid::kPropertySize, "tamany");
    format_ = value(sid::kPropertyFormat, "format");
    cdata_ = value(sid::kPropertyModified, "cdata");
    crc_ = value(sid::kPropertyCrc, "crc");

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addWidget(OkCancelButtons(this, "OKButton", "CancelButton"));
    setMinimumWidth(fontMetrics().averageCharWidth() * 48);

    LoadFormTexts(this);
}

void PropertiesDialog::Fill(const FileProperties& p) {
    // Replaces the title set during construction, so Fill has to come after it.
    setWindowTitle(QString::fromStdString(p.title));
    nom_->setText(QString::fromStdString(p.name));
    SetWrappingText(ubicacio_, QString::fromStdString(p.location));
    tamany_->setText(QString::fromStdString(p.size_text));
    format_->setText(QString::fromStdString(p.format));
    cdata_->setText(QString::fromStdString(p.modified));
    crc_->setText(QString::fromStdString(p.crc));
}

// The values are read once, before exec(). Its result is ignored: OK and Cancel both just close.
void ShowProperties(const Definition& d, QWidget* parent) {
    PropertiesDialog w(parent);
    w.Fill(GetFileProperties(d));
    w.exec();
}

}  // namespace merivo
