#pragma once

#include "addressbook/ui/MainWindowContext.h"

#include <QObject>
#include <QPointer>
#include <QTemporaryDir>

#include <memory>

namespace kalvendo {

class RapiConnection;
class TForm6;

// The main window's buttons and entries that hand the shown address to other
// programs: mail, web page and map beside the fields, the contact export, the
// vCard file and the Windows Mobile probe. Each reads the edit fields' current
// texts, unsaved edits included.
class LinksController : public QObject {
    Q_OBJECT
public:
    explicit LinksController(const MainWindowContext& ctx, QObject* parent = nullptr);
    ~LinksController() override;

    void SpeedButton2Click(); // mail
    void SpeedButton3Click(); // web page
    // map: in the map window when the build embeds a browser (and ab.ini's
    // map/window does not say 0), else in the system browser
    void SpeedButton4Click();
    void OutlookExport1Click();
    void AlsvCardspeichern1Click();
    // Every record the grid shows, as one .vcf file.
    void AlleAlsvCardspeichern1Click();
    void WindowsMobile1Click();

private:
    // The save dialog for a .vcf file, titled as the menu entry; ".vcf" added
    // to a name without suffix. Empty when cancelled.
    QString chooseVCardFile(const char* entryName, const QString& suggested) const;
    TForm6* mapWindow();

    MainWindowContext m_ctx;
    // The exported contacts stay until the program ends: the contacts program
    // may read them long after it was handed the file.
    std::unique_ptr<QTemporaryDir> m_exportFolder;
    std::unique_ptr<RapiConnection> m_rapi;
    QPointer<TForm6> m_map;
};

} // namespace kalvendo
