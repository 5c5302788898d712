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
      picIcon(new QLabel(this)),
      lblTitle(new QLabel(this)),
      lblVersion(new QLabel(this)),
      lblDescription(new QLabel(this)),
      lblDisclaimer(new QLabel(this)),
      cmdOK(new QPushButton(this)),
      cmdSysInfo(new QPushButton(this)) {
    setObjectName(QStringLiteral("frmAbout"));
    setProperty("tag", IdText(sid::kAboutTitle));
    for (auto [w, name] : {std::pair<QWidget*, const char*>{picIcon, "picIcon"},
                           {lblTitle, "lblTitle"},
                           {lblVersion, "lblVersion"},
                           {lblDescription, "lblDescription"},
                           {lblDisclaimer, "lblDisclaimer"},
                           {cmdOK, "cmdOK"},
                           {cmdSysInfo, "cmdSysInfo"}})
        w->setObjectName(QString::fromLatin1(name));
    cmdOK->setProperty("tag", IdText(sid::kAboutOk));
    cmdSysInfo->setProperty("tag", IdText(sid::kAboutSystemInfo));
    lblDescription->setProperty("tag", IdText(sid::kAboutDescription));
    lblDisclaimer->setProperty("tag", IdText(sid::kAboutDisclaimer));

    picIcon->setPixmap(ProgramIcon().pixmap(64, 64));
    picIcon->setFixedSize(72, 72);
    picIcon->setAlignment(Qt::AlignCenter);
    lblDescription->setWordWrap(true);
    lblDisclaimer->setWordWrap(true);
    cmdOK->setDefault(true);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto* grid = new QGridLayout(this);
    grid->addWidget(picIcon, 0, 0, 3, 1, Qt::AlignTop);
    grid->addWidget(lblTitle, 0, 1);
    grid->addWidget(lblVersion, 1, 1);
    grid->addWidget(lblDescription, 2, 1);
    grid->addWidget(line, 3, 0, 1, 3);
    grid->addWidget(lblDisclaimer, 4, 0, 2, 2);
    grid->addWidget(cmdOK, 4, 2);
    grid->addWidget(cmdSysInfo, 5, 2, Qt::AlignTop);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);

    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdSysInfo, &QPushButton::clicked, this, [] { StartSysInfo(); });

    // The window's load.
    LoadFormTexts(this);
    setWindowTitle(QString::fromStdString(LoadResString(sid::kAboutCaption) + kAppTitle));
    lblTitle->setText(QString::fromLatin1(kAppTitle));
    QFont big = lblTitle->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    lblTitle->setFont(big);
    lblVersion->setText(QStringLiteral("Versión %1.%2.%3").arg(kVersionMajor).arg(kVersionMinor).arg(kVersionRevision));
    picIcon->setAccessibleName(lblTitle->text());
    setMinimumWidth(420);
}

}  // namespace merivo
