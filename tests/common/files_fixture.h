// What the tests of settings files without a window share: a control set and its model as the
// command-line tool holds them, the maps a table row gives of control values and image bytes,
// and a file's bytes read, written and put under the header.
#pragma once

#include "files/settings_file.h"
#include "model/bound_controls.h"
#include "model/settings_model.h"

#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QString>
#include <QTest>

using Values = QMap<QString, QString>; // control name -> edit text or list item index
using Bytes = QMap<int, int>;          // location -> MemoryImage byte

// A control set and its model, as the command-line tool holds them.
struct Keypad {
    ktxqz::HeadlessControls controls;
    ktxqz::SettingsModel model{controls};

    ktxqz::BoundControl& control(const QString& name)
    {
        ktxqz::BoundControl* c = controls.find(name);
        if (!c)
            qFatal("no control %s", qPrintable(name));
        return *c;
    }
    // Sets a control as a user would and leaves it, so MemoryImage follows.
    void enter(const QString& name, const QString& value)
    {
        ktxqz::BoundControl& c = control(name);
        if (name.startsWith(u"MemEdit"))
            c.setText(value);
        else
            c.setItemIndex(value.toInt());
        QVERIFY(!model.runExitHandler(c));
    }
    Values values()
    {
        Values result;
        for (int i = 0; i < controls.count(); ++i) {
            ktxqz::BoundControl& c = controls.at(i);
            result[c.name()] =
                c.name().startsWith(u"MemEdit") ? c.text() : QString::number(c.itemIndex());
        }
        return result;
    }
    QByteArray file() { return ktxqz::writeSettings(controls); }
};

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

inline bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray withHeader(const QByteArray& body)
{
    return QByteArray("[QZ keypad SETTINGS FILES]\n\n") + body;
}
