// One conformance suite for the bound-controls interface: the rules every implementation keeps,
// so that the settings logic behaves the same over the window's widgets as over the headless
// controls of the command-line tool. A test executable runs it with a factory of fresh controls:
//
//     void boundControls_data() { BoundControlsSuite::addRows(); }
//     void boundControls() { BoundControlsSuite::run([] { return ...; }); }
#pragma once

#include "model/bound_controls.h"
#include "model/memory_map.h"

#include <QTest>
#include <functional>
#include <memory>

namespace BoundControlsSuite {

// Fresh controls as the implementation creates them; the pointer owns whatever holds them.
using Factory = std::function<std::shared_ptr<ktxqz::BoundControls>()>;

namespace detail {

using Rule = void (*)(ktxqz::BoundControls&);

inline ktxqz::BoundControl& named(ktxqz::BoundControls& controls, const char* name)
{
    ktxqz::BoundControl* control = controls.find(QString::fromLatin1(name));
    if (!control)
        qFatal("no control %s", name);
    return *control;
}

// The controls come in the window's creation order: the order of the layout table.
inline void creationOrder(ktxqz::BoundControls& controls)
{
    QCOMPARE(controls.count(), int(std::size(ktxqz::kMemoryControls)));
    for (int i = 0; i < controls.count(); ++i)
        QCOMPARE(controls.at(i).name(),
                 QString::fromLatin1(ktxqz::kMemoryControls[std::size_t(i)].name));
}

// A name is found exactly: neither a part of one nor another case.
inline void findByName(ktxqz::BoundControls& controls)
{
    int index = -1;
    for (int i = 0; i < controls.count(); ++i)
        if (controls.at(i).name() == QLatin1String("MemEdit006"))
            index = i;
    QVERIFY(index >= 0);
    QCOMPARE(controls.find(QStringLiteral("MemEdit006")), &controls.at(index));
    QCOMPARE(controls.find(QStringLiteral("MemEdit00")), nullptr);
    QCOMPARE(controls.find(QStringLiteral("memedit006")), nullptr);
    QCOMPARE(controls.find(QStringLiteral("MemEdit006 ")), nullptr);
    QCOMPARE(controls.find(QString()), nullptr);
}

// An index that is not below the item count, or below 0, leaves no selection (-1).
inline void itemIndexClamping(ktxqz::BoundControls& controls)
{
    ktxqz::BoundControl& list = named(controls, "MemList005t1");
    const int count = list.itemCount();
    QVERIFY(count > 1);
    list.setItemIndex(count - 1);
    QCOMPARE(list.itemIndex(), count - 1);
    list.setItemIndex(count);
    QCOMPARE(list.itemIndex(), -1);
    list.setItemIndex(0);
    QCOMPARE(list.itemIndex(), 0);
    list.setItemIndex(-2);
    QCOMPARE(list.itemIndex(), -1);
    // An appended item can be chosen.
    list.appendItem(QStringLiteral("Extra"));
    QCOMPARE(list.itemCount(), count + 1);
    list.setItemIndex(count);
    QCOMPARE(list.itemIndex(), count);
}

// A text set raises one change when it differs from the current one, and only while the
// handler is MemEditChange.
inline void textChanges(ktxqz::BoundControls& controls)
{
    ktxqz::BoundControl& edit = named(controls, "MemEdit006");
    QStringList seen;
    edit.setChangeHook([&](ktxqz::BoundControl& changed) {
        QCOMPARE(&changed, &edit);
        seen << changed.text();
    });
    edit.setText(QStringLiteral("12"));
    edit.setText(QStringLiteral("12"));
    QCOMPARE(seen, QStringList{QStringLiteral("12")});
    {
        ktxqz::ChangeHandlerSwap swap(edit);
        QCOMPARE(edit.changeHandler(), ktxqz::ChangeHandler::None);
        edit.setText(QStringLiteral("34"));
    }
    QCOMPARE(edit.changeHandler(), ktxqz::ChangeHandler::MemEditChange);
    QCOMPARE(edit.text(), QStringLiteral("34"));
    QCOMPARE(seen, QStringList{QStringLiteral("12")});
    edit.setText(QString());
    QCOMPARE(seen, (QStringList{QStringLiteral("12"), QString()}));
}

// The caret stays inside the text, a selection runs from the caret forward and ends at the
// text's end, and setting the caret or the text clears the selection.
inline void caretAndSelection(ktxqz::BoundControls& controls)
{
    ktxqz::BoundControl& edit = named(controls, "MemEdit006");
    edit.setChangeHook({}); // no guard judges the texts set here
    edit.setText(QStringLiteral("1234"));
    QCOMPARE(edit.caretPosition(), 4);
    QCOMPARE(edit.selectionLength(), 0);
    edit.setCaretPosition(1);
    edit.setSelectionLength(2);
    QCOMPARE(edit.caretPosition(), 1);
    QCOMPARE(edit.selectionLength(), 2);
    edit.setCaretPosition(2);
    QCOMPARE(edit.caretPosition(), 2);
    QCOMPARE(edit.selectionLength(), 0);
    edit.setSelectionLength(10);
    QCOMPARE(edit.caretPosition(), 2);
    QCOMPARE(edit.selectionLength(), 2);
    edit.setCaretPosition(10);
    QCOMPARE(edit.caretPosition(), 4);
    edit.setCaretPosition(-1);
    QCOMPARE(edit.caretPosition(), 0);
    edit.setSelectionLength(1);
    edit.setText(QStringLiteral("56"));
    QCOMPARE(edit.caretPosition(), 2);
    QCOMPARE(edit.selectionLength(), 0);
}

// A list has no text and an edit no items.
inline void kinds(ktxqz::BoundControls& controls)
{
    ktxqz::BoundControl& list = named(controls, "MemList005t1");
    ktxqz::BoundControl& edit = named(controls, "MemEdit006");
    QCOMPARE(list.text(), QString());
    QCOMPARE(edit.itemCount(), 0);
    QCOMPARE(edit.itemIndex(), -1);
    QVERIFY(list.isEnabled());
    QVERIFY(edit.isEnabled());
}

inline constexpr std::pair<const char*, Rule> kRules[] = {
    {"creation order", &creationOrder},          {"find by name", &findByName},
    {"item index clamping", &itemIndexClamping}, {"text changes", &textChanges},
    {"caret and selection", &caretAndSelection}, {"lists and edits", &kinds},
};

} // namespace detail

// One row per rule, named after it.
inline void addRows()
{
    QTest::addColumn<int>("rule");
    for (int i = 0; i < int(std::size(detail::kRules)); ++i)
        QTest::newRow(detail::kRules[i].first) << i;
}

// Runs the current row's rule on fresh controls from `make`.
inline void run(const Factory& make)
{
    QFETCH(int, rule);
    const std::shared_ptr<ktxqz::BoundControls> controls = make();
    QVERIFY(controls);
    detail::kRules[rule].second(*controls);
}

} // namespace BoundControlsSuite
