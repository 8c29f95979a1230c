// The map window with its embedded browser, in the whole program: the map
// service is a small HTTP server on 127.0.0.1 that counts what it is asked.
#include "addressbook/ui/DBControls.h"
#include "addressbook/ui/FieldsPanel.h"
#include "app/TForm1.h"
#include "app/Windows.h"
#include "testsupport/DialogRecorder.h"
#include "testsupport/ProgramFixture.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QToolButton>
#include <QWebEngineView>

using namespace kalvendo;
using namespace kalvendo::test;

namespace {

// Answers every GET with a small page titled "Karte" and keeps the paths asked for.
class MapServer : public QObject {
public:
    // Listens on any free localhost port; a failing QVERIFY only returns from the constructor. The
    // bytes of each socket are gathered until the blank line that ends the headers, and only then
    // is the request line read.
    MapServer() {
        QVERIFY(m_server.listen(QHostAddress::LocalHost));
        connect(&m_server, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s]() {
                    m_pending[s] += s->readAll();
                    const QByteArray request = m_pending[s];
                    // A request can arrive over several readyRead calls, so nothing is parsed
                    // before the headers are complete.
                    if (!request.contains("\r\n\r\n"))
                        return;
                    m_pending.remove(s);
                    // The request line runs up to the first CR and splits into method, path and
                    // version.
                    const QList<QByteArray> line = request.left(request.indexOf('\r')).split(' ');
                    // A request that is not a GET, or is malformed, gets no answer at all.
                    if (line.size() < 2 || line.first() != "GET")
                        return;
                    // The browser's icon request gets an empty 404 and is not recorded, so
                    // requests holds only page loads.
                    if (line.at(1) == "/favicon.ico") {
                        s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n"
                                 "Connection: close\r\n\r\n");
                    } else {
                        requests << line.at(1);
                        const QByteArray body =
                            "<!DOCTYPE html><html><head><title>Karte</title></head>"
                            "<body>Karte</body></html>";
                        // no-store keeps the browser from answering from its cache, so each page
                        // load reaches the server and is counted.
                        s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                 "Cache-Control: no-store\r\nConnection: close\r\n"
                                 "Content-Length: " +
                                 QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    }
                    // The server closes after each reply, and a disconnected socket deletes
                    // itself.
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    // Base address without a trailing slash; the tests append the path and query.
    QByteArray url() const {
        return "http://127.0.0.1:" + QByteArray::number(m_server.serverPort());
    }

    QList<QByteArray> requests; // request paths with their queries

private:
    QTcpServer m_server;
    // Partial request bytes per socket; the entry is removed once the headers are complete.
    QHash<QTcpSocket*, QByteArray> m_pending;
};

// Changes only the text shown in the field's edit; nothing is written to the table.
void setShown(const ProgramFixture& p, int field, const char* text) {
    p.main->fieldsPanel()->editFor(field)->setText(QString::fromUtf8(text));
}

} // namespace

class TestMapWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        // Skipping here skips every test of this class.
        if (!TForm6::canEmbed())
            QSKIP("the embedded browser cannot run here (as root it needs "
                  "QTWEBENGINE_DISABLE_SANDBOX=1)");
    }

    // Shown with the map hint as caption on the address of the shown record;
    // a second click while it is visible keeps the page; shown again after
    // closing, it goes to the address shown then.
    void showsTheMapAndKeepsItWhileVisible() {
        MapServer server;
        AppFolder folder;
        folder.write(QStringLiteral("ab.ini"),
                     "[preferences]\r\nlanguage=German\r\n[map]\r\nurl=" + server.url() + "\r\n");
        folder.addRecord({{fName, "Muster"},
                          {fStrasse, "Alte Gasse"},
                          {fNr, "7"},
                          {fPLZ, "12345"},
                          {fWohnort, "Bad Orb"}});
        ProgramFixture p(folder);
        DialogRecorder dialogs;
        LaunchRecorder launches;
        // The map window exists before it is first shown, and the same object is checked through
        // all of the steps.
        TForm6* map = p.windows->form6.get();
        QToolButton* button = p.main->toolButton(QStringLiteral("SpeedButton4"));
        // The street and number share one parameter, as do the postcode and town, with spaces
        // encoded as '+' and the language added at the end.
        const QByteArray first = "/maps/qvd.php?street=Alte+Gasse+7&city=12345+Bad+Orb&lng=German";

        button->click();
        QVERIFY(map->isVisible());
        QCOMPARE(map->windowTitle(), QStringLiteral("Adresse auf der Karte zeigen"));
        QCOMPARE(map->address().toEncoded(), server.url() + first);
        auto* view = qobject_cast<QWebEngineView*>(map->browser());
        QVERIFY(view);
        QCOMPARE(view->objectName(), QStringLiteral("WebBrowser1"));
        // The page loads asynchronously, so both the server's record and the view's title are
        // waited for, up to 30 seconds each.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests, QList<QByteArray>{first}, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(view->title(), QStringLiteral("Karte"), 30000);
        QCOMPARE(view->url().toEncoded(), server.url() + first);

        setShown(p, fStrasse, "Neue Gasse");
        // The changed street is ignored while the window is still visible.
        button->click(); // visible: to the front only
        QCOMPARE(map->address().toEncoded(), server.url() + first);
        QCOMPARE(view->url().toEncoded(), server.url() + first);

        // Closing only hides the window; the next click reuses it with the address shown at that
        // time.
        map->close(); // hides
        QVERIFY(!map->isVisible());
        QVERIFY(p.windows->form6); // still the same window
        setShown(p, fWohnort, "Gelnhausen");
        button->click();
        // Both edits made since the first load show up: the new street and the new town.
        const QByteArray second =
            "/maps/qvd.php?street=Neue+Gasse+7&city=12345+Gelnhausen&lng=German";
        QCOMPARE(map->address().toEncoded(), server.url() + second);
        QTRY_COMPARE_WITH_TIMEOUT(server.requests, (QList<QByteArray>{first, second}), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(view->url().toEncoded(), server.url() + second, 30000);
        // With the embedded window in use, nothing was handed to the system browser.
        QVERIFY(launches.urls.isEmpty());
        QVERIFY(dialogs.shown.isEmpty());
    }

    // map/window=0 keeps the system browser; a refused service warns.
    void systemBrowserByPreference() {
        AppFolder folder;
        folder.write(QStringLiteral("ab.ini"), "[preferences]\r\nlanguage=German\r\n[map]\r\n"
                                               "window=0\r\nurl=http://127.0.0.1:9\r\n");
        folder.addRecord({{fName, "Muster"}, {fStrasse, "Alte Gasse"}});
        ProgramFixture p(folder);
        DialogRecorder dialogs;
        LaunchRecorder launches;
        // With window=0, the address goes to the system browser as one launch, and the map window
        // stays hidden.
        p.main->toolButton(QStringLiteral("SpeedButton4"))->click();
        QVERIFY(!p.windows->form6->isVisible());
        QCOMPARE(launches.urls.size(), 1);
        QVERIFY(launches.urls.first().toEncoded().startsWith("http://127.0.0.1:9/maps/qvd.php?"));

        // ab.ini is rewritten between the clicks, and the second click acts on the new map url.
        folder.write(QStringLiteral("ab.ini"),
                     "[preferences]\r\nlanguage=German\r\n[map]\r\nurl=file:///etc\r\n");
        p.main->toolButton(QStringLiteral("SpeedButton4"))->click();
        QVERIFY(!p.windows->form6->isVisible());
        // The file address launches nothing more, and a single warning is shown instead.
        QCOMPARE(launches.urls.size(), 1);
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.shown.first().kind, DialogKind::Warning);
    }
};

// Creates the QApplication and runs initTestCase and then each test slot.
QTEST_MAIN(TestMapWindow)
#include "tst_mapwindow.moc"
