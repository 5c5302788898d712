/*
 * Builds a modal form of captions and values describing a document's file. The constructor creates
 * the rows and leaves the values empty; Fill then sets the title and each value from a
 * FileProperties. ShowProperties runs both in that order and returns once the dialog is closed.
 */
#include "shell/frmProperties.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "model/properties.h"
#include "widgets/form_texts.h"
#include "shell/dialog_parts.h"

namespace merivo {

frmProperties::frmProperties(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmProperties"));
    setProperty("tag", "1185");
    setModal(true);

    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    int row = 0;
    // Adds one row and returns its value label, which Fill writes to later. The caption gets a tag
    // but no text here.
    auto value = [&](const char* captionTag, const char* name) {
        auto* v = new QLabel(this);
        v->setObjectName(name);
        // Without this QLabel guesses the format, and a file name holding something like <b> could
        // be shown as markup.
        v->setTextFormat(Qt::PlainText);
        auto* caption = new QLabel(this);
        caption->setObjectName(QStringLiteral("lbl") + name);
        caption->setProperty("tag", captionTag);
        grid->addWidget(caption, row, 0, Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(v, row, 1);
        ++row;
        return v;
    };
    nom_ = value("1166", "nom");
    ubicacio_ = value("1167", "ubicacio");
    tamany_ = value("1168", "tamany");
    format_ = value("1169", "format");
    cdata_ = value("1170", "cdata");
    crc_ = value("1171", "crc");

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addWidget(OkCancelButtons(this, "OKButton", "CancelButton"));
    setMinimumWidth(fontMetrics().averageCharWidth() * 48);

    // Comes last, when the labels, their tags and the buttons all exist.
    LoadFormTexts(this);
}

void frmProperties::Fill(const FileProperties& p) {
    setWindowTitle(QString::fromStdString(p.title));
    nom_->setText(QString::fromStdString(p.nom));
    SetWrappingText(ubicacio_, QString::fromStdString(p.ubicacio));
    tamany_->setText(QString::fromStdString(p.tamany));
    format_->setText(QString::fromStdString(p.format));
    cdata_->setText(QString::fromStdString(p.cdata));
    crc_->setText(QString::fromStdString(p.crc));
}

void ShowProperties(const classMyData1& d, QWidget* parent) {
    frmProperties w(parent);
    w.Fill(GetFileProperties(d));
    w.exec();
}

}  // namespace merivo
