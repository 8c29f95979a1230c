/*
 * Shows the address table in an editable grid. AddressGridModel adapts the table's cursor to a Qt
 * table model: column 0 carries a marker for the current record, and column c shows field c - 1.
 * While a record is being inserted, an extra view row stands for it, so row numbers pass through
 * viewRow() and tableRow(). The table's structural signals become begin/end model calls, and
 * m_changing counts those in progress. TDBAdvGrid follows the table's current record, moves the
 * table when the user picks another row, orders rows by a header click and lays a fixed copy of
 * column 0 over its left edge. TGridPanel puts the grid above four navigation buttons.
 */
#include "addressbook/ui/AddressGrid.h"

#include "addressbook/AddressTable.h"
#include "addressbook/Fields.h"
#include "addressbook/ui/DBControls.h"
#include "common/CommandGuard.h"
#include "common/IniFile.h"
#include "lang/Multilanguage.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>

namespace kalvendo {

namespace {
// Pixel sizes of the indicator column, the other columns and every row.
constexpr int kIndicatorWidth = 20;
constexpr int kColumnWidth = 64;
constexpr int kRowHeight = 22;

// Column widths are kept in this ini section under keys "Col" plus the column number, e.g. Col3.
const QString kSection = QStringLiteral("all");

QString colKey(int column) {
    return QStringLiteral("Col") + QString::number(column);
}

QFont gridFont() {
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    return f;
}
} // namespace

// ---------------------------------------------------------------------------

AddressGridModel::AddressGridModel(AddressTable* table, QObject* parent)
    : QAbstractTableModel(parent), m_table(table), m_headerFont(gridFont()), m_errorSender(this) {
    // The indicator row moves with the rows it marks, so that a row's data never
    // changes behind a structural signal.
    // The rows of the table only change while no new record is being inserted
    // (the table saves it first), so the row of a new record has left before
    // they arrive; the mapping below also covers a reset while inserting.
    connect(table, &AddressTable::orderAboutToBeReset, this, [this]() {
        // m_changing stays raised from here until orderReset lowers it again.
        ++m_changing;
        beginResetModel();
    });
    connect(table, &AddressTable::orderReset, this, [this]() {
        --m_changing;
        // The reset clears the indicator. If the table is still inserting, the new record's row
        // goes after all table rows, e.g. at 5 when rowCount() is 5.
        m_indicator = -1;
        m_insertRow =
            m_table && m_table->state() == AddressTable::State::Insert ? m_table->rowCount() : -1;
        endResetModel();
        // Comes after endResetModel(), so the indicator's dataChanged refers to rows of the new
        // model.
        setIndicator(currentRow());
    });
    connect(table, &AddressTable::rowAboutToBeInserted, this, [this](int row) {
        ++m_changing;
        // The insert row leaves before the table's change begins, because Qt's begin/end calls
        // must not nest.
        dropInsertRow();
        beginInsertRows({}, row, row);
    });
    connect(table, &AddressTable::rowInserted, this, [this](int row) {
        --m_changing;
        // A row inserted at or above the indicator pushes it down by one: with the indicator at 4,
        // an insert at 2 moves it to 5.
        if (m_indicator >= row)
            ++m_indicator;
        endInsertRows();
    });
    connect(table, &AddressTable::rowAboutToBeRemoved, this, [this](int row) {
        ++m_changing;
        dropInsertRow();
        beginRemoveRows({}, row, row);
    });
    connect(table, &AddressTable::rowRemoved, this, [this](int row) {
        --m_changing;
        // The removed row takes the indicator with it; an indicator below it moves up by one.
        if (m_indicator == row)
            m_indicator = -1;
        else if (m_indicator > row)
            --m_indicator;
        endRemoveRows();
    });
    connect(table, &AddressTable::rowAboutToBeMoved, this, [this](int from, int to) {
        ++m_changing;
        dropInsertRow();
        // Qt takes the row before which the moved row lands, so a move down adds one: moving row 2
        // to row 5 passes 6.
        beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    });
    connect(table, &AddressTable::rowMoved, this, [this](int from, int to) {
        --m_changing;
        // Keeps the indicator on the same record. The moved record goes to `to`; in a move from 2
        // to 5, rows 3..5 shift up, and in a move from 5 to 2, rows 2..4 shift down.
        if (m_indicator == from)
            m_indicator = to;
        else if (from < m_indicator && m_indicator <= to)
            --m_indicator;
        else if (to <= m_indicator && m_indicator < from)
            ++m_indicator;
        endMoveRows();
    });
    connect(table, &AddressTable::rowChanged, this, [this](int row) {
        // The table's row number is turned into a view row, which is one higher at and past the
        // insert row.
        row = viewRow(row);
        if (row >= 0 && row < rowCount())
            Q_EMIT dataChanged(index(row, 0), index(row, kColumns - 1));
    });
    // What is typed into the new record shows in its row at once.
    connect(table, &AddressTable::recordDataChanged, this, [this]() {
        // Only the insert row shows the edit buffer directly, so only it needs repainting when a
        // value is typed.
        if (m_insertRow >= 0)
            Q_EMIT dataChanged(index(m_insertRow, 0), index(m_insertRow, kColumns - 1));
    });
    connect(table, &AddressTable::currentChanged, this, [this]() { setIndicator(currentRow()); });
    connect(table, &AddressTable::stateChanged, this, [this](AddressTable::State state) {
        // Entering Insert adds the extra row and every other state removes it; the indicator is
        // then placed on the model's current row.
        if (state == AddressTable::State::Insert)
            addInsertRow();
        else
            dropInsertRow();
        setIndicator(currentRow());
    });
}

void AddressGridModel::addInsertRow() {
    if (m_insertRow >= 0 || !m_table)
        return;
    // Where the current record stood, as a data-bound grid inserts; at the end
    // of an empty table or when no record was current.
    const int row = m_indicator >= 0 ? m_indicator : m_table->rowCount();
    // The rollback lowers m_changing again when the function returns, so it is raised only for
    // this one insertion.
    const QScopedValueRollback changing(m_changing, m_changing + 1);
    beginInsertRows({}, row, row);
    m_insertRow = row;
    // The indicator follows its record down; stateChanged then calls setIndicator(currentRow()),
    // which moves it onto the insert row.
    if (m_indicator >= row)
        ++m_indicator;
    endInsertRows();
}

// Removes the extra row, if there is one, and keeps the indicator on its record, clearing it when
// it was on the removed row.
void AddressGridModel::dropInsertRow() {
    if (m_insertRow < 0)
        return;
    const int row = m_insertRow;
    const QScopedValueRollback changing(m_changing, m_changing + 1);
    beginRemoveRows({}, row, row);
    m_insertRow = -1;
    if (m_indicator == row)
        m_indicator = -1;
    else if (m_indicator > row)
        --m_indicator;
    endRemoveRows();
}

int AddressGridModel::viewRow(int tableRow) const {
    if (tableRow < 0)
        return -1;
    // With insert row 3, table row 3 is view row 4; below the insert row both numberings agree.
    return m_insertRow >= 0 && tableRow >= m_insertRow ? tableRow + 1 : tableRow;
}

int AddressGridModel::tableRow(int viewRow) const {
    if (m_insertRow < 0 || viewRow < m_insertRow)
        return viewRow;
    // The insert row has no table row (-1); rows after it are one lower in the table.
    return viewRow == m_insertRow ? -1 : viewRow - 1;
}

int AddressGridModel::currentRow() const {
    // While inserting, the table reports -1 as its current row, so the insert row stands in for
    // it.
    if (m_insertRow >= 0)
        return m_insertRow;
    return m_table ? viewRow(m_table->currentRow()) : -1;
}

int AddressGridModel::fieldOfColumn(int column) {
    // Column 0 has no field; any column out of range also gives -1.
    return column >= 1 && column < kColumns ? column - 1 : -1;
}

// Only these columns have an index to order by. Any other column gives an empty name, which
// DBAdvGrid1ClickCell ignores.
QString AddressGridModel::indexOfColumn(int column) {
    switch (column) {
    case 1:
        return QStringLiteral("NAME");
    case 2:
        return QStringLiteral("VORNAME");
    case 3:
        return QStringLiteral("STRASSE");
    case 5:
        return QStringLiteral("PLZ");
    case 6:
        return QStringLiteral("WOHNORT");
    case 11:
        return QStringLiteral("DEFINIERBAR");
    case 15:
        return QStringLiteral("GRUPPE");
    default:
        return {};
    }
}

int AddressGridModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !m_table)
        return 0;
    return m_table->rowCount() + (m_insertRow >= 0 ? 1 : 0);
}

int AddressGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

void AddressGridModel::setIndicator(int row) {
    const int old = m_indicator;
    // A row out of range clears the indicator. Both the old and the new row get a DisplayRole
    // dataChanged on column 0, so the marker moves visibly.
    m_indicator = row >= 0 && row < rowCount() ? row : -1;
    for (int r : {old, m_indicator})
        if (r >= 0 && r < rowCount())
            Q_EMIT dataChanged(index(r, 0), index(r, 0), {Qt::DisplayRole});
}

QVariant AddressGridModel::data(const QModelIndex& index, int role) const {
    if (!m_table || !index.isValid() || !checkIndex(index))
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    if (index.column() == 0) {
        // Only the indicator row shows a marker, and only for display: "*" while inserting, "I"
        // while editing, another sign otherwise.
        if (role != Qt::DisplayRole || index.row() != m_indicator)
            return {};
        switch (m_table->state()) {
        case AddressTable::State::Insert:
            return QStringLiteral("*");
        case AddressTable::State::Edit:
            return QStringLiteral("I");
        default:
            return QStringLiteral("\u25B6");
        }
    }
    // The insert row reads the table's edit buffer; every other row reads its cell through
    // tableRow().
    if (index.row() == m_insertRow)
        return m_table->fieldValue(fieldOfColumn(index.column()));
    return m_table->value(tableRow(index.row()), fieldOfColumn(index.column()));
}

bool AddressGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!m_table || role != Qt::EditRole || !index.isValid() || !checkIndex(index))
        return false;
    const int field = fieldOfColumn(index.column());
    if (field < 0)
        return false;
    const QString text = value.toString();
    // An unchanged value reports success without touching the table, so closing an editor without
    // typing never starts editing.
    if (text == index.data(Qt::EditRole).toString())
        return true;
    bool done = false;
    // done is set only when every step inside ran through, so a failing step makes setData()
    // return false.
    guardCommand(m_errorSender, [&]() {
        // The edited row becomes the current record, as a click on it does.
        if (index.row() != currentRow())
            m_table->moveToRow(tableRow(index.row()));
        startEditing(*m_table);
        m_table->setFieldValue(field, text);
        done = true;
    });
    return done;
}

Qt::ItemFlags AddressGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || !checkIndex(index))
        return Qt::NoItemFlags;
    // The indicator column can be neither selected nor edited.
    if (index.column() == 0)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

QVariant AddressGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumns)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return m_headers[size_t(section)];
    case Qt::FontRole: {
        QFont f = m_headerFont;
        // The marked column is the one whose index orders the rows; its header is drawn
        // underlined.
        f.setUnderline(section == m_marked);
        return f;
    }
    default:
        return {};
    }
}

bool AddressGridModel::setHeaderData(int section, Qt::Orientation orientation,
                                     const QVariant& value, int role) {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumns ||
        (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    m_headers[size_t(section)] = value.toString();
    Q_EMIT headerDataChanged(Qt::Horizontal, section, section);
    return true;
}

void AddressGridModel::setMarkedColumn(int column) {
    if (column == m_marked)
        return;
    const int old = m_marked;
    m_marked = column;
    // Both the old and the new header repaint; a value outside 0..kColumns-1 means no mark.
    if (old >= 0 && old < kColumns)
        Q_EMIT headerDataChanged(Qt::Horizontal, old, old);
    if (column >= 0 && column < kColumns)
        Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

void AddressGridModel::setHeaderFont(const QFont& font) {
    m_headerFont = font;
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
}

// ---------------------------------------------------------------------------

bool AddressGridDelegate::looksLikeLink(const QString& text) {
    static const QRegularExpression web(QStringLiteral("^(https?://|ftp://|www\\.)\\S+$"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression mail(QStringLiteral("^(mailto:)?[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QString t = text.trimmed();
    return !t.isEmpty() && (web.match(t).hasMatch() || mail.match(t).hasMatch());
}

void AddressGridDelegate::initStyleOption(QStyleOptionViewItem* option,
                                          const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // The focused cell is drawn bold; cellHint() measures the current cell in bold to match.
    if (option->state & QStyle::State_HasFocus)
        option->font.setBold(true);
    // Column 0 holds only markers, so it is never styled as a link.
    if (index.column() > 0 && looksLikeLink(option->text)) {
        option->font.setUnderline(true);
        option->palette.setColor(QPalette::Text, QColor(0, 0, 255));
    }
}

QWidget* AddressGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    const int field = AddressGridModel::fieldOfColumn(index.column());
    // Limits typing to the field's width, so an edit never holds more than the table stores.
    if (auto* line = qobject_cast<QLineEdit*>(editor); line && field >= 0)
        line->setMaxLength(fieldWidth(field));
    // The open editor is remembered so that commitOpenEditor() can push its text into the model
    // later.
    m_editor = editor;
    return editor;
}

void AddressGridDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
    if (m_editor == editor)
        m_editor.clear();
    QStyledItemDelegate::destroyEditor(editor, index);
}

void AddressGridDelegate::commitOpenEditor() {
    // Commits and closes the open editor; does nothing when none is open.
    if (QWidget* editor = m_editor) {
        Q_EMIT commitData(editor);
        Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

// ---------------------------------------------------------------------------

TDBAdvGrid::TDBAdvGrid(AddressTable* table, QWidget* parent)
    : QTableView(parent), m_table(table), m_model(new AddressGridModel(table, this)),
      m_delegate(new AddressGridDelegate(this)) {
    setObjectName(QStringLiteral("DBAdvGrid1"));
    // Failures of edits made through the model are reported with the grid as sender.
    m_model->setErrorSender(this);
    setModel(m_model);
    setItemDelegate(m_delegate);
    setFont(gridFont());
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);

    QHeaderView* rows = verticalHeader();
    rows->hide();
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(kRowHeight);
    rows->setSectionResizeMode(QHeaderView::Fixed);

    QHeaderView* head = horizontalHeader();
    head->setMinimumSectionSize(1);
    head->setDefaultSectionSize(kColumnWidth);
    head->setFixedHeight(kRowHeight);
    head->setSectionResizeMode(QHeaderView::Interactive);
    head->setSectionsClickable(true);
    head->setHighlightSections(false);
    head->setSortIndicatorShown(false);
    setColumnWidth(0, kIndicatorWidth);
    // A header click orders the rows; it must not select a column, which would
    // move the current record to the first visible row.
    disconnect(head, &QHeaderView::sectionPressed, this, nullptr);
    disconnect(head, &QHeaderView::sectionEntered, this, nullptr);
    connect(head, &QHeaderView::sectionClicked, this, [this](int column) {
        // Row 0 together with the column stands for a click on the header.
        guardCommand(this, [this, column]() { DBAdvGrid1ClickCell(0, column); });
    });

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { Q_EMIT RightClickCell(viewport()->mapToGlobal(pos)); });
    head->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(head, &QWidget::customContextMenuRequested, this,
            [this, head](const QPoint& pos) { Q_EMIT RightClickCell(head->mapToGlobal(pos)); });

    // At start-up, the header of the column whose index is active is underlined.
    const QString active = table->indexName();
    for (int c = 1; c < AddressGridModel::kColumns; ++c)
        if (AddressGridModel::indexOfColumn(c) == active)
            m_model->setMarkedColumn(c);

    buildFrozenColumn();

    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { onCurrentRowChanged(current); });
    // After the model's own handlers (connected first), so its rows are current.
    connect(table, &AddressTable::currentChanged, this,
            [this]() { followCurrent(m_model->currentRow()); });
    // Puts the view on the table's current record from the start.
    followCurrent(m_model->currentRow());
}

// Column 0 is drawn a second time by a view of its own laid over the grid's
// left edge, sharing model and selection, so it stays put while the columns
// scroll (as the header row does); the grid's own column 0 scrolls under it.
void TDBAdvGrid::buildFrozenColumn() {
    // Per-pixel scrolling lets scrollTo() correct by exactly the pixels hidden under the overlay.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_frozen = new QTableView(this);
    m_frozen->setObjectName(QStringLiteral("IndicatorColumn"));
    m_frozen->setModel(m_model);
    // With a shared selection model, both views have one current cell and one selection.
    m_frozen->setSelectionModel(selectionModel());
    m_frozen->setFont(font());
    m_frozen->setFocusPolicy(Qt::NoFocus);
    m_frozen->setFrameShape(QFrame::NoFrame);
    m_frozen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_frozen->setSelectionMode(selectionMode());
    m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QHeaderView* rows = m_frozen->verticalHeader();
    rows->hide();
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(kRowHeight);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView* head = m_frozen->horizontalHeader();
    head->setMinimumSectionSize(1);
    head->setFixedHeight(kRowHeight);
    head->setHighlightSections(false);
    // The grid's viewport goes beneath the overlay, so the overlay is drawn on top.
    viewport()->stackUnder(m_frozen);

    const auto showOnlyColumn0 = [this]() {
        for (int c = 1; c < AddressGridModel::kColumns; ++c)
            m_frozen->setColumnHidden(c, true);
        // The overlay's only visible column is as wide as the grid's column 0.
        m_frozen->setColumnWidth(0, columnWidth(0));
    };
    showOnlyColumn0();
    // Hiding the columns is done again after each model reset.
    connect(m_model, &QAbstractItemModel::modelReset, this, showOnlyColumn0);

    // Both views scroll their rows together; the width of column 0 is one.
    connect(m_frozen->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
            &QAbstractSlider::setValue);
    // The link runs both ways without looping, because setValue() with an unchanged value emits no
    // valueChanged.
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, m_frozen->verticalScrollBar(),
            &QAbstractSlider::setValue);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int size) {
                if (column != 0)
                    return;
                m_frozen->setColumnWidth(0, size);
                placeFrozenColumn();
            });
    connect(head, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        // Checking for an equal size stops the two resize handlers from calling each other without
        // end.
        if (column == 0 && columnWidth(0) != size)
            setColumnWidth(0, size);
    });

    m_frozen->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_frozen, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        Q_EMIT RightClickCell(m_frozen->viewport()->mapToGlobal(pos));
    });
    head->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(head, &QWidget::customContextMenuRequested, this,
            [this, head](const QPoint& pos) { Q_EMIT RightClickCell(head->mapToGlobal(pos)); });
    placeFrozenColumn();
}

void TDBAdvGrid::placeFrozenColumn() {
    // Covers column 0 inside the frame, from the header down to the bottom of the viewport.
    m_frozen->setGeometry(frameWidth(), frameWidth(), columnWidth(0),
                          viewport()->height() + horizontalHeader()->height());
}

void TDBAdvGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    placeFrozenColumn();
}

void TDBAdvGrid::updateGeometries() {
    QTableView::updateGeometries();
    // m_frozen is unset until buildFrozenColumn() has run, while setModel() and the header setup
    // earlier in the constructor can already update geometries.
    if (m_frozen)
        placeFrozenColumn();
}

void TDBAdvGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
    QTableView::scrollTo(index, hint);
    // A cell scrolled into view must not stay hidden under the indicator column.
    if (index.isValid() && index.column() > 0) {
        // If column 0 is 20 wide and the cell starts at x 8, 12 pixels lie under the overlay, so
        // the view scrolls 12 further left.
        const int hidden = columnWidth(0) - visualRect(index).left();
        if (hidden > 0)
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() - hidden);
    }
}

void TDBAdvGrid::followCurrent(int row) {
    // While m_following is set, the currentRowChanged this call causes is not sent back to the
    // table.
    const QScopedValueRollback following(m_following, true);
    if (row < 0 || row >= m_model->rowCount()) {
        selectionModel()->clearCurrentIndex();
        return;
    }
    // Keeps the column the user is in, but never column 0.
    const int column = qMax(1, currentIndex().column());
    const QModelIndex target = m_model->index(row, column);
    // Following the table brings the row into view; the columns stay where
    // the user scrolled them (at start-up: at the left).
    const int scrolled = horizontalScrollBar()->value();
    if (currentIndex() != target)
        selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
    scrollTo(target);
    // scrollTo() may also scroll sideways; restoring the old value keeps only the vertical move.
    horizontalScrollBar()->setValue(scrolled);
}

void TDBAdvGrid::onCurrentRowChanged(const QModelIndex& current) {
    // Rows coming and going move the view's current cell; the table's own
    // current-record signal follows and places it.
    if (m_following || m_model->isChanging() || !current.isValid() || !m_table)
        return;
    // The view is already on the table's current record, so nothing needs to move.
    if (current.row() == m_model->currentRow())
        return;
    // While inserting, the insert row is the model's current row and was returned above, so row is
    // never -1 here.
    const int row = m_model->tableRow(current.row());
    guardCommand(this, [this, row]() { m_table->moveToRow(row); });
    // Whatever happened (a failed save keeps the record), show the table's record.
    if (currentIndex().row() != m_model->currentRow())
        followCurrent(m_model->currentRow());
}

void TDBAdvGrid::ReadHeaders(const TMultilanguage& engine) {
    for (int n = 1; n < AddressGridModel::kColumns; ++n) {
        // Column 11 gets its header from setUserFieldHeader() instead.
        if (n == 11)
            continue;
        m_model->setHeaderData(n, Qt::Horizontal,
                               engine.GetString(QStringLiteral("DBAdvGrid1.Columns[") +
                                                QString::number(n) + QStringLiteral("].Header")));
    }
}

void TDBAdvGrid::setUserFieldHeader(const QString& definably) {
    QString header = definably;
    // Colons are dropped, so "Notiz:" becomes "Notiz".
    header.remove(u':');
    m_model->setHeaderData(11, Qt::Horizontal, header);
}

void TDBAdvGrid::loadColumnWidths(const QString& iniPath) {
    const IniFile ini(iniPath);
    for (int c = 0; c < AddressGridModel::kColumns; ++c) {
        const int current = columnWidth(c);
        // The current width is the default when the ini file has no entry.
        const int width = ini.readInteger(kSection, colKey(c), current);
        // A width below one pixel would hide the column for good.
        if (width >= 1 && width != current)
            setColumnWidth(c, width);
    }
}

void TDBAdvGrid::saveColumnWidths(const QString& iniPath) const {
    IniFile ini(iniPath);
    for (int c = 0; c < AddressGridModel::kColumns; ++c)
        ini.writeInteger(kSection, colKey(c), columnWidth(c));
}

void TDBAdvGrid::DBAdvGrid1ClickCell(int row, int column) {
    // Only the header row, passed as row 0 from sectionClicked, orders the rows.
    if (row != 0 || !m_table)
        return;
    const QString index = AddressGridModel::indexOfColumn(column);
    if (index.isEmpty())
        return;
    // The open editor's text is saved to its record before the rows are reordered.
    commitEdit();
    const int previous = m_model->markedColumn();
    // The mark is set first and put back if setIndexName() throws; the exception then goes on to
    // the caller's guardCommand.
    m_model->setMarkedColumn(column);
    try {
        m_table->setIndexName(index);
    } catch (...) {
        // The marking shows the order the rows really have.
        m_model->setMarkedColumn(previous);
        throw;
    }
}

QString TDBAdvGrid::cellHint(const QModelIndex& index) const {
    if (!index.isValid() || index.column() == 0)
        return {};
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty())
        return {};
    QFont f = font();
    // The current cell is measured in bold, as the delegate draws it when focused.
    if (index == currentIndex())
        f.setBold(true);
    // One pixel more than the style's focus-frame margin, on each side.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const int needed = QFontMetrics(f).horizontalAdvance(text) + 2 * margin;
    // Only clipped text gets a tooltip, e.g. text needing 80 px in a 64 px column.
    return needed > columnWidth(index.column()) ? text : QString();
}

bool TDBAdvGrid::viewportEvent(QEvent* event) {
    // Every tooltip event is taken here: an old tip is hidden when the cell needs none, and the
    // event never reaches the base class.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        const QString hint = cellHint(index);
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hint, viewport(), visualRect(index));
        return true;
    }
    return QTableView::viewportEvent(event);
}

void TDBAdvGrid::commitEdit() {
    m_delegate->commitOpenEditor();
}

// ---------------------------------------------------------------------------

TGridPanel::TGridPanel(AddressTable* table, QWidget* parent)
    : QWidget(parent), m_grid(new TDBAdvGrid(table, this)) {
    setObjectName(QStringLiteral("GridPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_grid, 1);
    auto* row = new QHBoxLayout;
    // Number and caption of each button; the number gives the objectName "Button<n>" and the slot
    // in m_buttons, so slot 0 is not filled here.
    const std::array<std::pair<int, const char*>, 4> buttons = {
        {{1, "Erster Datensatz"}, {3, "zurück"}, {2, "vor"}, {4, "Letzter Datensatz"}}};
    for (const auto& [n, caption] : buttons) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QStringLiteral("Button") + QString::number(n));
        m_buttons[size_t(n)] = b;
        row->addWidget(b);
    }
    row->addStretch(1);
    layout->addLayout(row);
}

QPushButton* TGridPanel::button(int n) const {
    // Any number outside 1..4 gives a null pointer.
    return n >= 1 && n <= 4 ? m_buttons[size_t(n)] : nullptr;
}

} // namespace kalvendo
