/*
 * Reads and writes ab.ini through IniFile, naming every key by its PrefKey and the reader's
 * default instead of spelled section and key strings. The typed readPref and writePref overloads
 * are the only path to the file. The settings dialog's keys go through one table of field entries,
 * so reading and writing visit the same keys in the same order. The caller identification keys are
 * written only where they differ from what the file holds. The group list and the database
 * engine's two character-set lines are read here too.
 */
#include "settings/Preferences.h"

#include "common/Exception.h"
#include "common/IniFile.h"
#include "common/TextFile.h"

#include <QFile>
#include <QFileInfo>

#include <variant>
#include <vector>

namespace kalvendo {

QString readPref(const IniFile& ini, const StringRead& read) {
    return ini.readString(read.key.sectionName(), read.key.keyName(), read.def);
}

int readPref(const IniFile& ini, const IntRead& read) {
    return ini.readInteger(read.key.sectionName(), read.key.keyName(), read.def);
}

bool readPref(const IniFile& ini, const BoolRead& read) {
    return ini.readBool(read.key.sectionName(), read.key.keyName(), read.def);
}

QString readUserPref(const IniFile& ini, prefs::key::UserField field) {
    // at() throws std::out_of_range for a field outside the fifteen keys; the {} default makes a
    // missing key an empty text.
    return readPref(ini, StringRead{prefs::key::user.at(size_t(field)), {}});
}

void writePref(IniFile& ini, const PrefKey& key, const QString& value) {
    ini.writeString(key.sectionName(), key.keyName(), value);
}

void writePref(IniFile& ini, const PrefKey& key, int value) {
    ini.writeInteger(key.sectionName(), key.keyName(), value);
}

void writePref(IniFile& ini, const PrefKey& key, bool value) {
    ini.writeBool(key.sectionName(), key.keyName(), value);
}

namespace {

using D = DialogPreferences;

// Pairs a dialog key's read, which holds both key and default, with the DialogPreferences member
// it fills, so one table row serves reading and writing.
template <typename T> struct Entry {
    const PrefRead<T>* read;
    T D::*member;
};
// Marks where the fifteen user keys fall in the order; the visitors expand it into a loop over
// prefs::key::user.
struct UserKeys {}; // the fifteen [user] keys, in their order
using Field = std::variant<Entry<QString>, Entry<int>, Entry<bool>, UserKeys>;

// The writing order of the dialog's close; reading uses the same table.
const std::vector<Field>& dialogFields() {
    namespace d = prefs::dialog;
    // Built once, at the first call. The order matters for writing: write stops at the first
    // refused key, and every key later in this table then stays unwritten.
    static const std::vector<Field> fields = {
        Entry<QString>{&d::language, &D::language},
        UserKeys{},
        Entry<QString>{&d::dbpath, &D::dbpath},
        Entry<QString>{&d::group, &D::group},
        Entry<int>{&d::office, &D::office},
        Entry<QString>{&d::definably, &D::definably},
        Entry<QString>{&d::adresses, &D::adresses},
        Entry<QString>{&d::greetings, &D::greetings},
        Entry<bool>{&d::letterBank, &D::letterBank},
        Entry<bool>{&d::letterCountry, &D::letterCountry},
        Entry<int>{&d::exportFormat, &D::exportFormat},
        Entry<int>{&d::exportPrint, &D::exportPrint},
        Entry<QString>{&d::pdfTitle, &D::pdfTitle},
        Entry<QString>{&d::pdfAuthor, &D::pdfAuthor},
        Entry<bool>{&d::isdn, &D::isdn},
        Entry<bool>{&d::isdnlog, &D::isdnlog},
        Entry<bool>{&d::isdncp, &D::isdncp},
        Entry<QString>{&d::isdnpath, &D::isdnpath},
    };
    return fields;
}

// Merges the lambdas into one visitor: the UserKeys overload is an exact match and wins over the
// generic one, which handles all three Entry types.
template <typename... Fn> struct Overload : Fn... { using Fn::operator()...; };
// Deduction guide, so that Overload{...} takes its base types from the lambdas passed in.
template <typename... Fn> Overload(Fn...) -> Overload<Fn...>;

} // namespace

DialogPreferences DialogPreferences::read(const IniFile& ini) {
    DialogPreferences p;
    for (const Field& f : dialogFields()) {
        // For an Entry<T>, readPref is chosen by the type of PrefRead<T>, so the member and the
        // read must share T.
        std::visit(Overload{[&](const UserKeys&) {
                                for (size_t i = 0; i < p.user.size(); ++i)
                                    p.user[i] = readUserPref(ini, prefs::key::UserField(i));
                            },
                            [&](const auto& e) { p.*e.member = readPref(ini, *e.read); }},
                   f);
    }
    return p;
}

void DialogPreferences::write(IniFile& ini) const {
    for (const Field& f : dialogFields()) {
        // Only each entry's key is used here, not its default, so every key is written even when
        // it holds the default.
        std::visit(Overload{[&](const UserKeys&) {
                                for (size_t i = 0; i < user.size(); ++i)
                                    writePref(ini, prefs::key::user[i], user[i]);
                            },
                            [&](const auto& e) { writePref(ini, e.read->key, this->*e.member); }},
                   f);
    }
}

CallerIdPreferences CallerIdPreferences::read(const IniFile& ini) {
    CallerIdPreferences p;
    // The defaults come from the callerId and callNotice readers, not the dialog's own, so notify
    // reads as true when it is absent, as at each call.
    p.callmonitorEnabled = readPref(ini, prefs::callerId::callmonitorEnabled);
    p.callmonitorHost = readPref(ini, prefs::callerId::callmonitorHost);
    p.callmonitorPort = readPref(ini, prefs::callerId::callmonitorPort);
    p.country = readPref(ini, prefs::callerId::country);
    p.areacode = readPref(ini, prefs::callerId::areacode);
    p.notify = readPref(ini, prefs::callNotice::notify);
    return p;
}

void CallerIdPreferences::write(IniFile& ini) const {
    // Reads the stored values back with the same defaults, so an absent key compares as its
    // default. Example: a file with no [callmonitor] section and a port of 1012 in the dialog
    // gives stored port 1012, and nothing is written.
    const CallerIdPreferences stored = read(ini);
    if (callmonitorEnabled != stored.callmonitorEnabled)
        writePref(ini, prefs::key::callmonitorEnabled, callmonitorEnabled);
    if (callmonitorHost != stored.callmonitorHost)
        writePref(ini, prefs::key::callmonitorHost, callmonitorHost);
    if (callmonitorPort != stored.callmonitorPort)
        writePref(ini, prefs::key::callmonitorPort, callmonitorPort);
    if (country != stored.country)
        writePref(ini, prefs::key::country, country);
    if (areacode != stored.areacode)
        writePref(ini, prefs::key::areacode, areacode);
    if (notify != stored.notify)
        writePref(ini, prefs::key::notify, notify);
}

QStringList readGroupFile(const QString& path) {
    // A file that does not exist gives an empty list without opening anything.
    if (!QFileInfo::exists(path))
        return {};
    return readTextLines(path);
}

void writeGroupFile(const QString& path, const QStringList& groups) {
    writeTextLines(path, groups);
}

AdsCharSets readAdsCharSets(const QString& path) {
    AdsCharSets sets;
    QFile f(path);
    // A file that cannot be opened leaves both texts empty.
    if (!f.open(QIODevice::ReadOnly))
        return sets;
    const QStringList lines = splitLines(decodeText(f.readAll()));
    static const QString ansi = QStringLiteral("ANSI_CHAR_SET=");
    static const QString oem = QStringLiteral("OEM_CHAR_SET=");
    // The engine's file opens with its section line; values start below it.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        // Later matching lines overwrite earlier ones, so the last one wins; the two prefixes
        // differ, so a line sets at most one value.
        if (line.startsWith(ansi))
            sets.ansi = line.mid(ansi.size());
        else if (line.startsWith(oem))
            sets.oem = line.mid(oem.size());
    }
    return sets;
}

} // namespace kalvendo
