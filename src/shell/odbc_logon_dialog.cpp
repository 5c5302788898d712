/*
 * Collects the values of an ODBC connection and, on OK, turns them into one connection text with
 * the password sealed. The constructor builds the fields, ties the data source list to
 * DataSourceChosen and fills both lists through GetDSNsAndDrivers. The entry for no data source
 * enables the driver and server fields; a named source disables them. accept gathers the fields
 * into an OdbcLogon for BuildConnectText, while reject changes status alone, so a caller checks
 * status before using connect_string.
 */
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
        // Code points beyond U+FFFF arrive as two QChars and must be joined before encoding: D83D
        // DE00 becomes U+1F600, and the extra ++i skips the second half.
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
    // Sealing comes before the wipe, since typed still shares the field's characters.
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
    // The lists are filled after the widget is built, so the width has to follow the contents.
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
    dataSourceCombo_ = ListField("cboDSNList", frame);
    userEdit_ = TextField("txtUID", frame);
    passwordField_ = new PasswordField(frame);
    passwordField_->setObjectName(QStringLiteral("txtPWD"));
    passwordField_->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // "*" for each character
    databaseEdit_ = TextField("txtDatabase", frame);
    driverCombo_ = ListField("cboDrivers", frame);
    // A driver no data source uses yet can be typed (the list may be empty).
    driverCombo_->setEditable(true);
    // Enter on a typed driver adds no entry to the list; currentText still returns what was typed.
    driverCombo_->setInsertPolicy(QComboBox::NoInsert);
    serverEdit_ = TextField("txtServer", frame);

    auto* form = new QFormLayout(frame);
    form->addRow(FieldLabel(sid::kOdbcDsn, dataSourceCombo_, frame), dataSourceCombo_);
    form->addRow(FieldLabel(sid::kOdbcUserId, userEdit_, frame), userEdit_);
    form->addRow(FieldLabel(sid::kOdbcPassword, passwordField_, frame), passwordField_);
    form->addRow(FieldLabel(sid::kOdbcDatabase, databaseEdit_, frame), databaseEdit_);
    driverLabel_ = FieldLabel(sid::kOdbcDriver, driverCombo_, frame);
    form->addRow(driverLabel_, driverCombo_);
    serverLabel_ = FieldLabel(sid::kOdbcServer, serverEdit_, frame);
    form->addRow(serverLabel_, serverEdit_);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    auto* buttons = OkCancelButtons(this, "cmdOK", "cmdCancel");
    layout->addWidget(buttons);
    setMinimumWidth(fontMetrics().averageCharWidth() * 50);

    setTabOrder(dataSourceCombo_, userEdit_);
    setTabOrder(userEdit_, passwordField_);
    setTabOrder(passwordField_, databaseEdit_);
    setTabOrder(databaseEdit_, driverCombo_);
    setTabOrder(driverCombo_, serverEdit_);

    connect(dataSourceCombo_, &QComboBox::currentIndexChanged, this, &OdbcLogonDialog::DataSourceChosen);

    // Runs once the widgets exist, and before the accessible name is taken from the driver label's
    // text.
    LoadFormTexts(this);
    // The typing part of the driver list is named as the list.
    driverCombo_->lineEdit()->setAccessibleName(QString(driverLabel_->text()).remove(QLatin1Char('&')));
    connect_string.clear();
    status = Answer::Cancel;
    GetDSNsAndDrivers();
    dataSourceCombo_->setFocus();
}

void OdbcLogonDialog::GetDSNsAndDrivers() {
    const db::DataSourceLists lists = db::GetDSNsAndDrivers();
    // Clearing and refilling would fire currentIndexChanged, as the first item added to an empty
    // combo becomes current. The signal stays blocked until the method returns, hence the direct
    // DataSourceChosen call at the end.
    QSignalBlocker block(dataSourceCombo_);
    dataSourceCombo_->clear();
    for (const auto& d : lists.dsns) dataSourceCombo_->addItem(QString::fromStdString(d));
    driverCombo_->clear();
    for (const auto& d : lists.drivers) driverCombo_->addItem(QString::fromStdString(d));
    dataSourceCombo_->setCurrentIndex(0);
    DataSourceChosen(0);
}

// Compares the entry's text, not its position. An index of -1 has an empty text, so it counts as a
// named source and the four widgets are disabled. Disabling leaves their contents in place.
void OdbcLogonDialog::DataSourceChosen(int index) {
    const bool none = dataSourceCombo_->itemText(index) == QLatin1String(db::kNoDataSource);
    for (QWidget* w : {static_cast<QWidget*>(driverCombo_), static_cast<QWidget*>(serverEdit_),
                       static_cast<QWidget*>(driverLabel_), static_cast<QWidget*>(serverLabel_)})
        w->setEnabled(none);
}

void OdbcLogonDialog::accept() {
    db::OdbcLogon logon;
    // Entry 0 is the one for no data source, so dsn stays empty for it; index 1 is the first real
    // source.
    if (dataSourceCombo_->currentIndex() >= 1) logon.dsn = dataSourceCombo_->currentText().toStdString();
    logon.uid = userEdit_->text().toStdString();
    // Empties the password field as well, so the password can be taken only once per typing.
    logon.pwd = SealedPassword(passwordField_);
    logon.database = databaseEdit_->text().toStdString();
    logon.driver = driverCombo_->currentText().toStdString();
    logon.server = serverEdit_->text().toStdString();
    // The text and status are set before QDialog::accept, which ends exec() and hands control back
    // to the caller.
    connect_string = db::BuildConnectText(logon);
    status = Answer::OK;
    QDialog::accept();
}

// Leaves connect_string untouched.
void OdbcLogonDialog::reject() {
    status = Answer::Cancel;
    QDialog::reject();
}

}  // namespace merivo
