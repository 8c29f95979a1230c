#pragma once

#include <QProgressDialog>
#include <QString>

#include <functional>

class QWidget;

namespace kalvendo {

// The progress dialog of a long command: window-modal, shown only when the
// work lasts longer than 400 ms, with the German "Abbrechen" of the desktop
// library on its button. A busy dialog (no total known) has no button.
class CommandProgress {
public:
    CommandProgress(QWidget* parent, const QString& title, const QString& label = {});

    // Shows done of total (any size; scaled to what the bar holds). Returns
    // false once the user cancelled.
    bool update(qint64 done, qint64 total);
    void setLabel(const QString& label) { m_dialog.setLabelText(label); }
    // An endless bar for work that cannot say how far it got.
    void setBusy();
    bool wasCanceled() const { return m_dialog.wasCanceled(); }
    QProgressDialog& dialog() { return m_dialog; }

private:
    QProgressDialog m_dialog;
};

// Tests see every update (and a busy dialog once) through this hook, so they
// can cancel at a known point without waiting for the dialog to show. An
// empty function removes it.
using ProgressWatcher = std::function<void(QProgressDialog&)>;
void setProgressWatcher(ProgressWatcher watcher);

} // namespace kalvendo
