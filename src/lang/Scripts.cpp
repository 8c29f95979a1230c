/*
 * Loads the language scripts that are compiled into the program as Qt resources, decodes each
 * file's text and splits it into lines. It also maps a script language name to its two-letter
 * code.
 */
#include "lang/Scripts.h"

#include "common/Exception.h"
#include "common/TextFile.h"

#include <QFile>

// Resources of a static library are only linked in when something refers to them.
static void initLangResources() {
    // The macro cannot be used inside a namespace, which is why this is a global function.
    Q_INIT_RESOURCE(lang);
}

namespace kalvendo {

namespace {

QStringList loadScript(const QString& path) {
    // Static local initialisation registers the resources once, on the first script loaded, before
    // any ':/lang/' path is opened.
    static const bool initialised = (initLangResources(), true);
    Q_UNUSED(initialised);
    QFile file(path);
    // A resource that cannot be opened means the program was built without that script.
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Sprachskript %1 fehlt im Programm").arg(path));
    return splitLines(decodeText(file.readAll()));
}

} // namespace

QStringList scriptForm1() {
    return loadScript(QStringLiteral(":/lang/form1.lng"));
}
QStringList scriptForm2() {
    return loadScript(QStringLiteral(":/lang/form2.lng"));
}
QStringList scriptForm3() {
    return loadScript(QStringLiteral(":/lang/form3.lng"));
}

QString languageCode(const QString& scriptLanguage) {
    static const QStringList names{QStringLiteral("German"), QStringLiteral("English"),
                                   QStringLiteral("French"), QStringLiteral("Spanish"),
                                   QStringLiteral("Italian")};
    static const QStringList codes{QStringLiteral("de"), QStringLiteral("en"), QStringLiteral("fr"),
                                   QStringLiteral("es"), QStringLiteral("it")};
    // The names must match exactly, case included. A name's index in one list gives its code in
    // the other, so "French" at index 2 gives "fr".
    const qsizetype i = names.indexOf(scriptLanguage);
    return i >= 0 ? codes.at(i) : QString();
}

} // namespace kalvendo
