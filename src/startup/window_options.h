// The window's Options menu: what it does around a write to a keypad, off unless the user turns
// it on, and remembered between runs.
#pragma once

#include <QMap>
#include <QString>

namespace ktxqz {

struct WindowOptions {
    bool backupBeforeWriting = false; // read the keypad into the history before Send and Reset
    bool verifyAfterSending = false;  // read the keypad back after Send and compare
};

// Where the options are remembered between runs.
class OptionMemory {
public:
    virtual ~OptionMemory() = default;
    virtual WindowOptions load() = 0; // every option off when nothing is remembered
    virtual void save(const WindowOptions& options) = 0;
    // Options > Site Folder...: empty when none was chosen; not remembered by default.
    virtual QString loadSiteFolder() { return {}; }
    virtual void saveSiteFolder(const QString& folder) { static_cast<void>(folder); }
    // The Door field's door last used on each port (port name -> door label).
    virtual QMap<QString, QString> loadDoors() { return {}; }
    virtual void saveDoors(const QMap<QString, QString>& doors) { static_cast<void>(doors); }
    // Program Many's operator, asked once: empty until answered; not remembered by default.
    virtual QString loadOperator() { return {}; }
    virtual void saveOperator(const QString& name) { static_cast<void>(name); }
};

// Remembers the options in the user's native settings beside the port, as the values
// "BackupBeforeWriting" and "VerifyAfterSending", the site folder as "SiteFolder", the door
// of each port as "DoorsByPort" (a list of "PORT<tab>DOOR": a door label holds no tab) and
// Program Many's operator as "Operator". Failures are silent: the options are simply not
// remembered.
class NativeOptionMemory final : public OptionMemory {
public:
    WindowOptions load() override;
    void save(const WindowOptions& options) override;
    QString loadSiteFolder() override;
    void saveSiteFolder(const QString& folder) override;
    QMap<QString, QString> loadDoors() override;
    void saveDoors(const QMap<QString, QString>& doors) override;
    QString loadOperator() override;
    void saveOperator(const QString& name) override;
};

} // namespace ktxqz
