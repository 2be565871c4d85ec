// Checks any top-level widget (a window or a dialog) against what people who listen, who use
// only the keyboard, or who run at a large scale need of it. Each check returns its problems as
// readable lines, none when all is well, so that one test can run them over every window and
// name what is wrong:
//   namingProblems     a control without an accessible name, or named by its value
//   mnemonicProblems   two captions of one window (or of one menu) with the same Alt key
//   tabProblems        a shown control the Tab key never reaches
//   layoutProblems     the window off the screen's free area, a control outside its parent,
//                      a caption wider than its control
// and saveScreenshot keeps what the window looks like.
#pragma once

#include "widgets/theme.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTest>

namespace a11y {

// "MemList000 (QComboBox)": a widget as a problem line names it.
inline QString describe(const QObject* object)
{
    const QString name =
        object->objectName().isEmpty() ? QStringLiteral("(unnamed)") : object->objectName();
    return name + QStringLiteral(" (") + QLatin1String(object->metaObject()->className()) + u')';
}

// A part of a compound control (a list's drop-down, a scroll area's bars, a tab bar's arrows):
// the compound is what a person reaches and hears.
inline bool isPart(const QWidget* widget, const QWidget* top)
{
    if (qobject_cast<const QScrollBar*>(widget))
        return true;
    for (const QWidget* up = widget->parentWidget(); up && up != top; up = up->parentWidget())
        if (qobject_cast<const QComboBox*>(up) || qobject_cast<const QAbstractSpinBox*>(up) ||
            qobject_cast<const QTabBar*>(up) || qobject_cast<const QMenuBar*>(up))
            return true;
    return false;
}

// The widgets of `top`'s own window (not its popups or other windows), parts left out.
inline QList<QWidget*> ownWidgets(QWidget* top)
{
    QList<QWidget*> own;
    for (QWidget* widget : top->findChildren<QWidget*>())
        if (widget->window() == top && !isPart(widget, top))
            own << widget;
    return own;
}

// Something a person operates or reads a value from.
inline bool isControl(const QWidget* widget)
{
    return (widget->focusPolicy() & Qt::TabFocus) || qobject_cast<const QProgressBar*>(widget) ||
           qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractButton*>(widget) ||
           qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSlider*>(widget) ||
           qobject_cast<const QAbstractItemView*>(widget);
}

inline QString accessibleText(QObject* object, QAccessible::Text which)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    return face ? face->text(which).trimmed() : QString();
}

inline QStringList namingProblems(QWidget* top)
{
    QStringList problems;
    for (QWidget* widget : ownWidgets(top)) {
        if (!isControl(widget) || qobject_cast<const QAbstractScrollArea*>(widget->parentWidget()))
            continue;
        const QString name = accessibleText(widget, QAccessible::Name);
        if (name.isEmpty()) {
            problems << describe(widget) + QStringLiteral(": no accessible name");
            continue;
        }
        // A list read by the item it shows says the value, not what it sets.
        const QString value = accessibleText(widget, QAccessible::Value);
        if (qobject_cast<const QComboBox*>(widget) && name == value)
            problems << describe(widget) + QStringLiteral(": named by its value \"") + value + u'"';
    }
    return problems;
}

// The Alt key of each caption that has one, grouped as they compete: the window's own
// captions and its menu bar's titles together, the items of each menu apart.
inline QStringList mnemonicProblems(QWidget* top)
{
    QStringList problems;
    auto check = [&problems](const QString& scope, const QList<QPair<QString, QString>>& texts) {
        QMap<QString, QStringList> byKey;
        for (const auto& [owner, text] : texts) {
            const QKeySequence key = QKeySequence::mnemonic(text);
            if (!key.isEmpty())
                byKey[key.toString(QKeySequence::PortableText)]
                    << owner + QStringLiteral(" \"") + text + u'"';
        }
        for (auto it = byKey.cbegin(); it != byKey.cend(); ++it)
            if (it.value().size() > 1)
                problems << scope + QStringLiteral(": ") + it.key() + QStringLiteral(" taken by ") +
                                it.value().join(QStringLiteral(", "));
    };
    QList<QPair<QString, QString>> window;
    for (QWidget* widget : ownWidgets(top)) {
        if (auto* label = qobject_cast<QLabel*>(widget); label && label->buddy())
            window.append({describe(widget), label->text()});
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            window.append({describe(widget), button->text()});
        else if (auto* group = qobject_cast<QGroupBox*>(widget))
            window.append({describe(widget), group->title()});
        else if (auto* tabs = qobject_cast<QTabBar*>(widget))
            for (int i = 0; i < tabs->count(); ++i)
                window.append({describe(widget), tabs->tabText(i)});
        else if (auto* bar = qobject_cast<QMenuBar*>(widget))
            for (QAction* action : bar->actions())
                window.append({describe(bar), action->text()});
    }
    check(describe(top), window);
    for (QMenu* menu : top->findChildren<QMenu*>()) {
        QList<QPair<QString, QString>> items;
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                items.append({action->objectName(), action->text()});
        check(describe(menu), items);
    }
    return problems;
}

// Presses Tab from the window's focus on until the focus comes round again, and names every
// shown, enabled control that takes Tab focus and was never reached. `top` must be shown.
inline QStringList tabProblems(QWidget* top)
{
    QList<QWidget*> wanted;
    for (QWidget* widget : ownWidgets(top))
        if (widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) &&
            !qobject_cast<const QAbstractScrollArea*>(widget->parentWidget()))
            wanted << widget;
    if (wanted.isEmpty())
        return {};
    top->activateWindow();
    if (!QTest::qWaitForWindowActive(top))
        return {describe(top) + QStringLiteral(": never became the active window")};
    if (!QApplication::focusWidget())
        QTest::keyClick(top, Qt::Key_Tab);
    QSet<QWidget*> reached;
    // Every control once, and a few more presses for anything that keeps a Tab for itself.
    for (int press = 0; press < 2 * wanted.size() + 4 && QApplication::focusWidget(); ++press) {
        reached << QApplication::focusWidget();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QStringList problems;
    for (QWidget* widget : wanted) {
        QWidget* takes = widget;
        while (takes->focusProxy())
            takes = takes->focusProxy();
        // Tab reaches one button of an exclusive group; the arrow keys the others.
        bool groupReached = false;
        if (auto* radio = qobject_cast<QRadioButton*>(widget); radio && radio->autoExclusive())
            for (QWidget* other : reached)
                groupReached = groupReached || (qobject_cast<QRadioButton*>(other) &&
                                                other->parentWidget() == radio->parentWidget());
        if (!reached.contains(takes) && !groupReached)
            problems << describe(widget) + QStringLiteral(": not reached with Tab");
    }
    return problems;
}

inline QString rectText(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Where a widget draws, in its parent: a picture label only its picture, as aligned.
inline QRect drawnRect(const QWidget* widget)
{
    if (auto* label = qobject_cast<const QLabel*>(widget); label && !label->pixmap().isNull()) {
        const QSize picture = label->pixmap().deviceIndependentSize().toSize();
        return QStyle::alignedRect(label->layoutDirection(), label->alignment(), picture,
                                   label->geometry());
    }
    return widget->geometry();
}

// The width a label's or button's caption takes (0 for anything else), and the width the
// style gives it: a button's caption is drawn in its contents, beside any check or radio mark.
inline int captionWidth(const QWidget* widget)
{
    if (auto* label = qobject_cast<const QLabel*>(widget);
        label && !label->wordWrap() && label->pixmap().isNull())
        return label->minimumSizeHint().width();
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    if (!button || button->text().isEmpty())
        return 0;
    QString shown = button->text();
    shown.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(u'&');
    shown.replace(u'\x01', u'&');
    return widget->fontMetrics().horizontalAdvance(shown);
}

inline int captionRoom(const QWidget* widget)
{
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox*>(widget))
        contents = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton*>(widget))
        contents = QStyle::SE_RadioButtonContents;
    else if (!qobject_cast<const QPushButton*>(widget))
        return widget->width();
    QStyleOptionButton option;
    option.initFrom(widget);
    option.text = static_cast<const QAbstractButton*>(widget)->text();
    return widget->style()->subElementRect(contents, &option, widget).width();
}

// `top` as shown against the free area `available` of its screen: the whole window on it, every
// shown control inside its parent (a scroll area's content may scroll), and every caption of a
// label or button whole in its widget.
inline QStringList layoutProblems(QWidget* top, const QRect& available)
{
    QStringList problems;
    if (!available.contains(top->frameGeometry()))
        problems << describe(top) + QStringLiteral(": at ") + rectText(top->frameGeometry()) +
                        QStringLiteral(", off the screen's ") + rectText(available);
    for (QWidget* widget : ownWidgets(top)) {
        if (!widget->isVisible() || widget->isWindow())
            continue;
        QWidget* parent = widget->parentWidget();
        const bool scrolls =
            parent && qobject_cast<QAbstractScrollArea*>(parent->parentWidget()) &&
            parent == static_cast<QAbstractScrollArea*>(parent->parentWidget())->viewport();
        const QRect shows = drawnRect(widget);
        if (!scrolls && !parent->rect().contains(shows))
            problems << describe(widget) + QStringLiteral(": at ") + rectText(shows) +
                            QStringLiteral(", outside its parent's ") + rectText(parent->rect());
        const int needs = captionWidth(widget);
        const int has = captionRoom(widget);
        if (needs > has)
            problems << describe(widget) +
                            QStringLiteral(": caption needs %1 pixels, has %2").arg(needs).arg(has);
    }
    return problems;
}

// The colour a widget's background is drawn in: that of the nearest widget up the tree (itself
// included) that fills its background, or of the window.
inline QColor backgroundOf(const QWidget* widget)
{
    const QWidget* filled = widget;
    while (!filled->isWindow() && !filled->autoFillBackground())
        filled = filled->parentWidget();
    return filled->palette().color(filled->backgroundRole());
}

// Labels whose text has less than `minimum` contrast on the background they stand on, in the
// palette the window has now (light or dark).
inline QStringList contrastProblems(QWidget* top, double minimum = 4.5)
{
    QStringList problems;
    for (QWidget* widget : ownWidgets(top)) {
        auto* label = qobject_cast<QLabel*>(widget);
        if (!label || !label->isVisible() || label->text().isEmpty() || !label->pixmap().isNull())
            continue;
        const QPalette::ColorGroup group =
            label->isEnabled() ? QPalette::Active : QPalette::Disabled;
        const QColor text = label->palette().color(group, label->foregroundRole());
        const QColor back = backgroundOf(label);
        const double ratio = ktxqz::contrastRatio(text, back);
        if (ratio < minimum)
            problems << describe(label) + QStringLiteral(": %1 on %2, contrast %3")
                                              .arg(text.name(), back.name())
                                              .arg(ratio, 0, 'f', 1);
    }
    return problems;
}

// Makes the offscreen platform's one screen `pixels` large, at any scale, through a file in
// `folder`; call it before the application is made. False when the file could not be written.
inline bool useScreen(const QString& folder, QSize pixels)
{
    const QString config = QDir(folder).filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QStringLiteral(R"({"screens": [{"name": "Screen", "x": 0, "y": 0, )"
                                  R"("width": %1, "height": %2, "logicalDpi": 96, )"
                                  R"("logicalBaseDpi": 96, "dpr": 1}]})")
                       .arg(pixels.width())
                       .arg(pixels.height())
                       .toUtf8()) < 0)
        return false;
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    return true;
}

// Keeps `top` as it looks now in `folder` as `name`.png (made when missing); the file's path,
// or empty when it could not be written.
inline QString saveScreenshot(QWidget* top, const QString& folder, const QString& name)
{
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    return top->grab().save(path) ? path : QString();
}

} // namespace a11y
