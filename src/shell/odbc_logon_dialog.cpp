#include "shell/odbc_logon_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/secrets.h"
#include "core/strings.h"
#include "db/odbc_sources.h"
#include "widgets/form_texts.h"
#include "widgets/password_field.h"
#include "shell/dialog_parts.h"

namespace merivo {

namespace {

QLineEdit* TextField(const char* name, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

// The field's password, sealed as the program keeps connection texts. The
// clear text goes to UTF-8 in wiped memory only (no QByteArray on the way),
// and the field's own buffer is wiped and emptied after.
std::string SealedPassword(PasswordField* field) {
    const QString typed = field->text();  // shares the field's buffer
    SecretText utf8;
    for (qsizetype i = 0; i < typed.size(); ++i) {
        char32_t c = typed.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < typed.size() && typed.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(typed.at(i).unicode(), typed.at(i + 1).unicode());
            ++i;
        }
        std::string bytes;  // one character: held in the object, never on the heap
        AppendCodePoint(bytes, c);
        utf8.Append(bytes);
        WipeSecret(bytes);
    }
    std::string sealed = db::SealConnectValue(utf8.view());
    // Written in place, not through data(), which would copy a shared buffer first.
    if (!typed.isEmpty()) WipeSecret(const_cast<QChar*>(typed.constData()), sizeof(QChar) * typed.size());
    field->Clear();
    return sealed;
}

QComboBox* ListField(const char* name, QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(false);
    c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return c;
}

}  // namespace

OdbcLogonDialog::OdbcLogonDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmODBCLogon"));
    setProperty("tag", IdText(sid::kOdbcLogonTitle));
    setModal(true);

    auto* frame = new QGroupBox(QStringLiteral("Valores de conexión"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    cboDSNList_ = ListField("cboDSNList", frame);
    txtUID_ = TextField("txtUID", frame);
    txtPWD_ = new PasswordField(frame);
    txtPWD_->setObjectName(QStringLiteral("txtPWD"));
    txtPWD_->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // "*" for each character
    txtDatabase_ = TextField("txtDatabase", frame);
    cboDrivers_ = ListField("cboDrivers", frame);
    // A driver no data source uses yet can be typed (the list may be empty).
    cboDrivers_->setEditable(true);
    cboDrivers_->setInsertPolicy(QComboBox::NoInsert);
    txtServer_ = TextField("txtServer", frame);

    auto* form = new QFormLayout(frame);
    form->addRow(FieldLabel(sid::kOdbcDsn, cboDSNList_, frame), cboDSNList_);
    form->addRow(FieldLabel(sid::kOdbcUserId, txtUID_, frame), txtUID_);
    form->addRow(FieldLabel(sid::kOdbcPassword, txtPWD_, frame), txtPWD_);
    form->addRow(FieldLabel(sid::kOdbcDatabase, txtDatabase_, frame), txtDatabase_);
    lblDrivers_ = FieldLabel(sid::kOdbcDriver, cboDrivers_, frame);
    form->addRow(lblDrivers_, cboDrivers_);
    lblServer_ = FieldLabel(sid::kOdbcServer, txtServer_, frame);
    form->addRow(lblServer_, txtServer_);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    auto* buttons = OkCancelButtons(this, "cmdOK", "cmdCancel");
    layout->addWidget(buttons);
    setMinimumWidth(fontMetrics().averageCharWidth() * 50);

    setTabOrder(cboDSNList_, txtUID_);
    setTabOrder(txtUID_, txtPWD_);
    setTabOrder(txtPWD_, txtDatabase_);
    setTabOrder(txtDatabase_, cboDrivers_);
    setTabOrder(cboDrivers_, txtServer_);

    connect(cboDSNList_, &QComboBox::currentIndexChanged, this, &OdbcLogonDialog::DataSourceChosen);

    LoadFormTexts(this);
    // The typing part of the driver list is named as the list.
    cboDrivers_->lineEdit()->setAccessibleName(QString(lblDrivers_->text()).remove(QLatin1Char('&')));
    connect_string.clear();
    status = Answer::Cancel;
    GetDSNsAndDrivers();
    cboDSNList_->setFocus();
}

void OdbcLogonDialog::GetDSNsAndDrivers() {
    const db::DataSourceLists lists = db::GetDSNsAndDrivers();
    QSignalBlocker block(cboDSNList_);
    cboDSNList_->clear();
    for (const auto& d : lists.dsns) cboDSNList_->addItem(QString::fromStdString(d));
    cboDrivers_->clear();
    for (const auto& d : lists.drivers) cboDrivers_->addItem(QString::fromStdString(d));
    cboDSNList_->setCurrentIndex(0);
    DataSourceChosen(0);
}

void OdbcLogonDialog::DataSourceChosen(int index) {
    const bool none = cboDSNList_->itemText(index) == QLatin1String(db::kNoDataSource);
    for (QWidget* w : {static_cast<QWidget*>(cboDrivers_), static_cast<QWidget*>(txtServer_),
                       static_cast<QWidget*>(lblDrivers_), static_cast<QWidget*>(lblServer_)})
        w->setEnabled(none);
}

void OdbcLogonDialog::accept() {
    db::OdbcLogon logon;
    if (cboDSNList_->currentIndex() >= 1) logon.dsn = cboDSNList_->currentText().toStdString();
    logon.uid = txtUID_->text().toStdString();
    logon.pwd = SealedPassword(txtPWD_);
    logon.database = txtDatabase_->text().toStdString();
    logon.driver = cboDrivers_->currentText().toStdString();
    logon.server = txtServer_->text().toStdString();
    connect_string = db::BuildConnectText(logon);
    status = Answer::OK;
    QDialog::accept();
}

void OdbcLogonDialog::reject() {
    status = Answer::Cancel;
    QDialog::reject();
}

}  // namespace merivo
