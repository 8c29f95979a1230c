#include "app/Help.h"

#include "common/AppPaths.h"
#include "common/Launcher.h"
#include "common/TextFile.h"

#include <QDir>
#include <QFileInfo>

namespace kalvendo {

namespace {
// Longer mail links are refused by some desktops and mail programs.
constexpr qsizetype kMaxMailUrlLength = 30000;
} // namespace

QString supportMailAddress() {
    return QStringLiteral("support@kalvendo.example.org");
}

QString helpIndexFile(const QString& applicationPath, const QString& exeDir) {
    // An application folder set up by copying only daten/ has no help of its own.
    QStringList candidates{AppPaths(applicationPath).helpIndex()};
    if (!exeDir.isEmpty()) {
        const QDir exe(exeDir);
        candidates << exe.absoluteFilePath(QStringLiteral("../share/kalvendo/help/index.html"))
                   << exe.absoluteFilePath(QStringLiteral("help/index.html"));
    }
    for (const QString& file : candidates) {
        if (QFileInfo(file).isFile())
            return QDir::cleanPath(file);
    }
    return QString();
}

bool openHelp(const QString& applicationPath, const QString& exeDir) {
    const QString index = helpIndexFile(applicationPath, exeDir);
    if (index.isEmpty())
        return false;
    openExternal(QUrl::fromLocalFile(index));
    return true;
}

QUrl errorLogMailUrl(const QStringList& logLines) {
    const QByteArray head = QByteArrayLiteral("mailto:") +
                            QUrl::toPercentEncoding(supportMailAddress(), "@") +
                            QByteArrayLiteral("?Subject=Fehlerprotokoll&BODY=");
    // Percent-encoding works character by character, so the body's encoding is
    // the lines' encodings joined: take the newest lines that fit.
    QList<QByteArray> encoded;
    qsizetype room = kMaxMailUrlLength - head.size();
    for (qsizetype i = logLines.size() - 1; i >= 0; --i) {
        QByteArray e = QUrl::toPercentEncoding(logLines.at(i) + QStringLiteral("\r\n"));
        if (e.size() > room)
            break;
        room -= e.size();
        encoded.prepend(std::move(e));
    }
    return QUrl::fromEncoded(head + encoded.join(), QUrl::StrictMode);
}

void mailErrorLog(const QString& applicationPath) {
    const QStringList lines = readTextLines(AppPaths(applicationPath).errorLog());
    openExternal(errorLogMailUrl(lines));
}

} // namespace kalvendo
