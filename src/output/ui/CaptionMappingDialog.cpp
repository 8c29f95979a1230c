/*
 * Builds and runs the dialog in which the user assigns each column of a comma-separated file to an
 * address field before import. The constructor fills a table whose first row holds one combo box
 * per column and whose further rows show sample data. mapping() reads the combo boxes back in
 * column order. askCaptionMapping either shows the dialog modally or hands it to a test hook,
 * which may change the choices and decides OK or Cancel.
 */
#include "output/ui/CaptionMappingDialog.h"

#include "addressbook/Fields.h"
#include "common/TestHook.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace kalvendo {

namespace {
// Rows of data shown below the captions: enough to recognise the columns.
constexpr int kShownRows = 5;
} // namespace

CaptionMappingDialog::CaptionMappingDialog(const CsvPreview& preview, const Texts& texts,
                                           QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("CaptionMappingDialog"));
    setWindowTitle(texts.title);
    const QList<QStringList>& rows = preview.rows;
    // Data rows leave out the caption row and are capped at kShownRows. With 12 preview rows this
    // gives min(5, 11) = 5; with only the caption row, or no rows, it gives 0.
    const qsizetype dataRows = qMin<qsizetype>(kShownRows, qMax<qsizetype>(0, rows.size() - 1));
    qsizetype columns = 0;
    // The column count is the widest of the caption row and the shown data rows, so a short
    // caption line still gets a choice for every data column.
    for (qsizetype r = 0; r <= dataRows && r < rows.size(); ++r)
        columns = qMax(columns, rows.at(r).size());

    auto* intro = new QLabel(texts.intro, this);
    intro->setWordWrap(true);
    // Row 0 holds the choices and rows 1..dataRows hold the data, hence dataRows + 1 rows.
    m_table = new QTableWidget(int(dataRows) + 1, int(columns), this);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->setHorizontalHeaderLabels(rows.isEmpty() ? QStringList() : rows.first());

    const std::vector<int>& preset = preview.layout.mapping.fields;
    for (int c = 0; c < int(columns); ++c) {
        auto* choice = new QComboBox(m_table);
        choice->setObjectName(QStringLiteral("field%1").arg(c));
        // Data -1 marks the ignore entry. Each field entry carries its position f, which mapping()
        // returns unchanged.
        choice->addItem(texts.ignore, -1);
        for (int f = 0; f < kShownFieldCount && f < texts.fieldNames.size(); ++f)
            choice->addItem(texts.fieldNames.at(f), f);
        // Columns beyond the preset start at -1. findData returns -1 for a field without an entry,
        // such as one at or beyond kShownFieldCount, and qMax turns that into index 0, the ignore
        // entry.
        const int field = size_t(c) < preset.size() ? preset[size_t(c)] : -1;
        choice->setCurrentIndex(qMax(0, choice->findData(field)));
        m_table->setCellWidget(0, c, choice);
        m_choices.push_back(choice);
        for (int r = 1; r <= int(dataRows); ++r) {
            const QStringList& row = rows.at(r);
            // Cells missing from short rows are shown empty.
            m_table->setItem(r, c, new QTableWidgetItem(c < row.size() ? row.at(c) : QString()));
        }
    }
    m_table->resizeColumnsToContents();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(m_table);
    layout->addWidget(buttons);
    resize(720, 320);
}

ColumnMapping CaptionMappingDialog::mapping() const {
    ColumnMapping m;
    m.captionLine = true;
    for (const QComboBox* choice : m_choices)
        m.fields.push_back(choice->currentData().toInt());
    return m;
}

void setCaptionMappingAnswerer(CaptionMappingAnswerer answerer) {
    testHook<CaptionMappingAnswerer>() = std::move(answerer);
}

std::optional<ColumnMapping> askCaptionMapping(const CsvPreview& preview,
                                               const CaptionMappingDialog::Texts& texts,
                                               QWidget* parent) {
    CaptionMappingDialog dialog(preview, texts, parent);
    const bool accepted = [&] {
        // A set answerer replaces exec(); its return value stands for the dialog's result.
        if (const auto& answer = testHook<CaptionMappingAnswerer>())
            return answer(dialog);
        return dialog.exec() == QDialog::Accepted;
    }();
    if (!accepted)
        return std::nullopt;
    return dialog.mapping();
}

} // namespace kalvendo
