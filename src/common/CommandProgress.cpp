/*
 * Wraps a QProgressDialog for long commands: the constructor sets it up once, update() fits 64-bit
 * counts into its int range and reports cancelling, and setBusy() turns it into an endless bar.
 */
#include "common/CommandProgress.h"

#include "common/TestHook.h"

#include <climits>

namespace kalvendo {

void setProgressWatcher(ProgressWatcher watcher) {
    testHook<ProgressWatcher>() = std::move(watcher);
}

CommandProgress::CommandProgress(QWidget* parent, const QString& title, const QString& label)
    : m_dialog(parent) {
    m_dialog.setWindowModality(Qt::WindowModal);
    m_dialog.setWindowTitle(title);
    m_dialog.setLabelText(label);
    m_dialog.setCancelButtonText(QStringLiteral("Abbrechen"));
    m_dialog.setMinimumDuration(400);
    m_dialog.setAutoReset(false);
}

bool CommandProgress::update(qint64 done, qint64 total) {
    // Above INT_MAX the count is divided down: total 5,000,000,000 gives scale 3 and a maximum of
    // 1,666,666,666; done is clamped to 0..total first.
    const qint64 scale = total > INT_MAX ? total / INT_MAX + 1 : 1;
    m_dialog.setMaximum(int(total / scale));
    m_dialog.setValue(int(qBound<qint64>(0, done, total) / scale));
    if (const auto& watch = testHook<ProgressWatcher>())
        watch(m_dialog);
    return !m_dialog.wasCanceled();
}

void CommandProgress::setBusy() {
    m_dialog.setCancelButton(nullptr);
    m_dialog.setRange(0, 0);
    if (const auto& watch = testHook<ProgressWatcher>())
        watch(m_dialog);
}

} // namespace kalvendo
