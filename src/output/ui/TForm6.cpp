#include "output/ui/TForm6.h"

#include <QVBoxLayout>

#ifdef KALVENDO_WITH_WEBENGINE
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#endif

#include <unistd.h>

namespace kalvendo {

TForm6::TForm6(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form6"));
    resize(772, 494);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

// The view and its page go before the profile they use.
TForm6::~TForm6() {
    delete m_browser;
}

bool TForm6::canEmbed() {
#ifdef KALVENDO_WITH_WEBENGINE
    if (::geteuid() != 0)
        return true;
    return !qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX") ||
           qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(u"--no-sandbox");
#else
    return false;
#endif
}

void TForm6::showMap(const QUrl& address, const QString& caption) {
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    setWindowTitle(caption);
    navigate(address);
    if (QWidget* owner = parentWidget()) // centred over the main window
        move(owner->geometry().center() - rect().center());
    show();
    raise();
    activateWindow();
}

void TForm6::navigate(const QUrl& address) {
    m_address = address;
#ifdef KALVENDO_WITH_WEBENGINE
    if (!m_browser) {
        // A profile of its own, kept in memory and without a cache: map pages
        // are always fetched anew and leave nothing on disk.
        auto* profile = new QWebEngineProfile(this);
        profile->setHttpCacheType(QWebEngineProfile::NoCache);
        auto* view = new QWebEngineView(this);
        view->setObjectName(QStringLiteral("WebBrowser1"));
        view->setPage(new QWebEnginePage(profile, view));
        layout()->addWidget(view);
        m_browser = view;
    }
    auto* view = static_cast<QWebEngineView*>(m_browser);
    view->load(address);
#endif
}

} // namespace kalvendo
