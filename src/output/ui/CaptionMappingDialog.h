#pragma once

#include "output/import/CaptionMap.h"
#include "output/import/CsvImport.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QTableWidget;

namespace kalvendo {

// Shown before a comma-separated file whose first line names its columns is
// imported: the first rows under their captions and, per column, the field it
// goes to (preset to the field the caption names), or none.
class CaptionMappingDialog : public QDialog {
    Q_OBJECT
public:
    struct Texts {
        QString title;
        QString intro;
        QString ignore;         // the choice "not imported"
        QStringList fieldNames; // Name .. Gruppe, as the grid heads them
    };
    // The preview's first row is the caption line.
    CaptionMappingDialog(const CsvPreview& preview, const Texts& texts, QWidget* parent = nullptr);

    int columnCount() const { return static_cast<int>(m_choices.size()); }
    // The choice of one column: its items carry the field position (-1: none)
    // as their data.
    QComboBox* fieldChoice(int column) const { return m_choices.at(static_cast<size_t>(column)); }
    QTableWidget* table() const { return m_table; }
    // The mapping as chosen; the caption line is never imported.
    ColumnMapping mapping() const;

private:
    QTableWidget* m_table = nullptr;
    std::vector<QComboBox*> m_choices;
};

// Asks the user how the columns map; nullopt when cancelled.
std::optional<ColumnMapping> askCaptionMapping(const CsvPreview& preview,
                                               const CaptionMappingDialog::Texts& texts,
                                               QWidget* parent);

// Tests answer the dialog through this hook instead of showing it: it may
// change the choices and returns true for OK, false for Cancel. An empty
// function shows the dialog again.
using CaptionMappingAnswerer = std::function<bool(CaptionMappingDialog&)>;
void setCaptionMappingAnswerer(CaptionMappingAnswerer answerer);

} // namespace kalvendo
