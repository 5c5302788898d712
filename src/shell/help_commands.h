#pragma once
// The Help menu's hand-offs to the desktop: the help page in the user's
// browser, a new mail message to the support address, and the desktop's
// system information tool. Programs are started directly with their
// arguments (never through a shell), so no text here can become a command.
#include <QString>
#include <QUrl>

class QWidget;

namespace merivo {

// The help page's file name (the build's MERIVO_HELP_FILE; empty: the
// program has no help) and its full path among the data files.
QString HelpFileName();
QString HelpFilePath();
// Replaces the build's help file name for this run ("" = no help).
void SetHelpFileName(const QString& name);

// Help contents (search = false) or help search: the help page (at its
// index for a search) in the browser; messages titled with the main
// window's title when there is no help or it cannot be opened.
void ShowHelp(QWidget* mainWindow, bool search);
// The help page at one of its sections ("" for its top). A browser that
// cannot be started, or none at all, is said in a message that names the
// page's path, so that it can be opened by hand; it comes once xdg-open
// has answered.
void ShowHelpAt(QWidget* mainWindow, const QString& section);

// The support address: "SupportAddress" of section "Settings" in the
// settings store, else the build's MERIVO_SUPPORT_ADDRESS.
QString SupportAddress();
// mailto:ADDRESS?Subject=Consulta_Merivo, the address percent-encoded.
QUrl SupportMailUrl();
// Hands the mail link to the desktop; nothing is checked or reported.
void SendSupportMail();

// The system information tool: "SysInfoTool" of section "Settings" when it
// names a program, else the first of the desktops' own tools found on PATH.
// Empty when there is none.
QString SystemInformationTool();
// Starts it, or says that system information is not available now.
void StartSysInfo();

// Starts xdg-open with url; false (and why in error) when it cannot start.
bool OpenWithDesktop(const QUrl& url, QString* error = nullptr);

}  // namespace merivo
