/*
 * The settings dialog: four pages in a stacked layout, switched by a column of exclusive tool
 * buttons. The constructor builds the widgets, hooks up the language engine and then runs
 * FormCreate, which fills the controls from ab.ini, group.txt and adslocal.cfg through the
 * Preferences helpers. The check-box handlers keep the ISDN, call-log, search-offer and
 * call-monitor boxes consistent: the log and search boxes are usable only while ISDN or the call
 * monitor is on. Each close passes through done(), which collects the controls into
 * DialogPreferences and CallerIdPreferences, writes ab.ini, saves group.txt only if it was loaded,
 * and then tells the host.
 */
#include "settings/ui/TForm2.h"

#include "addressbook/GroupFilter.h"
#include "common/AppPaths.h"
#include "common/CommandGuard.h"
#include "common/DesignSize.h"
#include "common/IniFile.h"
#include "common/MessageDialog.h"
#include "common/ThemeIcon.h"
#include "lang/Multilanguage.h"
#include "lang/Scripts.h"
#include "settings/Preferences.h"
#include "settings/ui/DirectoryEdit.h"
#include "settings/ui/SettingsHost.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedLayout>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace kalvendo {

namespace {

// Rows of label and field; a row without a label (a check box) spans both columns.
struct FormRows {
    QGridLayout* grid;
    int row = 0;
    // With a label, the label goes in column 0 and the field in column 1; without one, the field
    // spans both. Either way the row advances, so after the last row `row` is the first empty row,
    // which the pages give the stretch.
    void add(QLabel* label, QWidget* field) {
        if (label) {
            grid->addWidget(label, row, 0);
            grid->addWidget(field, row, 1);
        } else {
            grid->addWidget(field, row, 0, 1, 2);
        }
        ++row;
    }
};

// The position an editable list stores: the chosen entry's, or -1 when the box
// holds typed text that matches no entry.
int chosenPosition(const QComboBox* box) {
    // A non-editable box returns its index as it is. An editable one keeps its index only while
    // the text still equals that entry; otherwise findText looks the text up exactly. Example: in
    // ComboBox3, typed "Open Office Writer" gives 1 and "LibreOffice" gives -1.
    const int i = box->currentIndex();
    if (!box->isEditable() || (i >= 0 && box->itemText(i) == box->currentText()))
        return i;
    return box->findText(box->currentText());
}

void choosePosition(QComboBox* box, int position) {
    // A stored position outside the list, such as 7 for a list of four, clears the choice instead
    // of picking some other entry.
    box->setCurrentIndex(position >= 0 && position < box->count() ? position : -1);
}

QComboBox* newList(QWidget* parent, const char* name, bool editable, const QStringList& items) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(editable);
    // Typed text is a value of its own, never a new entry.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->addItems(items);
    // Nothing is chosen at first, so a value that was never stored shows an empty box.
    box->setCurrentIndex(-1);
    return box;
}

QLabel* newLabel(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

QCheckBox* newCheckBox(QWidget* parent, const char* name, const QString& text) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

} // namespace

TForm2::TForm2(SettingsHost& host, QWidget* parent) : QDialog(parent), m_host(host) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Einstellungen - Nutzerdaten"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(false);
    buildPages();
    followLayoutMinimum(this, QSize(655, 456), Resizable::No);

    // The sync exists before the engine is loaded, so every later language
    // change goes through it to all windows.
    sync = new TMultilanguageSync(this, QStringLiteral("sync"));
    // The engine is created after the sync, as the comment above requires.
    lng = new TMultilanguage(this, QStringLiteral("lng"));
    lng->setScript(scriptForm2());
    connect(lng, &TMultilanguage::OnTranslate, this, [this]() { lngTranslate(); });
    lng->Loaded();

    // FormCreate runs under guardCommand, as FormClose does in done().
    guardCommand(this, [this]() { FormCreate(); });
}

TForm2::~TForm2() = default;

QGroupBox* TForm2::newPage(const char* name) {
    auto* page = new QGroupBox(this);
    page->setObjectName(QString::fromLatin1(name));
    return page;
}

void TForm2::buildPages() {
    const QString captions[4] = {QStringLiteral("Nutzerdaten"), QStringLiteral("Programm"),
                                 QStringLiteral("Export/ISDN"), QStringLiteral("Gruppen")};
    const char* iconNames[4] = {"user-identity", "configure", "document-export", "group"};
    const QStyle::StandardPixmap icons[4] = {QStyle::SP_FileDialogDetailedView,
                                             QStyle::SP_ComputerIcon, QStyle::SP_DriveNetIcon,
                                             QStyle::SP_FileDialogListView};
    // Exclusive, so checking one page button unchecks the others; showPage also checks the button,
    // so switches made in code keep the column right.
    auto* buttons = new QButtonGroup(this);
    buttons->setExclusive(true);
    for (int i = 0; i < 4; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QStringLiteral("SpeedButton%1").arg(i + 1));
        b->setText(captions[i]);
        b->setIcon(themeIcon(QString::fromLatin1(iconNames[i]), icons[i]));
        b->setIconSize(QSize(32, 32));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(true);
        b->setCheckable(true);
        b->setFocusPolicy(Qt::NoFocus); // the dialog opens in the page's first field
        b->setMinimumSize(150, 80);
        // The button's id is the index of its page in m_stack.
        buttons->addButton(b, i);
        m_pageButtons[size_t(i)] = b;
    }
    connect(m_pageButtons[0], &QToolButton::clicked, this, [this]() { SpeedButton1Click(); });
    // Only this page button goes through connectCommand: SpeedButton2Click rereads group.txt, the
    // one page switch that touches a file.
    connectCommand(m_pageButtons[1], &QToolButton::clicked, this,
                   [this]() { SpeedButton2Click(); });
    connect(m_pageButtons[2], &QToolButton::clicked, this, [this]() { SpeedButton3Click(); });
    connect(m_pageButtons[3], &QToolButton::clicked, this, [this]() { SpeedButton4Click(); });

    // Created where they stand, so that the tab order follows the pages.
    auto newEdit = [this](QWidget* page, int n) {
        // Edit n is stored at m_edits[n - 1]: 1 to 15 are the user fields, 16 to 18 are on the
        // Programm page, 19 and 20 are the PDF fields and 21 is the new group name.
        QLineEdit* edit = m_edits[size_t(n - 1)] = new QLineEdit(page);
        edit->setObjectName(QStringLiteral("Edit%1").arg(n));
        return edit;
    };

    // Page "Nutzerdaten": the sender's data in two columns.
    {
        QGroupBox* page = m_pages[0] = newPage("GroupBox2");
        auto* grid = new QGridLayout(page);
        const char* labels[15] = {"Name:",    "Vorname:",  "Firma:",   "Straße/Nr.:", "PLZ.:",
                                  "Wohnort:", "Land:",     "Telefon:", "Fax:",        "Mobil:",
                                  "E-Mail:",  "Webseite:", "Bank:",    "BLZ.:",       "Konto-Nr.:"};
        for (int i = 0; i < 15; ++i) {
            // The first eight labels (Name to Telefon) fill columns 0 and 1; the other seven fill
            // columns 3 and 4 from row 0, with column 2 as a 12-pixel gap. Example: i = 10,
            // "E-Mail:", lands at column 3, row 2.
            const int column = i < 8 ? 0 : 3;
            const int row = i < 8 ? i : i - 8;
            QLabel* label = newLabel(page, "", QString::fromUtf8(labels[i]));
            label->setObjectName(QStringLiteral("Label%1").arg(i + 1));
            QLineEdit* edit = newEdit(page, i + 1);
            label->setBuddy(edit);
            grid->addWidget(label, row, column);
            grid->addWidget(edit, row, column + 1);
        }
        grid->setColumnMinimumWidth(2, 12);
        grid->setColumnStretch(1, 1);
        grid->setColumnStretch(4, 1);
        // Row 8 takes the spare height, which keeps the fields at the top.
        grid->setRowStretch(8, 1);
    }

    // Page "Programm".
    {
        QGroupBox* page = m_pages[1] = newPage("GroupBox3");
        auto* grid = new QGridLayout(page);
        grid->setVerticalSpacing(4);
        FormRows rows{grid};
        auto addRow = [&rows](QLabel* label, QWidget* field) { rows.add(label, field); };
        // Not editable; updatelanguages fills it with the script's language names.
        ComboBox1 = newList(page, "ComboBox1", false, {});
        addRow(newLabel(page, "Label16", QStringLiteral("Programmsprache:")), ComboBox1);

        auto* charSets = new QWidget(page);
        auto* charRow = new QHBoxLayout(charSets);
        charRow->setContentsMargins(0, 0, 0, 0);
        Label24 = newLabel(charSets, "Label24", QString());
        Label25 = newLabel(charSets, "Label25", QString());
        charRow->addWidget(Label24);
        charRow->addSpacing(12);
        charRow->addWidget(Label25);
        charRow->addStretch(1);
        addRow(newLabel(page, "Label23", QStringLiteral("OEM/ANSI:")), charSets);

        AdvDirectoryEdit1 = new DirectoryEdit(page);
        AdvDirectoryEdit1->setObjectName(QStringLiteral("AdvDirectoryEdit1"));
        addRow(newLabel(page, "Label17", QStringLiteral("Backup speichern:")), AdvDirectoryEdit1);

        // Editable, and FormClose stores its text, so a typed group name is stored as it stands;
        // fillDisplayedGroups fills the entries.
        ComboBox2 = newList(page, "ComboBox2", true, {});
        addRow(newLabel(page, "Label18", QStringLiteral("Angezeigte Gruppe:")), ComboBox2);

        // The chosen position is stored as office: 0 and 1 for these two entries, -1 for typed
        // text.
        ComboBox3 =
            newList(page, "ComboBox3", true,
                    {QStringLiteral("Microsoft Word"), QStringLiteral("Open Office Writer")});
        addRow(newLabel(page, "Label19", QStringLiteral("Textverarbeitung:")), ComboBox3);

        newEdit(page, 16);
        addRow(newLabel(page, "Label20", QStringLiteral("Definierbares Feld:")), m_edits[15]);
        newEdit(page, 17);
        addRow(newLabel(page, "Label21", QStringLiteral("Briefanrede:")), m_edits[16]);
        newEdit(page, 18);
        addRow(newLabel(page, "Label22", QStringLiteral("Grußformel im Brief:")), m_edits[17]);

        CheckBox1 =
            newCheckBox(page, "CheckBox1", QStringLiteral("Bankverbindung in Briefen angeben"));
        addRow(nullptr, CheckBox1);
        CheckBox2 = newCheckBox(page, "CheckBox2",
                                QStringLiteral("Land des Empfängers in Briefen angeben"));
        addRow(nullptr, CheckBox2);
        // The first free row takes the spare height.
        grid->setRowStretch(rows.row, 1);
        grid->setColumnStretch(1, 1);
    }

    // Page "Export/ISDN".
    {
        QGroupBox* page = m_pages[2] = newPage("GroupBox4");
        auto* grid = new QGridLayout(page);
        grid->setVerticalSpacing(4);
        FormRows rows{grid};
        auto addRow = [&rows](QLabel* label, QWidget* field) { rows.add(label, field); };
        // The positions are stored as exportFormat, in the order of the [export] keys.
        ComboBox4 = newList(
            page, "ComboBox4", true,
            {QStringLiteral("Excel-Dateien (*.xlsx)"), QStringLiteral("Pdf-Dateien    (*.pdf)"),
             QStringLiteral("Csv-Dateien   (*.csv)"), QStringLiteral("Html-Dateien  (*.html)")});
        addRow(newLabel(page, "Label26", QStringLiteral("Dateiexport als:")), ComboBox4);
        ComboBox5 = newList(page, "ComboBox5", true,
                            {QStringLiteral("Adressenliste 1"), QStringLiteral("Adressenliste 2"),
                             QStringLiteral("Geburtstagsliste"), QStringLiteral("Webliste")});
        addRow(newLabel(page, "Label32", QStringLiteral("Report:")), ComboBox5);
        newEdit(page, 19);
        addRow(newLabel(page, "Label27", QStringLiteral("PDF-Titel:")), m_edits[18]);
        newEdit(page, 20);
        addRow(newLabel(page, "Label28", QStringLiteral("PDF-Author:")), m_edits[19]);
        Label30 = newLabel(page, "Label30", QString());
        Label30->setTextInteractionFlags(Qt::TextSelectableByMouse);
        addRow(newLabel(page, "Label29", QStringLiteral("ISDN/Capi-Version:")), Label30);
        CheckBox3 = newCheckBox(page, "CheckBox3", QStringLiteral("ISDN-Funktionen nutzen"));
        addRow(nullptr, CheckBox3);
        CheckBox4 = newCheckBox(page, "CheckBox4", QStringLiteral("ISDN-Log nutzen"));
        addRow(nullptr, CheckBox4);
        AdvDirectoryEdit2 = new DirectoryEdit(page);
        AdvDirectoryEdit2->setObjectName(QStringLiteral("AdvDirectoryEdit2"));
        addRow(newLabel(page, "Label31", QStringLiteral("Log speichern unter:")),
               AdvDirectoryEdit2);
        CheckBox5 =
            newCheckBox(page, "CheckBox5",
                        QStringLiteral("Unbekannte Nummern der Suche zur Verfügung stellen"));
        addRow(nullptr, CheckBox5);

        // The router's call monitor, a source of calls beside ISDN.
        CheckBox6 =
            newCheckBox(page, "CheckBox6", QStringLiteral("Anrufmonitor des Routers nutzen"));
        addRow(nullptr, CheckBox6);
        auto* router = new QWidget(page);
        auto* routerRow = new QHBoxLayout(router);
        routerRow->setContentsMargins(0, 0, 0, 0);
        Edit22 = new QLineEdit(router);
        Edit22->setObjectName(QStringLiteral("Edit22"));
        SpinEdit1 = new QSpinBox(router);
        SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
        // setValue clamps a stored port outside this range to its nearest bound.
        SpinEdit1->setRange(1, 65535);
        routerRow->addWidget(Edit22, 1);
        routerRow->addWidget(newLabel(router, "Label34", QStringLiteral("Port:")));
        routerRow->addWidget(SpinEdit1);
        addRow(newLabel(page, "Label33", QStringLiteral("Router:")), router);

        // Numbers stored without country or area code are read as being in these.
        auto* home = new QWidget(page);
        auto* homeRow = new QHBoxLayout(home);
        homeRow->setContentsMargins(0, 0, 0, 0);
        Edit23 = new QLineEdit(home);
        Edit23->setObjectName(QStringLiteral("Edit23"));
        // At most two letters, which FormClose turns to upper case; the area code next to it takes
        // at most eight digits. Both may be left empty.
        Edit23->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[A-Za-z]{0,2}")), Edit23));
        Edit23->setMaximumWidth(48);
        Edit24 = new QLineEdit(home);
        Edit24->setObjectName(QStringLiteral("Edit24"));
        Edit24->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,8}")), Edit24));
        homeRow->addWidget(Edit23);
        homeRow->addWidget(newLabel(home, "Label36", QStringLiteral("Ortsvorwahl:")));
        homeRow->addWidget(Edit24, 1);
        addRow(newLabel(page, "Label35", QStringLiteral("Landeskennung:")), home);

        CheckBox7 = newCheckBox(page, "CheckBox7",
                                QStringLiteral("Anrufe auch als Desktop-Meldung zeigen"));
        addRow(nullptr, CheckBox7);
        grid->setRowStretch(rows.row, 1);
        grid->setColumnStretch(1, 1);

        // toggled fires only when the state changes, whether from the user or from setChecked,
        // which FormCreate relies on.
        connect(CheckBox6, &QCheckBox::toggled, this, [this](bool on) { CheckBox6Click(on); });
        connect(CheckBox3, &QCheckBox::toggled, this, [this](bool on) { CheckBox3Click(on); });
        connect(CheckBox4, &QCheckBox::toggled, this, [this](bool on) { CheckBox4Click(on); });
        connect(CheckBox5, &QCheckBox::toggled, this, [this](bool on) { CheckBox5Click(on); });
    }

    // Page "Gruppen": the group editor, in the stored order.
    {
        QGroupBox* page = m_pages[3] = newPage("GroupBox5");
        auto* grid = new QGridLayout(page);
        newEdit(page, 21);
        Button1 = new QPushButton(QStringLiteral("Neue Gruppe hinzufügen"), page);
        Button1->setObjectName(QStringLiteral("Button1"));
        Button2 = new QPushButton(QStringLiteral("Ausgewählte Gruppe entfernen"), page);
        Button2->setObjectName(QStringLiteral("Button2"));
        // Enter in an edit must not press a group button behind the user's back.
        Button1->setAutoDefault(false);
        Button2->setAutoDefault(false);
        ListBox1 = new QListWidget(page);
        ListBox1->setObjectName(QStringLiteral("ListBox1"));
        // Unsorted, so the list keeps the user's order, which is the order written to group.txt.
        ListBox1->setSortingEnabled(false);
        grid->addWidget(m_edits[20], 0, 0);
        grid->addWidget(Button1, 0, 1);
        grid->addWidget(ListBox1, 1, 0, 2, 1);
        grid->addWidget(Button2, 1, 1, Qt::AlignTop);
        grid->setColumnStretch(0, 1);
        connect(Button1, &QPushButton::clicked, this, [this]() { Button1Click(); });
        connect(Button2, &QPushButton::clicked, this, [this]() { Button2Click(); });
    }

    // activated fires only on a choice the user makes, not on setCurrentIndex, so FormCreate calls
    // ComboBox1Change itself.
    connectCommand(ComboBox1, &QComboBox::activated, this, [this]() { ComboBox1Change(); });

    // The page buttons in a column, the pages stacked beside them: at the
    // design size a page is 481 x 427 at (166, 14).
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    for (QToolButton* b : m_pageButtons)
        column->addWidget(b);
    column->addStretch(1);
    m_stack = new QStackedLayout;
    for (QGroupBox* page : m_pages)
        m_stack->addWidget(page);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(8, 14, 8, 15);
    outer->setSpacing(8);
    outer->addLayout(column);
    outer->addLayout(m_stack, 1);
    // The first page added is the stack's current one, so only the button needs setting.
    m_pageButtons[0]->setChecked(true);
}

QString TForm2::groupFile() const {
    return AppPaths(m_host.applicationPath()).groups();
}

QString TForm2::caption(int pageButton) const {
    // The prefix comes from the current language and the rest from the button text.
    return lng->GetString(QStringLiteral("varCaption")) + m_pageButtons[size_t(pageButton)]->text();
}

void TForm2::FormCreate() {
    const AppPaths paths(m_host.applicationPath());
    // Opened read-only for loading; FormClose opens its own IniFile to write.
    const IniFile ab(paths.preferences());

    ReadOEMANSI();

    // German first: its texts replace the captions laid out above, in every
    // window. Then the stored language, which switches the whole program.
    updatelanguages();
    // MatchFixedString below compares without case, so a stored "english" finds "English"; a name
    // not in the list gives -1, and ComboBox1Change then passes an empty text.
    if (ComboBox1->count() > 0)
        lng->setLanguage(ComboBox1->itemText(0));
    const QString language = readPref(ab, prefs::dialog::language);
    ComboBox1->setCurrentIndex(
        language.isEmpty() ? -1 : ComboBox1->findText(language, Qt::MatchFixedString));
    ComboBox1Change();

    // ComboBox1Change set the Programm caption, but the dialog opens on the first page.
    setWindowTitle(caption(0));

    const DialogPreferences p = DialogPreferences::read(ab);
    for (size_t i = 0; i < p.user.size(); ++i)
        m_edits[i]->setText(p.user[i]);
    AdvDirectoryEdit1->setText(p.dbpath);
    choosePosition(ComboBox3, p.office);
    m_edits[15]->setText(p.definably);
    m_edits[16]->setText(p.adresses);
    m_edits[17]->setText(p.greetings);
    CheckBox1->setChecked(p.letterBank);
    CheckBox2->setChecked(p.letterCountry);
    choosePosition(ComboBox4, p.exportFormat);
    choosePosition(ComboBox5, p.exportPrint);
    m_edits[18]->setText(p.pdfTitle);
    m_edits[19]->setText(p.pdfAuthor);

    const CallerIdPreferences c = CallerIdPreferences::read(ab);
    Edit22->setText(c.callmonitorHost);
    SpinEdit1->setValue(c.callmonitorPort);
    Edit23->setText(c.country);
    Edit24->setText(c.areacode);
    CheckBox7->setChecked(c.notify);
    CheckBox6->setChecked(c.callmonitorEnabled);
    // setChecked emits nothing when the state stays unchecked, so the host and port fields are
    // disabled here explicitly.
    CheckBox6Click(c.callmonitorEnabled);

    // Each setting runs the box's rule when it changes the state, so a stored
    // isdnlog or isdncp ticks the ISDN box too (unless the call monitor, which
    // they serve as well, is on).
    CheckBox3->setChecked(p.isdn);
    CheckBox4->setChecked(p.isdnlog);
    CheckBox5->setChecked(p.isdncp);
    // CheckBox3Click runs only on a change, so with every box left unticked nothing has disabled
    // these yet.
    if (!callSourceOn()) {
        CheckBox4->setEnabled(false);
        CheckBox5->setEnabled(false);
        AdvDirectoryEdit2->setEnabled(false);
    }

    // An empty stored path shows the default call-log folder, which the next close then stores.
    AdvDirectoryEdit2->setText(p.isdnpath.isEmpty() ? paths.defaultCallLogFolder() : p.isdnpath);

    QStringList groups;
    // If reading fails, m_groupsLoaded stays false and groups stays empty, yet the displayed-group
    // list still gets its all-groups entry.
    try {
        groups = readGroupFile(groupFile());
        ListBox1->addItems(groups);
        m_groupsLoaded = true;
    } catch (const std::exception& e) {
        // The rest of the dialog still works; the close leaves group.txt alone.
        handleUncaught(this, e);
    }
    fillDisplayedGroups(groups);

    const IsdnStatus isdn = m_host.isdnStatus();
    // Without ISDN, the ISDN box is unticked and locked. CheckBox3Click runs explicitly, since
    // setChecked(false) may change nothing; with the call monitor off it also unticks the log and
    // search boxes, so the next close stores them as false.
    if (!isdn.available) {
        Label30->setText(isdn.text);
        CheckBox3->setEnabled(false);
        CheckBox3->setChecked(false);
        CheckBox3Click(false);
        // The log folder stays editable while the call monitor is on.
        AdvDirectoryEdit2->setEnabled(callSourceOn());
    } else {
        CheckBox3->setEnabled(true);
        Label30->setText(isdn.text);
    }
}

void TForm2::ReadOEMANSI() {
    const AdsCharSets sets =
        readAdsCharSets(m_host.executableFolder() + QStringLiteral("/adslocal.cfg"));
    Label24->setText(sets.ansi);
    Label25->setText(sets.oem);
}

void TForm2::updatelanguages() {
    // The rebuilt list keeps the old position and re-applies that language; at the first call the
    // list is empty, the position is -1 and no language is set.
    const int position = ComboBox1->currentIndex();
    QStringList names;
    TMultilanguageSync::ListLanguages(lng->Script(), names);
    ComboBox1->clear();
    ComboBox1->addItems(names);
    if (position >= 0 && position < ComboBox1->count())
        lng->setLanguage(ComboBox1->itemText(position));
}

void TForm2::ComboBox1Change() {
    QComboBox* search = m_host.searchFieldList();
    const int searchPosition = search ? search->currentIndex() : -1;
    // Taken before the switch replaces the entries; typed text that matches no report gives -1.
    const int reportPosition = chosenPosition(ComboBox5);

    lng->setLanguage(ComboBox1->currentText());
    // The language list is on the Programm page.
    setWindowTitle(caption(1));

    // The switch replaced both lists' entries; the user's choices stay. This is
    // no choice of the user's, so the lists' own handlers are not run.
    if (search) {
        const QSignalBlocker block(search);
        choosePosition(search, searchPosition);
    }
    const QSignalBlocker block(ComboBox5);
    choosePosition(ComboBox5, reportPosition);
}

void TForm2::lngTranslate() {
    // Runs on each translation, including switches made from other windows, so the list shows the
    // language in effect; an empty one clears the choice.
    const QString current = lng->Language();
    ComboBox1->setCurrentIndex(
        current.isEmpty() ? -1 : ComboBox1->findText(current, Qt::MatchFixedString));
}

void TForm2::showPage(int index) {
    setWindowTitle(caption(index));
    m_stack->setCurrentIndex(index);
    m_pageButtons[size_t(index)]->setChecked(true);
}

void TForm2::SpeedButton1Click() {
    showPage(0);
}

void TForm2::SpeedButton2Click() {
    showPage(1);
    // Refills from the stored file, so groups added or removed on the Gruppen page appear here
    // only after a close has saved them.
    fillDisplayedGroups(readGroupFile(groupFile()));
}

void TForm2::SpeedButton3Click() {
    showPage(2);
}

void TForm2::SpeedButton4Click() {
    showPage(3);
}

// The stored groups and the all-groups entry, with the stored choice selected.
// Replaces whatever was chosen here and not yet stored.
void TForm2::fillDisplayedGroups(const QStringList& groups) {
    // The all-groups entry is always last, in the current language.
    const QString all = lng->GetString(QStringLiteral("varGroup"));
    ComboBox2->clear();
    ComboBox2->addItems(groups);
    ComboBox2->addItem(all);
    const QString group =
        readPref(IniFile(AppPaths(m_host.applicationPath()).preferences()), prefs::dialog::group);
    // An empty stored group, or one equal to the all-groups text, selects the last entry. A stored
    // name no longer in the list gives -1, an empty box, which the next close stores as empty, so
    // it reads as all groups again.
    if (group.isEmpty() || group == all)
        ComboBox2->setCurrentIndex(ComboBox2->count() - 1);
    else
        ComboBox2->setCurrentIndex(ComboBox2->findText(group, Qt::MatchFixedString));
}

bool TForm2::callSourceOn() const {
    return CheckBox3->isChecked() || CheckBox6->isChecked();
}

void TForm2::CheckBox3Click(bool checked) {
    // The log box, the search-offer box and the log folder stay usable while either call source is
    // on; otherwise all three are unticked and locked.
    if (checked || CheckBox6->isChecked()) {
        CheckBox4->setEnabled(true);
        CheckBox5->setEnabled(true);
        AdvDirectoryEdit2->setEnabled(true);
        return;
    }
    CheckBox4->setChecked(false);
    CheckBox4->setEnabled(false);
    CheckBox5->setChecked(false);
    CheckBox5->setEnabled(false);
    AdvDirectoryEdit2->setEnabled(false);
}

// A stored log or search-offer setting implies ISDN; while ISDN is off the user
// cannot tick these boxes, so this arises only while loading.
void TForm2::CheckBox4Click(bool checked) {
    // Ticking ISDN emits toggled, which runs CheckBox3Click(true) and enables the log and search
    // boxes.
    if (checked && !callSourceOn()) {
        CheckBox3->setChecked(true);
        AdvDirectoryEdit2->setEnabled(true);
    }
}

void TForm2::CheckBox5Click(bool checked) {
    CheckBox4Click(checked);
}

// The router's call monitor: its host and port are edited only while it is on;
// the call log and the search offer serve its calls too.
void TForm2::CheckBox6Click(bool checked) {
    // The ISDN rule runs again with the current ISDN state, so switching the monitor off while
    // ISDN is off unticks the log and search boxes.
    Edit22->setEnabled(checked);
    SpinEdit1->setEnabled(checked);
    CheckBox3Click(CheckBox3->isChecked());
}

void TForm2::Button1Click() {
    QLineEdit* edit = m_edits[20];
    // An empty name is ignored without a message.
    if (edit->text().isEmpty())
        return;
    // One group is one line of group.txt, also when a pasted name held breaks.
    QString name = edit->text();
    // The CRLF pair goes first so that it becomes one space, not two: "A\r\nB" gives "A B".
    name.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    name.replace(u'\r', u' ');
    name.replace(u'\n', u' ');
    if (!isUsableGroupName(name)) {
        // The grid's group filter could never show such a group; the edit keeps the name.
        messageDlg(lng->GetString(QStringLiteral("msggroupname")), DialogKind::Warning,
                   DialogButtons::Ok, this);
        return;
    }
    // The name is not compared with the list's entries here.
    ListBox1->addItem(name);
    edit->clear();
}

void TForm2::Button2Click() {
    const int row = ListBox1->currentRow();
    // Needs a current row that is also selected, since a row can be current without being
    // selected; takeItem hands over the item, which is then deleted.
    if (row < 0 || ListBox1->selectedItems().isEmpty())
        return;
    delete ListBox1->takeItem(row);
}

void TForm2::FormClose() {
    DialogPreferences p;
    p.language = ComboBox1->currentText();
    for (size_t i = 0; i < p.user.size(); ++i)
        p.user[i] = m_edits[i]->text();
    p.dbpath = AdvDirectoryEdit1->text();
    // The box's text is stored, so typed text, or the all-groups entry's translated text, is
    // stored as it stands.
    p.group = ComboBox2->currentText();
    p.office = chosenPosition(ComboBox3);
    p.definably = m_edits[15]->text();
    p.adresses = m_edits[16]->text();
    p.greetings = m_edits[17]->text();
    p.letterBank = CheckBox1->isChecked();
    p.letterCountry = CheckBox2->isChecked();
    p.exportFormat = chosenPosition(ComboBox4);
    p.exportPrint = chosenPosition(ComboBox5);
    p.pdfTitle = m_edits[18]->text();
    p.pdfAuthor = m_edits[19]->text();
    p.isdn = CheckBox3->isChecked();
    p.isdnlog = CheckBox4->isChecked();
    p.isdncp = CheckBox5->isChecked();
    p.isdnpath = AdvDirectoryEdit2->text();

    IniFile ab(AppPaths(m_host.applicationPath()).preferences());
    // A refused write throws here, and then neither the caller identification keys nor group.txt
    // are written.
    p.write(ab);

    CallerIdPreferences c;
    c.callmonitorEnabled = CheckBox6->isChecked();
    c.callmonitorHost = Edit22->text().trimmed();
    c.callmonitorPort = SpinEdit1->value();
    // Example: "de" is stored as "DE".
    c.country = Edit23->text().trimmed().toUpper();
    c.areacode = Edit24->text().trimmed();
    c.notify = CheckBox7->isChecked();
    c.write(ab);

    // Written only when group.txt was read at creation, so a file that could not be read is never
    // replaced by an empty list.
    if (m_groupsLoaded) {
        QStringList groups;
        for (int i = 0; i < ListBox1->count(); ++i)
            groups << ListBox1->item(i)->text();
        writeGroupFile(groupFile(), groups);
        m_host.reloadGroupList();
    }
    // Last: re-keying the number index may fail, and the groups are saved by then.
    m_host.settingsStored();
}

// Accept, reject, Escape and the title bar's close all end in done(), so each of them stores the
// settings.
void TForm2::done(int result) {
    // A refused write is reported; the dialog still closes and keeps every
    // value in its controls, so the next close tries again.
    guardCommand(this, [this]() { FormClose(); });
    // Runs whether or not FormClose threw.
    QDialog::done(result);
}

} // namespace kalvendo
