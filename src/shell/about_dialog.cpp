/*
 * Builds the about box in its constructor: the widgets are created, named and tagged, then laid
 * out in a three-column grid and connected, and last their texts are filled in. The order matters
 * at the end, since the title and the caption are set after LoadFormTexts, and the icon's
 * accessible name is read back from the title. The dialog owns its widgets as their parent.
 */
#include "shell/about_dialog.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/host.h"
#include "core/strings.h"
#include "widgets/form_texts.h"
#include "widgets/icons.h"
#include "shell/help_commands.h"

namespace merivo {

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent),
      iconLabel(new QLabel(this)),
      titleLabel(new QLabel(this)),
      versionLabel(new QLabel(this)),
      descriptionLabel(new QLabel(this)),
      disclaimerLabel(new QLabel(this)),
      okButton(new QPushButton(this)),
      systemInfoButton(new QPushButton(this)) {
    setObjectName(QStringLiteral("frmAbout"));
    setProperty("tag", IdText(sid::kAboutTitle));
    // The list takes its type from the first pair, so that one is spelled out; the others convert
    // to it.
    for (auto [w, name] : {std::pair<QWidget*, const char*>{iconLabel, "picIcon"},
                           {titleLabel, "lblTitle"},
                           {versionLabel, "lblVersion"},
                           {descriptionLabel, "lblDescription"},
                           {disclaimerLabel, "lblDisclaimer"},
                           {okButton, "cmdOK"},
                           {systemInfoButton, "cmdSysInfo"}})
        w->setObjectName(QString::fromLatin1(name));
    okButton->setProperty("tag", IdText(sid::kAboutOk));
    systemInfoButton->setProperty("tag", IdText(sid::kAboutSystemInfo));
    descriptionLabel->setProperty("tag", IdText(sid::kAboutDescription));
    disclaimerLabel->setProperty("tag", IdText(sid::kAboutDisclaimer));

    iconLabel->setPixmap(ProgramIcon().pixmap(64, 64));
    iconLabel->setFixedSize(72, 72);
    iconLabel->setAlignment(Qt::AlignCenter);
    descriptionLabel->setWordWrap(true);
    disclaimerLabel->setWordWrap(true);
    okButton->setDefault(true);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto* grid = new QGridLayout(this);
    grid->addWidget(iconLabel, 0, 0, 3, 1, Qt::AlignTop);
    grid->addWidget(titleLabel, 0, 1);
    grid->addWidget(versionLabel, 1, 1);
    grid->addWidget(descriptionLabel, 2, 1);
    grid->addWidget(line, 3, 0, 1, 3);
    // Spans rows 4 and 5 beside the two buttons, which sit one above the other in column 2.
    grid->addWidget(disclaimerLabel, 4, 0, 2, 2);
    grid->addWidget(okButton, 4, 2);
    grid->addWidget(systemInfoButton, 5, 2, Qt::AlignTop);
    // Spare width goes to the text column and spare height to the description's row.
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);

    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    // Leaves the dialog open; this as context ends the connection with the dialog.
    connect(systemInfoButton, &QPushButton::clicked, this, [] { StartSysInfo(); });

    // The window's load.
    LoadFormTexts(this);
    setWindowTitle(QString::fromStdString(LoadResString(sid::kAboutCaption) + kAppTitle));
    titleLabel->setText(QString::fromLatin1(kAppTitle));
    QFont big = titleLabel->font();
    // Relative to the font in use: 10 points become 16.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    titleLabel->setFont(big);
    versionLabel->setText(
        QStringLiteral("Versión %1.%2.%3").arg(kVersionMajor).arg(kVersionMinor).arg(kVersionRevision));
    iconLabel->setAccessibleName(titleLabel->text());
    setMinimumWidth(420);
}

}  // namespace merivo
