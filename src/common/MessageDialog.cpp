/*
 * Shows modal message dialogs with German titles and button captions, or hands the text, kind and
 * buttons to a test answerer when one is set. The answerer is checked first on every call, so a
 * test gets its result without any window or event loop. With real dialogs the buttons chosen
 * decide both the default button and what closing the box returns.
 */
#include "common/MessageDialog.h"

#include "common/TestHook.h"

#include <QMessageBox>
#include <QPushButton>

namespace kalvendo {

// Replaces any answerer set before; messageDlg reads it again on each call.
void setDialogAnswerer(DialogAnswerer a) {
    testHook<DialogAnswerer>() = std::move(a);
}

QString dialogTitle(DialogKind kind) {
    switch (kind) {
    case DialogKind::Warning:
        return QStringLiteral("Warnung");
    case DialogKind::Error:
        return QStringLiteral("Fehler");
    case DialogKind::Information:
        return QStringLiteral("Informationen");
    case DialogKind::Confirmation:
        return QStringLiteral("Bestätigen");
    }
    // Reached only for a value outside the four enumerators, which gets an empty title.
    return {};
}

DialogResult messageDlg(const QString& text, DialogKind kind, DialogButtons buttons,
                        QWidget* parent) {
    // An answerer returns before the QMessageBox is built, so exec() is never reached and a test
    // cannot block.
    if (const auto& answer = testHook<DialogAnswerer>())
        return answer(ShownDialog{text, kind, buttons});

    QMessageBox box(parent);
    box.setWindowTitle(dialogTitle(kind));
    box.setText(text);
    switch (kind) {
    case DialogKind::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case DialogKind::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case DialogKind::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case DialogKind::Confirmation:
        box.setIcon(QMessageBox::Question);
        break;
    }
    // YesNo and YesNoCancel share the Yes and No buttons; Yes is the default, so Enter answers
    // Yes.
    if (buttons == DialogButtons::YesNo || buttons == DialogButtons::YesNoCancel) {
        QPushButton* yes = box.addButton(QStringLiteral("&Ja"), QMessageBox::YesRole);
        QPushButton* no = box.addButton(QStringLiteral("&Nein"), QMessageBox::NoRole);
        QPushButton* cancel =
            buttons == DialogButtons::YesNoCancel
                ? box.addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole)
                : nullptr;
        box.setDefaultButton(yes);
        // Closing a three-way question is Cancel: nothing is decided.
        box.setEscapeButton(cancel ? cancel : no);
        box.exec();
        if (box.clickedButton() == yes)
            return DialogResult::Yes;
        // Trace for YesNoCancel closed by Escape: the clicked button is cancel, which is neither
        // yes nor no, and cancel is not null, so the result is Cancel. The last No covers a
        // two-button box whose clicked button is neither.
        return box.clickedButton() == no ? DialogResult::No
               : cancel                  ? DialogResult::Cancel
                                         : DialogResult::No;
    }
    // Ok and OkCancel both get OK as their default button.
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    if (buttons == DialogButtons::OkCancel) {
        // Closing the box is Cancel, never OK.
        QPushButton* cancel = box.addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
        box.setEscapeButton(cancel);
        box.exec();
        return box.clickedButton() == ok ? DialogResult::Ok : DialogResult::Cancel;
    }
    // With OK alone, closing the box also counts as OK, so the result is always Ok.
    box.setEscapeButton(ok);
    box.exec();
    return DialogResult::Ok;
}

} // namespace kalvendo
