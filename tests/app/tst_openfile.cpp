// A file the program is started with (opened with it from the desktop) is
// imported by the window, as the import command imports a chosen file.
#include "addressbook/AddressTable.h"
#include "app/TForm1.h"
#include "common/StatusBar.h"
#include "testsupport/AppFolder.h"
#include "testsupport/DialogRecorder.h"
#include "testsupport/ProgramFixture.h"

#include <QTest>

using namespace kalvendo;
using namespace kalvendo::test;

class TestOpenFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void openedFileIsImported() {
        AppFolder folder;
        folder.write(QStringLiteral("ab.ini"), "[preferences]\r\nlanguage=German\r\n");
        folder.addRecords({{"Adler", "Anna", ""}});
        const QString file = folder.path() + QStringLiteral("Kontakte.vcf");
        putFile(file, "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Zeisig;Zora;;;\r\nFN:Zora Zeisig\r\n"
                      "END:VCARD\r\n");
        DialogRecorder dialogs;
        ProgramFixture p(folder);
        p.main->openFile(file);
        QCOMPARE(p.main->table()->rowCount(), 2);
        QCOMPARE(p.main->table()->fieldValue(fName), QStringLiteral("Zeisig"));
        QCOMPARE(p.main->statusPanels()->panelText(1), QStringLiteral("2"));
        QVERIFY(dialogs.shown.isEmpty());

        // A file that cannot be read is reported, and nothing changes.
        p.main->openFile(folder.path() + QStringLiteral("fehlt.csv"));
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(p.main->table()->rowCount(), 2);
    }
};

QTEST_MAIN(TestOpenFile)
#include "tst_openfile.moc"
