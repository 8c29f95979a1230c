// The main window's widgets as the designer laid them out. Only this file
// knows their numbering; everything else reaches them by field or by name.
#include "app/TForm1.h"

#include "addressbook/AddressTable.h"
#include "addressbook/ui/AddressGrid.h"
#include "addressbook/ui/FieldsPanel.h"
#include "common/CommandTable.h"
#include "common/StatusBar.h"
#include "common/ThemeIcon.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include <initializer_list>

namespace kalvendo {

namespace {

// Creates a tool button parented to and added to the bar, with an object name by which the rest of
// the program finds it. Its icon comes from themeIcon, given the theme name and the style's
// standard pixmap as the last resort, and it is sized like the bar's icons, 32 by 32 once
// buildToolBar has set that.
QToolButton* addToolButton(QToolBar* bar, const char* name, const QString& hint, const char* icon,
                           QStyle::StandardPixmap lastResort) {
    auto* b = new QToolButton(bar);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    b->setIcon(themeIcon(QString::fromLatin1(icon), lastResort));
    b->setIconSize(bar->iconSize());
    // 46 by 46 leaves 9 pixels above and below within the bar's fixed 64-pixel height.
    b->setMinimumSize(46, 46);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus); // reached by its shortcut
    b->setEnabled(false);           // the command table enables what has code
    bar->addWidget(b);
    return b;
}

// One menu entry; a null name is a separator.
struct Entry {
    // Becomes the action's object name; null marks the entry as a separator.
    const char* name;
    const char* caption;
    const char* shortcut; // portable text ("Ctrl+P"), empty for none
    // Object name of the tool button that shares this entry's action; it is looked up by name, so
    // it must match a name in buildToolBar's table.
    const char* button;   // its tool button, or null
};
struct Menu {
    const char* name;
    const char* title;
    // Entries in menu order; each kSeparator becomes a separator line.
    std::initializer_list<Entry> entries;
};
constexpr Entry kSeparator{nullptr, nullptr, nullptr, nullptr};

// The tool bar never moves buttons into its overflow menu: it is as wide as
// its buttons and the search panel need in the current language, and the
// window's minimum grows with it.
class ToolBarWidth : public QObject {
public:
    using QObject::QObject;
    // On each layout request or show, pins the bar's minimum width to its size hint, so the main
    // window cannot shrink below what every button and the search panel need. The width is written
    // only when it differs, and returning false lets the bar still handle the event.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) {
            auto* bar = static_cast<QToolBar*>(watched);
            const int width = bar->sizeHint().width();
            if (bar->minimumWidth() != width)
                bar->setMinimumWidth(width);
        }
        return false;
    }
};

} // namespace

// Must run before buildMenu, which finds the buttons by name, and before buildCentralArea, which
// chains Edit1 and ComboBox1 into the Tab order.
void TForm1::buildToolBar() {
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    // Fixed height keeps the bar the same size whatever the search panel's controls would prefer.
    ToolBar1->setFixedHeight(64);
    ToolBar1->setIconSize(QSize(32, 32));
    // A hidden toggle action keeps the bar out of the main window's context menu, so it cannot be
    // switched off there.
    ToolBar1->toggleViewAction()->setVisible(false);
    addToolBar(Qt::TopToolBarArea, ToolBar1);

    struct Button {
        const char* name; // nullptr: a separator
        const char* hint;
        const char* icon; // its name in the icon theme
        QStyle::StandardPixmap lastResort;
    };
    // Buttons in bar order; entries with a null name add separators, and the search button
    // ToolButton4 is added after the search panel rather than here.
    static const Button buttons[] = {
        {"ToolButton1", "Neuer Datensatz (F2)", "document-new", QStyle::SP_FileIcon},
        {"ToolButton2", "Datensatz löschen (F3)", "edit-delete", QStyle::SP_TrashIcon},
        {"ToolButton3", "Änderungen speichern (F4)", "document-save", QStyle::SP_DialogSaveButton},
        {nullptr, nullptr, nullptr, {}},
        {"ToolButton5", "Daten importieren (F5)", "document-import", QStyle::SP_ArrowDown},
        {"ToolButton6", "Daten exportieren (F6)", "document-export", QStyle::SP_ArrowUp},
        {"ToolButton7", "Datenbank sichern (F7)", "backup", QStyle::SP_DriveHDIcon},
        {nullptr, nullptr, nullptr, {}},
        {"ToolButton8", "Suche im Internet (F8)", "globe", QStyle::SP_DriveNetIcon},
        {"ToolButton9", "Drucken (Strg+P)", "document-print", QStyle::SP_FileDialogDetailedView},
        {"ToolButton10", "Einstellungen (F9)", "configure", QStyle::SP_FileDialogInfoView},
    };
    for (const Button& b : buttons) {
        if (b.name)
            addToolButton(ToolBar1, b.name, QString::fromUtf8(b.hint), b.icon, b.lastResort);
        else
            ToolBar1->addSeparator();
    }

    // Search panel: stretches with the window.
    auto* panel = new QWidget(ToolBar1);
    panel->setObjectName(QStringLiteral("Panel1"));
    // Expanding horizontally, the panel takes all the width the buttons leave over.
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(8, 0, 4, 0);
    auto* label13 = new QLabel(QStringLiteral("Suchbegriff:"), panel);
    label13->setObjectName(QStringLiteral("Label13"));
    Edit1 = new QLineEdit(panel);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // Long search captions (Spanish) must leave room for the search term.
    Edit1->setMinimumWidth(18 * Edit1->fontMetrics().averageCharWidth());
    auto* label14 = new QLabel(QStringLiteral("Feld:"), panel);
    label14->setObjectName(QStringLiteral("Label14"));
    ComboBox1 = new QComboBox(panel);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setMinimumWidth(110);
    row->addWidget(label13);
    // Stretch 1 gives any extra width in the row to the search field, not to the labels or the
    // combo box.
    row->addWidget(Edit1, 1);
    row->addWidget(label14);
    row->addWidget(ComboBox1);
    ToolBar1->addWidget(panel);

    // Added last, so the search button sits right of the search panel.
    addToolButton(ToolBar1, "ToolButton4", QStringLiteral("Datensätze durchsuchen (F10)"),
                  "edit-find", QStyle::SP_FileDialogContentsView);
    // Parented to the bar, the filter lives exactly as long as the bar it watches.
    ToolBar1->installEventFilter(new ToolBarWidth(ToolBar1));
}

// Builds the menu bar from the table below. Each action is owned by the window and starts
// disabled, and when its entry names a button, the action is handed with that button to
// CommandTable::attachButton.
void TForm1::buildMenu() {
    static const Menu menus[] = {
        {"Programm1",
         "Programm",
         {{"Einstellungen1", "Einstellungen", "F9", "ToolButton10"},
          kSeparator,
          {"Beenden1", "Beenden", "Ctrl+F12", nullptr}}},
        {"Datensatz1",
         "Datensatz",
         {{"NeuerDatensatz1", "Neuer Datensatz", "F2", "ToolButton1"},
          {"Datensatzlschen1", "Datensatz löschen", "F3", "ToolButton2"},
          {"nderungenspeichern1", "Änderungen speichern", "F4", "ToolButton3"},
          kSeparator,
          {"Import1", "Import", "F5", "ToolButton5"},
          {"Export1", "Export", "F6", "ToolButton6"},
          kSeparator,
          {"SucheimInternet1", "Suche im Internet", "F8", "ToolButton8"},
          {"SucheinDatenstzen1", "Suche in Datensätzen", "F10", "ToolButton4"},
          kSeparator,
          {"OutlookExport1", "Outlook-Export ", "F12", nullptr},
          {"AlsvCardspeichern1", "Als vCard speichern…", "", nullptr},
          {"AlleAlsvCardspeichern1", "Alle angezeigten als vCard speichern…", "", nullptr},
          {"WindowsMobile1", "Windows Mobile", "", nullptr}}},
        {"Datenbank1",
         "Datenbank",
         {{"Sichern1", "Sichern", "F7", "ToolButton7"},
          {"Wiederherstellen1", "Wiederherstellen", "F11", nullptr},
          kSeparator,
          {"Nummernaufbereiten1", "Nummern aufbereiten", "Ctrl+Alt+N", nullptr},
          kSeparator,
          {"Drucken1", "Drucken", "Ctrl+P", "ToolButton9"}}},
        {"Hilfe1",
         "Hilfe",
         {{"Hilfe2", "Hilfe", "F1", nullptr},
          kSeparator,
          {"Errorlogsenden1", "Fehlerprotokoll senden", "Ctrl+Alt+S", nullptr},
          kSeparator,
          {"Datenpacken1", "Daten packen", "", nullptr},
          kSeparator,
          {"Info1", "Info", "", nullptr}}},
    };

    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    for (const Menu& m : menus) {
        QMenu* menu = bar->addMenu(QString::fromUtf8(m.title));
        menu->setObjectName(QString::fromLatin1(m.name));
        for (const Entry& e : m.entries) {
            if (!e.name) {
                menu->addSeparator();
                continue;
            }
            auto* a = new QAction(QString::fromUtf8(e.caption), this);
            a->setObjectName(QString::fromLatin1(e.name));
            // PortableText reads the table's "Ctrl+…" form alike on every platform; an empty
            // string gives an empty sequence, so the action has no key.
            a->setShortcut(QKeySequence::fromString(QString::fromLatin1(e.shortcut),
                                                    QKeySequence::PortableText));
            // WindowShortcut makes the key work wherever focus is inside the main window, such as
            // the search field or the grid, but not in other top-level windows.
            a->setShortcutContext(Qt::WindowShortcut);
            a->setEnabled(false); // the command table enables what has code
            menu->addAction(a);
            // The lookup needs the button created by buildToolBar with exactly this object name.
            if (e.button)
                CommandTable::attachButton(a, toolButton(QString::fromLatin1(e.button)));
        }
    }
}

// Lays the fields panel and the grid panel side by side, both given AdsTable1. The grid panel has
// stretch 1, so width beyond the fields panel's needs goes to the grid, and DBAdvGrid1 keeps the
// grid inside it for direct use.
void TForm1::buildCentralArea() {
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("CentralArea"));
    auto* split = new QHBoxLayout(central);
    split->setContentsMargins(4, 4, 4, 4);
    m_fields = new TFieldsPanel(AdsTable1, central);
    m_gridPanel = new TGridPanel(AdsTable1, central);
    DBAdvGrid1 = m_gridPanel->grid();
    split->addWidget(m_fields);
    split->addWidget(m_gridPanel, 1);
    setCentralWidget(central);

    // The tool bar's stop is its search panel: its buttons take no focus.
    m_fields->chainTabOrder({Edit1, ComboBox1, m_gridPanel->button(1), m_gridPanel->button(3),
                             m_gridPanel->button(2), m_gridPanel->button(4), DBAdvGrid1});
    // Tab leaves the grid for the next control instead of walking its cells.
    DBAdvGrid1->setTabKeyNavigation(false);
}

// Adds three panels 140, 40 and 50 pixels wide: the first two centred, the last left-aligned.
void TForm1::buildStatusBar() {
    m_panels = new TStatusBar(this);
    m_panels->setObjectName(QStringLiteral("StatusBar1"));
    m_panels->addPanel(140, Qt::AlignCenter);
    m_panels->addPanel(40, Qt::AlignCenter);
    m_panels->addPanel(50, Qt::AlignLeft | Qt::AlignVCenter);
    // Only the caption panel gets fixed text here; it is addressed through the
    // StatusPanel::Caption index.
    m_panels->setPanelText(int(StatusPanel::Caption), QStringLiteral("Anzahl Datensätze:"));
    setStatusBar(m_panels);
}

} // namespace kalvendo
