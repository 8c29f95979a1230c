#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace kalvendo {

// Where users reach the makers.
QString supportMailAddress();

// The help pages to open: help/index.html in the application folder, else the
// pages installed with the program (share/kalvendo/help beside the executable's
// folder, then help/ in that folder). Empty when there are none.
QString helpIndexFile(const QString& applicationPath, const QString& exeDir);
// Opens the help in the system browser (Hilfe2Click). Returns false, opening
// nothing, when no help pages were found; a browser that fails is not reported.
bool openHelp(const QString& applicationPath, const QString& exeDir);

// The mail link of the error log: subject "Fehlerprotokoll", the log lines as
// body, each followed by CRLF, percent-encoded. A log too long for a mail link
// is cut from the front, so the newest errors are sent.
QUrl errorLogMailUrl(const QStringList& logLines);
// Reads daten/log.txt and opens a new mail with it (Errorlogsenden1Click).
// Throws EInOutError when the log cannot be read.
void mailErrorLog(const QString& applicationPath);

} // namespace kalvendo
