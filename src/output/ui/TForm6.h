#pragma once

#include <QDialog>
#include <QUrl>

namespace kalvendo {

// The map window: the map page of the shown address in an embedded web view.
// Created once and only shown and hidden afterwards; closing hides it.
class TForm6 : public QDialog {
    Q_OBJECT
public:
    explicit TForm6(QWidget* parent = nullptr);
    ~TForm6() override;

    // Whether this build has an embedded browser that can run in this process:
    // as root Chromium's sandbox refuses to start (and ends the process), so
    // there it takes QTWEBENGINE_DISABLE_SANDBOX or --no-sandbox in
    // QTWEBENGINE_CHROMIUM_FLAGS, else the map goes to the system browser.
    static bool canEmbed();

    // Shows the window with `caption`, sent to `address`. A window that is
    // already visible only comes to the front: its page is not reloaded.
    void showMap(const QUrl& address, const QString& caption);

    // Where the browser was last sent.
    QUrl address() const { return m_address; }
    // The embedded browser (WebBrowser1); null until the first showing.
    QWidget* browser() const { return m_browser; }

private:
    void navigate(const QUrl& address);

    QUrl m_address;
    QWidget* m_browser = nullptr;
};

} // namespace kalvendo
