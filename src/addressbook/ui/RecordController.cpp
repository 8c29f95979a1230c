/*
 * Connects the main window's record widgets to the address table: the name edits, the birthday
 * picker, the navigation buttons, the grid's right click and the table's damaged-index signal call
 * handlers through the command guard, with the control that triggered them. Most handlers first
 * commit the grid's open cell edit, so a typed value reaches the table before it moves, posts,
 * deletes or filters. The group menu is rebuilt from the groups text file at each right click and
 * cut to what fits on the screen; beyond that, a searchable GroupChooser takes over. Both paths
 * end in applyGroup, which sets the group filter and shows the new count in the status bar.
 */
#include "addressbook/ui/RecordController.h"

#include "addressbook/AddressTable.h"
#include "addressbook/DatabaseError.h"
#include "addressbook/GroupFilter.h"
#include "addressbook/ui/AddressGrid.h"
#include "addressbook/ui/DBControls.h"
#include "addressbook/ui/FieldsPanel.h"
#include "addressbook/ui/GroupChooser.h"
#include "common/CommandGuard.h"
#include "common/LocaleFormat.h"
#include "common/MessageDialog.h"
#include "common/TextFile.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>

#include <array>
#include <optional>

namespace kalvendo {

namespace {
// The table field each position of the search field list selects.
constexpr std::array<const char*, 9> kSearchFields = {
    "Name", "Vorname", "Strasse", "PLZ", "Wohnort", "Telefon", "Mobil", "Email", "Definierbar"};
} // namespace

RecordController::RecordController(const MainWindowContext& context, Widgets widgets,
                                   QObject* parent)
    : QObject(parent), m_ctx(context), m_w(widgets), m_popup(new QMenu(m_ctx.window)) {
    m_popup->setObjectName(QStringLiteral("PopupMenu1"));

    TFieldsPanel* f = m_ctx.fields;
    connectCommand(f->editFor(fName), &QLineEdit::textChanged, this, [this]() { DBEdit1Change(); });
    connectCommand(f->editFor(fVorname), &QLineEdit::textChanged, this,
                   [this]() { DBEdit2Change(); });
    connectCommand(f->DateTimePicker1(), &QDateEdit::dateChanged, this,
                   [this]() { DateTimePicker1Change(); });

    TGridPanel* g = m_w.gridPanel;
    connectCommand(g->button(1), &QPushButton::clicked, this, [this]() { Button1Click(); });
    connectCommand(g->button(2), &QPushButton::clicked, this, [this]() { Button2Click(); });
    connectCommand(g->button(3), &QPushButton::clicked, this, [this]() { Button3Click(); });
    connectCommand(g->button(4), &QPushButton::clicked, this, [this]() { Button4Click(); });
    TDBAdvGrid* view = g->grid();
    // The guard is wrapped by hand here so that the clicked position can be passed on; the grid
    // view is the control the guard is given.
    connect(view, &TDBAdvGrid::RightClickCell, this, [this, view](const QPoint& pos) {
        guardCommand(view, [this, pos]() { DBAdvGrid1RightClickCell(pos); });
    });

    // The search field is optional; without it, no key or focus events reach eventFilter.
    if (m_w.searchText)
        m_w.searchText->installEventFilter(this);

    AddressTable* table = m_ctx.table;
    connect(table, &AddressTable::indexDamaged, this, [this, table](const QString& message) {
        guardCommand(table, [this, &message]() { AdsTable1IndexDamaged(message); });
    });
}

TDBAdvGrid* RecordController::grid() const {
    return m_w.gridPanel->grid();
}

void RecordController::showRecordCount(qint64 count) {
    m_ctx.showStatus(StatusPanel::RecordCount, QString::number(count));
}

void RecordController::ToolButton1Click() {
    grid()->commitEdit();
    m_ctx.table->insert();
}

void RecordController::ToolButton2Click() {
    // Nothing is deleted unless the user answers Yes; any other answer returns before the grid
    // edit is even committed.
    if (messageDlg(m_ctx.text("msgdeldatarecord"), DialogKind::Confirmation, DialogButtons::YesNo,
                   m_ctx.window) != DialogResult::Yes)
        return;
    try {
        grid()->commitEdit();
        m_ctx.table->deleteRecord();
        showRecordCount(m_ctx.table->recordCount());
    } catch (const EDatabaseError&) {
        messageDlg(m_ctx.text("msgdatabaseempty"), DialogKind::Error, DialogButtons::Ok,
                   m_ctx.window);
    }
}

bool RecordController::hasPendingChange() const {
    const AddressTable::State state = m_ctx.table->state();
    // Only an inserted or edited record that is also marked modified counts; a browsed record, or
    // an edit with no change, needs neither a save nor a question.
    return (state == AddressTable::State::Insert || state == AddressTable::State::Edit) &&
           m_ctx.table->isModified();
}

void RecordController::ToolButton3Click() {
    // Committing first lets a value still open in a grid cell set the table's modified flag before
    // it is checked.
    grid()->commitEdit();
    if (!hasPendingChange()) {
        // An edit the user typed back to what was stored has nothing to write either.
        if (m_ctx.table->state() == AddressTable::State::Edit)
            m_ctx.table->cancel();
        // A new record nobody typed into is still saved, empty, as it always was.
        if (m_ctx.table->state() != AddressTable::State::Insert) {
            messageDlg(m_ctx.text("msgnndata"), DialogKind::Information, DialogButtons::Ok,
                       m_ctx.window);
            return;
        }
    }
    // A failed write is a real error, not "nothing to save": it reaches the
    // error handler, and the record stays in editing with everything typed.
    m_ctx.table->post();
    // The refresh after a successful post re-reads the table before the count is taken.
    m_ctx.table->refresh();
    showRecordCount(m_ctx.table->recordCount());
}

bool RecordController::FormCloseQuery() {
    grid()->commitEdit();
    if (!hasPendingChange())
        return true;
    // Yes and No return true, so the close goes on; Cancel, or any other result, returns false and
    // keeps the window open.
    switch (messageDlg(m_ctx.text("msgsavechanges"), DialogKind::Confirmation,
                       DialogButtons::YesNoCancel, m_ctx.window)) {
    case DialogResult::Yes:
        m_ctx.table->post(); // a failure keeps the window open with the edit
        return true;
    case DialogResult::No:
        m_ctx.table->cancel();
        return true;
    default:
        return false;
    }
}

void RecordController::AdsTable1IndexDamaged(const QString& message) {
    messageDlg(m_ctx.text("msgindexdamaged") + QStringLiteral("\n\n") + message,
               DialogKind::Warning, DialogButtons::Ok, m_ctx.window);
}

void RecordController::Button1Click() {
    grid()->commitEdit();
    // Each navigation button commits the cell being typed into, so its value is stored before the
    // cursor leaves the record.
    m_ctx.table->first();
}

void RecordController::Button2Click() {
    grid()->commitEdit();
    m_ctx.table->next();
}

void RecordController::Button3Click() {
    grid()->commitEdit();
    m_ctx.table->prior();
}

void RecordController::Button4Click() {
    grid()->commitEdit();
    m_ctx.table->last();
}

void RecordController::DBEdit1Change() {
    // The two captions differ in their blanks, as they always have.
    const TFieldsPanel* f = m_ctx.fields;
    // The caption puts the first name before the last name whichever field changed: product name,
    // " -   ", "Anna", a blank, "Berg".
    m_ctx.setCaption(productName() + QStringLiteral(" -   ") + f->editFor(fVorname)->text() + u' ' +
                     f->editFor(fName)->text());
}

void RecordController::DBEdit2Change() {
    const TFieldsPanel* f = m_ctx.fields;
    m_ctx.setCaption(productName() + QStringLiteral("  -   ") + f->editFor(fVorname)->text() +
                     u' ' + f->editFor(fName)->text());
}

// Copies the picker's date into the birthday field as display text on every change, so the field
// always follows the picker.
void RecordController::DateTimePicker1Change() {
    const TFieldsPanel* f = m_ctx.fields;
    // The program's locale (the system's unless set otherwise); always numeric,
    // so the text fits the field.
    f->editFor(fGeburtstag)
        ->setDisplayText(formatNumericDate(f->DateTimePicker1()->date(), QLocale()));
}

void RecordController::ToolButton4Click() {
    const QString wanted = m_w.searchText->text();
    if (wanted.isEmpty()) {
        messageDlg(m_ctx.text("sstring"), DialogKind::Warning, DialogButtons::Ok, m_ctx.window);
        return;
    }
    // A missing combo box or no selection gives -1, and an index past the nine field names is
    // ignored as well; both return silently, after the empty-text check.
    const int pos = m_w.searchField ? m_w.searchField->currentIndex() : -1;
    if (pos < 0 || pos >= int(kSearchFields.size()))
        return;
    grid()->commitEdit();
    // Position 3 of the combo box, for example, searches the PLZ field; the text is matched
    // without regard to case and with the Partial flag.
    m_ctx.table->locate(QString::fromLatin1(kSearchFields[size_t(pos)]), wanted,
                        AddressTable::CaseInsensitive | AddressTable::Partial);
}

bool RecordController::Edit1KeyPress(QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    // Clicking the button, when there is one, runs whatever it is connected to, just as a mouse
    // click would.
    if (m_w.searchButton)
        m_w.searchButton->click();
    else
        ToolButton4Click();
    // Only Enter and Return are taken, so the line edit does not act on them as well.
    return true;
}

void RecordController::Edit1Exit() {
    grid()->clearSelection();
}

void RecordController::DBAdvGrid1RightClickCell(const QPoint& globalPos) {
    PopupMenu1Popup(); // a missing group list stops here: no menu
    m_popup->popup(globalPos);
}

void RecordController::PopupMenu1Popup() {
    // The file is read afresh at each right click, so changes to it appear at the next one; it is
    // read before the menu is cleared, so a read that throws leaves the previous entries in place.
    const QStringList groups = readTextLines(m_ctx.paths().groups());
    m_popup->clear();
    auto addGroup = [this](const QString& line) {
        // The caption is shown as it stands: '&' is no accelerator marker here.
        QString shown = line;
        shown.replace(u'&', QStringLiteral("&&"));
        QAction* item = m_popup->addAction(shown);
        item->setToolTip(line);
        // The unescaped name goes into the action's data, which MenuItemClick reads, so the filter
        // gets "A&B" rather than "A&&B".
        item->setData(line);
        connectCommand(item, &QAction::triggered, this, [this, item]() { MenuItemClick(item); });
    };
    // This entry and the separator after it must be in the menu before groupEntriesThatFit runs,
    // because it measures them.
    addGroup(m_ctx.text("varGroup"));
    m_popup->addSeparator();

    // Past a screenful a menu's entries cannot be reached; the rest are found
    // through the searchable list.
    const qsizetype fit = groupEntriesThatFit();
    const bool cut = groups.size() > fit;
    // With fit = 20 and 35 groups, 19 groups are listed and row 20 is the "more" entry; with 20 or
    // fewer groups, all of them are listed and no "more" entry is added; with fit = 0, no group is
    // listed.
    const qsizetype shown = cut ? qMax<qsizetype>(0, fit - 1) : groups.size();
    for (qsizetype i = 0; i < shown; ++i) {
        // A line holding only "-" becomes a separator, and it uses up one of the counted rows just
        // like a group does.
        if (groups.at(i) == u'-')
            m_popup->addSeparator();
        else
            addGroup(groups.at(i));
    }
    if (cut) {
        QAction* more = m_popup->addAction(m_ctx.text("varMoreGroups"));
        more->setObjectName(QStringLiteral("MoreGroups"));
        connectCommand(more, &QAction::triggered, this, [this]() { MoreGroupsClick(); });
    }
}

int RecordController::groupEntriesThatFit() const {
    const QScreen* screen = m_ctx.window ? m_ctx.window->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // Without any screen, a height of 600 pixels is assumed.
    const int available = screen ? screen->availableGeometry().height() : 600;
    // Measured on the entries already in the menu: "all groups" and its separator.
    const QList<QAction*> actions = m_popup->actions();
    // Fewer than two actions means the two measured entries are missing, and then no group is
    // taken to fit.
    if (actions.size() < 2)
        return 0;
    // At least 1, so that the division below never divides by zero.
    const int row = qMax(1, m_popup->actionGeometry(actions.at(0)).height());
    const int separator = m_popup->actionGeometry(actions.at(1)).height();
    // The size hint of a menu holding exactly those two entries, minus their heights, leaves the
    // height of the menu's frame and margins.
    const int frame = m_popup->sizeHint().height() - row - separator;
    // With available = 1000, frame = 10, separator = 8 and row = 24: (1000 − 10 − 8 − 24) / 24 =
    // 958 / 24 = 39 group rows, the "more" entry included.
    return qMax(0, (available - frame - separator - row) / row);
}

void RecordController::MenuItemClick(QAction* item) {
    applyGroup(item->data().toString());
}

void RecordController::MoreGroupsClick() {
    QStringList groups = readTextLines(m_ctx.paths().groups());
    // The chooser lists names only, so the "-" lines are dropped; repeated names stay.
    groups.removeAll(QStringLiteral("-")); // separators of the menu
    if (const std::optional<QString> group =
            chooseGroup(groups, m_ctx.text("varChooseGroup"), m_ctx.window))
        applyGroup(*group);
}

void RecordController::applyGroup(const QString& group) {
    grid()->commitEdit();
    setGroupFilter(*m_ctx.table, group); // an unusable name is reported by the guard
    // Unlike after a save or a delete, the count shown here is the table's rowCount.
    showRecordCount(m_ctx.table->rowCount());
}

bool RecordController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_w.searchText) {
        if (event->type() == QEvent::KeyPress) {
            bool taken = false;
            // The key handler runs inside the guard and reports back through taken; only a taken
            // key is swallowed, and if the guard catches an exception the key goes on to the line
            // edit.
            guardCommand(watched, [&]() { taken = Edit1KeyPress(static_cast<QKeyEvent*>(event)); });
            if (taken)
                return true;
        } else if (event->type() == QEvent::FocusOut) {
            // Focus leaving is acted on but never consumed; it still reaches the line edit below.
            guardCommand(watched, [this]() { Edit1Exit(); });
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kalvendo
