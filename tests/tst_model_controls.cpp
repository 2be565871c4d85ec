// The settings model over the bound controls: the rules every bound-controls implementation
// keeps (on the headless controls), the focus-loss stores, showing images in controls, reset and
// adopt, the undocumented preamble item, the change guard and the key filter.
#include "bound_controls_suite.h"
#include "model/bound_controls.h"
#include "model/message_text.h"
#include "model/settings_model.h"

#include <QTest>

using namespace ktxqz;

// Plays the user against a settings model built on headless controls: a test changes a control,
// calls the handler that a form would call, and checks the text or item shown and, where a store
// took place, the bytes of the memory image. Bytes come in through ReadBuffer and AdoptReadBuffer
// and go back through MemEditExit and MemListExit, so until a control is left the image can hold a
// value which that control does not show. Each model test makes its own controls and model, the
// controls first so that they outlive the model, and no state passes between rows.
class TestModelControls : public QObject {
    Q_OBJECT

private slots:
    // The rules every bound-controls implementation keeps, on the headless controls.
    void boundControls_data() { BoundControlsSuite::addRows(); }
    void boundControls()
    {
        // Qt Test calls this once for each row that addRows registered. The suite gets a factory
        // instead of finished controls, so it makes them itself and needs to know nothing of the
        // headless type.
        BoundControlsSuite::run([] { return std::make_shared<HeadlessControls>(); });
    }

    void memEditExit_data();
    void memEditExit();
    void memEditExitConversionError();

    void memListExit();
    void showImageLists();
    void showImageOutOfRangeEdit();
    void resetAndAdopt();
    void customPreambleOnce();

    void changeGuard_data();
    void changeGuard();
    void keyFilter();
};

void TestModelControls::memEditExit_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // Fields of several bytes are stored most significant byte first: the value 1 in a four-byte
    // field is 0, 0, 0, 1.
    QTest::addColumn<QList<int>>("stored"); // the field's bytes, first location first

    QTest::newRow("empty rises to minimum") << "MemEdit025"
                                            << ""
                                            << "8" << QList<int>{8};
    QTest::newRow("above maximum") << "MemEdit024"
                                   << "99"
                                   << "32" << QList<int>{32};
    QTest::newRow("below minimum") << "MemEdit025"
                                   << "5"
                                   << "8" << QList<int>{8};
    // A decimal text whose value is in range is left as typed, so only the byte shows the
    // conversion. Hex texts differ: they are rewritten even when they are in range.
    QTest::newRow("leading zeros stay") << "MemEdit007"
                                        << "007"
                                        << "007" << QList<int>{7};
    // A negative number is brought to the maximum, not to the minimum: -5 ends as 255 here.
    QTest::newRow("minus is above every maximum") << "MemEdit006"
                                                  << "-5"
                                                  << "255" << QList<int>{255};
    QTest::newRow("minus zero reads as zero") << "MemEdit006"
                                              << "-0"
                                              << "-0" << QList<int>{0};
    QTest::newRow("hex normalised") << "MemEdit040_047h"
                                    << "ff"
                                    << "FF" << QList<int>{0, 0, 0, 0, 0, 0, 0, 255};
    QTest::newRow("hex full") << "MemEdit040_047h"
                              << "FFFFFFFFFFFFFFFF"
                              << "FFFFFFFFFFFFFFFF"
                              << QList<int>{255, 255, 255, 255, 255, 255, 255, 255};
    // One more than four bytes can hold: the 1 lands in the fourth of the eight bytes, at location
    // 43. A conversion cut to 32 bits would store only zeros.
    QTest::newRow("hex 2^32") << "MemEdit040_047h"
                              << "100000000"
                              << "100000000" << QList<int>{0, 0, 0, 1, 0, 0, 0, 0};
    QTest::newRow("hex leading zeros go") << "MemEdit040_047h"
                                          << "000a"
                                          << "A" << QList<int>{0, 0, 0, 0, 0, 0, 0, 10};
    // An empty text counts as 0 here as well, and as 0 is within this field's range it is written
    // out as "0".
    QTest::newRow("hex empty") << "MemEdit040_047h"
                               << ""
                               << "0" << QList<int>{0, 0, 0, 0, 0, 0, 0, 0};
    QTest::newRow("four bytes max") << "MemEdit020_023"
                                    << "4294967295"
                                    << "4294967295" << QList<int>{255, 255, 255, 255};
    QTest::newRow("four bytes one") << "MemEdit020_023"
                                    << "1"
                                    << "1" << QList<int>{0, 0, 0, 1};
    // One above 2^32 - 1. The value must be held in more than 32 bits while it is compared, or it
    // would wrap to 0 and pass as in range.
    QTest::newRow("four bytes above") << "MemEdit020_023"
                                      << "4294967296"
                                      << "4294967295" << QList<int>{255, 255, 255, 255};
}

void TestModelControls::memEditExit()
{
    QFETCH(QString, control);
    QFETCH(QString, text);
    // The "shown" column is not fetched: QTEST below reads it by its name.
    QFETCH(QList<int>, stored);
    HeadlessControls controls;
    SettingsModel model(controls);
    BoundControl& edit = *controls.find(control);
    {
        // The change guard would refuse a text such as 99 in MemEdit024, and the store would never
        // see it. The swap lasts for this block only, so the normal handler is back before
        // MemEditExit runs.
        ChangeHandlerSwap swap(edit); // as a paste the guard let through
        edit.setText(text);
    }
    // An empty result means that the text was read and stored; a failure would carry the message.
    QVERIFY(!model.MemEditExit(edit).has_value());
    QTEST(edit.text(), "shown");
    const Field field = edit.record().field();
    QList<int> bytes;
    for (int i = field.first(); i <= field.last(); ++i)
        bytes << model.MemoryImage()[i];
    QCOMPARE(bytes, stored);
    // MemEditExit may rewrite the text itself, and whatever it does to the handler meanwhile, the
    // guard must be in place when it returns.
    QCOMPARE(edit.changeHandler(), ChangeHandler::MemEditChange);
}

void TestModelControls::memEditExitConversionError()
{
    HeadlessControls controls;
    SettingsModel model(controls);
    BoundControl& edit = *controls.find("MemEdit006");
    edit.setText("12a"); // a paste the guard lets through: it does not read, so counts as 0
    QCOMPARE(edit.text(), "12a");
    // The doubled quotes are part of the message. After a failure the text stays for the user to
    // correct, and location 6 keeps its default of 10.
    QCOMPARE(model.MemEditExit(edit), Failure{"''12a'' is not a valid integer value"});
    QCOMPARE(edit.text(), "12a");
    QCOMPARE(model.MemoryImage()[6], 10);
    QCOMPARE(edit.changeHandler(), ChangeHandler::MemEditChange);
    // The guard still works afterwards.
    edit.setText("300");
    // 300 is above the maximum of 255, so the guard puts back the last text it accepted, which is
    // the unreadable one.
    QCOMPARE(edit.text(), "12a");

    BoundControl& hex = *controls.find("MemEdit040_047h");
    hex.setText("zz");
    // The message quotes the text with 0x before it, although the user typed only "zz".
    QCOMPARE(model.MemEditExit(hex), Failure{"''0xzz'' is not a valid integer value"});
}

void TestModelControls::memListExit()
{
    HeadlessControls controls;
    SettingsModel model(controls);
    BoundControl& mode = *controls.find("MemList005t1");
    QCOMPARE(model.MemoryImage()[5], 255); // shown as item 0, kept until the list is left
    // Leaving a list stores the item shown even if the user chose nothing, so the 255 becomes the
    // 0 that item 0 stands for.
    model.MemListExit(mode);
    QCOMPARE(model.MemoryImage()[5], 0);
    mode.setItemIndex(2);
    model.MemListExit(mode);
    // A translated list stores its table's value, not the item number: item 2 gives 202. The plain
    // list below stores the number itself.
    QCOMPARE(model.MemoryImage()[5], 202);

    BoundControl& wire = *controls.find("MemList000");
    wire.setItemIndex(7);
    model.MemListExit(wire);
    QCOMPARE(model.MemoryImage()[0], 7);

    // A translated list with nothing selected keeps its byte.
    model.ReadBuffer()[60] = 232;
    model.AdoptReadBuffer();
    BoundControl& delvo = *controls.find("MemList060t5");
    // Unlike location 29, where an unmatched byte shows item 0, this list shows no item for 232
    // until the custom preamble has been offered.
    QCOMPARE(delvo.itemIndex(), -1);
    model.MemListExit(delvo);
    QCOMPARE(model.MemoryImage()[60], 232);
}

void TestModelControls::showImageLists()
{
    HeadlessControls controls;
    SettingsModel model(controls);
    Image image = DefaultImage;
    // The plain list ends at item 7, so 9 is shown as 7.
    image[0] = 9;   // beyond the plain list: its last item
    image[5] = 0;   // entry 0 of table 1
    image[29] = 77; // matches no entry: item 0
    image[32] = 212;
    model.ShowImage(image);
    QCOMPARE(controls.find("MemList000")->itemIndex(), 7);
    QCOMPARE(controls.find("MemList005t1")->itemIndex(), 0);
    // Items 0 here and at location 5 have different causes: 0 matches the table's first entry,
    // while 77 matches none and falls back to it.
    QCOMPARE(controls.find("MemList029t1")->itemIndex(), 0);
    QCOMPARE(controls.find("MemList032t3")->itemIndex(), 4);
}

void TestModelControls::showImageOutOfRangeEdit()
{
    // A keypad can hold a value above a field's range: it is shown as read, and the focus-loss
    // store brings it into range.
    HeadlessControls controls;
    SettingsModel model(controls);
    model.ReadBuffer() = DefaultImage;
    model.ReadBuffer()[24] = 200;
    model.AdoptReadBuffer();
    BoundControl& edit = *controls.find("MemEdit024");
    // Adopting does not pass through the range check or the guard: 200 is shown although the
    // maximum is 32.
    QCOMPARE(edit.text(), "200");
    QCOMPARE(model.MemoryImage()[24], 200);
    QVERIFY(!model.MemEditExit(edit));
    QCOMPARE(edit.text(), "32");
    QCOMPARE(model.MemoryImage()[24], 32);
}

void TestModelControls::resetAndAdopt()
{
    HeadlessControls controls;
    SettingsModel model(controls);
    model.ReadBuffer()[0] = 9;
    model.ReadBuffer()[6] = 42;
    model.AdoptReadBuffer();
    QCOMPARE(controls.find("MemEdit006")->text(), "42");
    QCOMPARE(model.MemoryImage()[0], 9);  // until the list is left
    QCOMPARE(model.MemoryImage()[10], 0); // unmapped locations take what the buffer holds
    model.MemListExit(*controls.find("MemList000"));
    // The 9 was shown as the last item, 7, and leaving the list stores that item.
    QCOMPARE(model.MemoryImage()[0], 7);

    model.ResetToDefaults();
    // The whole image is compared, so locations without a control must return to their defaults
    // too.
    QCOMPARE(model.MemoryImage(), DefaultImage);
    QCOMPARE(controls.find("MemEdit006")->text(), "10");
    QCOMPARE(controls.find("MemEdit040_047h")->text(), "FFFFFFFFFFFFFFFF");
    QCOMPARE(controls.find("MemEdit020_023")->text(), "1");
    QCOMPARE(controls.find("MemList000")->itemIndex(), 1);
    QCOMPARE(controls.find("MemList028")->itemIndex(), 2);
    QCOMPARE(controls.find("MemList060t5")->itemIndex(), 0);
}

void TestModelControls::customPreambleOnce()
{
    HeadlessControls controls;
    SettingsModel model(controls);
    BoundControl& list = *controls.find("MemList060t5");
    model.offerCustomPreamble();
    model.offerCustomPreamble();
    // The second offer adds nothing; a repeated item would make four.
    QCOMPARE(list.itemCount(), 3);
    model.ReadBuffer()[60] = 232;
    model.AdoptReadBuffer();
    QCOMPARE(list.itemIndex(), 2);
}

void TestModelControls::changeGuard_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("within range") << "MemEdit006"
                                  << "25"
                                  << "255" << true;
    QTest::newRow("above range") << "MemEdit006"
                                 << "25"
                                 << "256" << false;
    // The minimum is 8, but the guard checks the maximum only: to type 16 the user must pass
    // through 1. MemEditExit raises what is still too low.
    QTest::newRow("below minimum is fine") << "MemEdit025"
                                           << ""
                                           << "1" << true;
    QTest::newRow("emptied") << "MemEdit006"
                             << "25"
                             << "" << true;
    // The guard lets unreadable text through as 0, and MemEditExit reports it when the edit is
    // left.
    QTest::newRow("unreadable counts as zero") << "MemEdit006"
                                               << ""
                                               << "12a" << true;
    QTest::newRow("minus five") << "MemEdit006"
                                << ""
                                << "-5" << false;
    QTest::newRow("four bytes max") << "MemEdit020_023"
                                    << ""
                                    << "4294967295" << true;
    QTest::newRow("four bytes over") << "MemEdit020_023"
                                     << ""
                                     << "4294967296" << false;
    QTest::newRow("sixteen hex digits") << "MemEdit040_047h"
                                        << ""
                                        << "FFFFFFFFFFFFFFFF" << true;
    QTest::newRow("paste 99 over 24") << "MemEdit024"
                                      << "8"
                                      << "99" << false;
}

void TestModelControls::changeGuard()
{
    QFETCH(QString, control);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(bool, accepted);
    HeadlessControls controls;
    SettingsModel model(controls);
    BoundControl& edit = *controls.find(control);
    edit.setText(before);
    edit.setCaretPosition(0);
    edit.setSelectionLength(static_cast<int>(before.size()));
    // Takes the snapshot of text, caret and selection that a refused change is put back from, so
    // it must come before the new text is set.
    model.MemEditEnter(edit); // the edit gets the focus with its whole text selected
    edit.setText(after);
    QCOMPARE(edit.text(), accepted ? after : before);
    // An accepted text replaces the snapshot, so the next refusal goes back to it and not to the
    // text at entry.
    QCOMPARE(model.editSnapshot().text, accepted ? after : before);
    if (!accepted) {
        // The selection comes back with the text, so the user can type over it again at once.
        QCOMPARE(edit.caretPosition(), 0);
        QCOMPARE(edit.selectionLength(), before.size());
    }
}

void TestModelControls::keyFilter()
{
    HeadlessControls controls;
    SettingsModel model(controls);
    const BoundControl& dec = *controls.find("MemEdit006");
    const BoundControl& hex = *controls.find("MemEdit040_047h");
    // Besides the digits, both kinds of edit must pass Backspace and the control characters of
    // Ctrl+C, Ctrl+V, Ctrl+X and Ctrl+Z, or the keyboard could not edit, copy or undo.
    for (const QChar c : QStringLiteral("0123456789\b\x03\x16\x18\x1a")) {
        QVERIFY(model.MemEditKeyPress(dec, c));
        QVERIFY(model.MemEditKeyPress(hex, c));
    }
    for (const QChar c : QStringLiteral("abcdefABCDEF")) {
        QVERIFY(!model.MemEditKeyPress(dec, c));
        QVERIFY(model.MemEditKeyPress(hex, c));
    }
    // The minus sign is refused as a key, so a text such as -5 can arrive only by other ways, such
    // as a paste. Ctrl+A and Return are refused too.
    for (const QChar c : QStringLiteral("gGz -+.\x01\r")) {
        QVERIFY(!model.MemEditKeyPress(dec, c));
        QVERIFY(!model.MemEditKeyPress(hex, c));
    }
}

// The controls are headless, so the tests run on a core application without a display.
QTEST_GUILESS_MAIN(TestModelControls)
#include "tst_model_controls.moc"
