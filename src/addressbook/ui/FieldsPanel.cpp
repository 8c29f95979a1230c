/*
 * Builds the address form's field panel: fourteen record-bound edits DBEdit1 to DBEdit14, their
 * captions, four disabled speed buttons, the group combo box and a date picker, laid out as a
 * two-column grid of captions and widget rows. Edits and labels are also filed by field number, so
 * editFor and labelFor find a control from a field, and shownRecord reads back what the form
 * currently shows. chainTabOrder sets the focus order and lets callers insert extra widgets after
 * the group box.
 */
#include "addressbook/ui/FieldsPanel.h"

#include "addressbook/AddressTable.h"
#include "addressbook/Fields.h"
#include "addressbook/ui/DBControls.h"
#include "common/LocaleFormat.h"
#include "common/ThemeIcon.h"

#include <QDate>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace kalvendo {

namespace {
// The field each DBEdit<n> shows.
constexpr std::array<int, 15> kEditField = {-1,   fName,    fVorname,  fStrasse,    fNr,
                                            fPLZ, fWohnort, fLand,     fTelefon,    fMobil,
                                            fFax, fEmail,   fHomepage, fGeburtstag, fDefinierbar};
// The field each Label<n> stands in front of (-1: none or no such label).
constexpr std::array<int, 16> kLabelField = {
    -1,   fName,        fVorname, fStrasse,  fPLZ,        fLand, fTelefon, fMobil,
    fFax, fDefinierbar, fEmail,   fHomepage, fGeburtstag, -1,    -1,       fGruppe};

// Tab leaves the picker for the next control, as from any other field; the
// arrow keys still move between day, month and year.
class DatePicker : public QDateEdit {
public:
    using QDateEdit::QDateEdit;

protected:
    // Calling the QWidget version directly skips QDateTimeEdit's own override, which would
    // otherwise use Tab to step between the date sections.
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

// For example name("DBEdit", 3) gives "DBEdit3".
QString name(const char* prefix, int n) {
    return QString::fromLatin1(prefix) + QString::number(n);
}
} // namespace

TFieldsPanel::TFieldsPanel(AddressTable* table, QWidget* parent) : QWidget(parent), m_table(table) {
    setObjectName(QStringLiteral("FieldsPanel"));
    // The loop starts at 1, so the -1 at kEditField[0] is never used as an index; n = 5, for
    // instance, makes DBEdit5 for fPLZ.
    for (int n = 1; n <= 14; ++n) {
        const int field = kEditField[size_t(n)];
        m_edits[size_t(n)] = new TDBEdit(table, field, this);
        m_edits[size_t(n)]->setObjectName(name("DBEdit", n));
        m_editByField[size_t(field)] = m_edits[size_t(n)];
    }
    // Entries 13 and 14 are null, so no label is created for them and they stay unset; Label9 is
    // created with an empty caption and stands before the user-defined field.
    const std::array<const char*, 16> captions = {
        "",        "Name:",     "Vorname:",      "Straße/Nr.:", "PLZ./Wohnort:",
        "Land:",   "Telefon:",  "Mobil:",        "Telefax::",   "",
        "E-Mail:", "Webseite:", "Geburtsdatum:", nullptr,       nullptr,
        "Gruppe:"};
    for (int n = 1; n <= 15; ++n) {
        if (!captions[size_t(n)])
            continue;
        m_labels[size_t(n)] = new QLabel(QString::fromUtf8(captions[size_t(n)]), this);
        m_labels[size_t(n)]->setObjectName(name("Label", n));
        // Only the field a label stands in front of is mapped: Label3 maps to fStrasse, so
        // labelFor(fNr) finds no label through this loop.
        if (const int field = kLabelField[size_t(n)]; field >= 0)
            m_labelByField[size_t(field)] = m_labels[size_t(n)];
    }
    const std::array<const char*, 5> hints = {"", "Brief verfassen an...", "E-Mail verfassen an...",
                                              "Internetseite besuchen...",
                                              "Adresse in Google Maps suchen"};
    const std::array<const char*, 5> icons = {"", "document-edit", "mail-message-new", "link",
                                              "find-location"};
    // Shown only when no icon theme has the icon.
    const std::array<const char*, 5> marks = {"", "\u2709", "@", "www", "\u2316"};
    // Index 0 of hints, icons and marks is never read; buttons are SpeedButton1 to SpeedButton4.
    for (int n = 1; n <= 4; ++n) {
        auto* b = new QToolButton(this);
        b->setObjectName(name("SpeedButton", n));
        b->setToolTip(QString::fromUtf8(hints[size_t(n)]));
        const QIcon icon = themeIcon(QString::fromLatin1(icons[size_t(n)]));
        if (icon.isNull())
            b->setText(QString::fromUtf8(marks[size_t(n)]));
        else
            b->setIcon(icon);
        b->setIconSize(QSize(16, 16));
        b->setAutoRaise(true);
        b->setMinimumSize(25, 22);
        b->setFocusPolicy(Qt::NoFocus); // a speed button, outside the tab order
        // Their commands belong to the letter and link features.
        b->setEnabled(false);
        m_speed[size_t(n)] = b;
    }

    m_combo = new TDBComboBox(table, fGruppe, this);
    m_combo->setObjectName(QStringLiteral("DBComboBox1"));
    m_date = new DatePicker(this);
    m_date->setObjectName(QStringLiteral("DateTimePicker1"));
    m_date->setCalendarPopup(true);
    m_date->setToolTip(QStringLiteral("Datum auswählen"));
    m_date->setDisplayFormat(shortDateFormat());
    resetDatePicker();

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    // Puts the label, if labelNo is above 0, in column 0 and the widgets side by side in column 1
    // with their stretch factors; in row 2 the street edit takes four parts of the width and the
    // number edit one.
    auto row = [&](int r, int labelNo, std::initializer_list<std::pair<QWidget*, int>> widgets) {
        if (labelNo > 0)
            grid->addWidget(m_labels[size_t(labelNo)], r, 0);
        auto* line = new QHBoxLayout;
        line->setSpacing(4);
        for (const auto& [w, stretch] : widgets)
            line->addWidget(w, stretch);
        grid->addLayout(line, r, 1);
    };
    row(0, 1, {{m_edits[1], 1}, {m_speed[1], 0}});
    row(1, 2, {{m_edits[2], 1}});
    row(2, 3, {{m_edits[3], 4}, {m_edits[4], 1}});
    row(3, 4, {{m_edits[5], 1}, {m_edits[6], 3}, {m_speed[4], 0}});
    row(4, 5, {{m_edits[7], 1}});
    row(5, 6, {{m_edits[8], 1}});
    row(6, 7, {{m_edits[9], 1}});
    row(7, 8, {{m_edits[10], 1}});
    row(8, 9, {{m_edits[14], 1}});
    row(9, 10, {{m_edits[11], 1}, {m_speed[2], 0}});
    row(10, 11, {{m_edits[12], 1}, {m_speed[3], 0}});
    // The birthday row also holds the picker and the group list.
    m_edits[13]->setFixedWidth(
        m_edits[13]->fontMetrics().horizontalAdvance(QStringLiteral("00.00.00000")) + 12);
    // Wide enough for the whole date, so a pick can be read before it is taken.
    m_date->setFixedWidth(m_date->fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000")) +
                          34);
    // Every widget here but the group box has stretch 0, so the group box takes all the width left
    // in the row.
    row(11, 12, {{m_edits[13], 0}, {m_date, 0}, {m_labels[15], 0}, {m_combo, 1}});
    // An empty stretching row below the fields keeps them packed at the top when the panel is
    // taller than they need.
    grid->setRowStretch(12, 1);

    chainTabOrder({});
}

// Fields outside 0 to kFieldCount-1 give null instead of reading past the array.
TDBEdit* TFieldsPanel::editFor(int field) const {
    return field >= 0 && field < kFieldCount ? m_editByField[size_t(field)] : nullptr;
}

QLabel* TFieldsPanel::labelFor(int field) const {
    return field >= 0 && field < kFieldCount ? m_labelByField[size_t(field)] : nullptr;
}

// Each field comes from its edit if it has one, the group from the combo box's text, and any other
// field from the table only when a record exists; otherwise it keeps the Record's default.
Record TFieldsPanel::shownRecord() const {
    Record r;
    // With no record shown the table has no values to give.
    const bool hasRecord =
        m_table && m_table->isActive() &&
        (m_table->state() != AddressTable::State::Browse || m_table->rowCount() > 0);
    for (int field = 0; field < kFieldCount; ++field) {
        if (const TDBEdit* e = m_editByField[size_t(field)])
            r[size_t(field)] = e->text();
        else if (field == fGruppe)
            r[size_t(field)] = m_combo->currentText();
        else if (hasRecord)
            r[size_t(field)] = m_table->fieldValue(field);
    }
    return r;
}

void TFieldsPanel::resetDatePicker() {
    // The blocker keeps this reset from emitting dateChanged to any connected handler.
    const QSignalBlocker blocker(m_date);
    m_date->setDate(QDate::currentDate());
}

void TFieldsPanel::setGroups(const QStringList& groups) {
    m_combo->setItems(groups);
}

// The chain runs edits 1 to 10, 12 and 13, then the date picker and group box, the caller's
// widgets, and last edits 14 and 11.
void TFieldsPanel::chainTabOrder(std::initializer_list<QWidget*> between) {
    QList<QWidget*> order;
    for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13})
        order << m_edits[size_t(n)];
    order << m_date << m_combo;
    for (QWidget* w : between)
        order << w;
    order << m_edits[14] << m_edits[11];
    // Each neighbouring pair is linked once, so a list of n widgets makes n-1 setTabOrder calls.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

} // namespace kalvendo
