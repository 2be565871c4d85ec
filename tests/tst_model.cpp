// The model's tables and records: the memory tables, fields, translation, the naming rule, the
// record each control carries, text forms and the visible form of names in messages.
#include "model/binding.h"
#include "model/conversion.h"
#include "model/fields.h"
#include "model/message_text.h"
#include "model/settings_model.h"

#include <QTest>

using namespace ktxqz;

using Bytes = QMap<int, int>; // location -> byte

// The window's control names are bound when the tool is compiled.
static_assert(parseControlName(std::string_view("MemEdit040_047h"))->hexadecimal);
// The arrow reads through the optional result during compilation, so a name the parser refused
// would stop the build here too, not just a wrong table number.
static_assert(parseControlName(std::string_view("MemList005t1"))->translation == 1);
// A name outside the grammar gives an empty result, which callers have to test before they read a
// binding from it.
static_assert(!parseControlName(std::string_view("Label000")));
// This pins a row by its position: inserting or moving a row before index 14 in the table breaks
// the build until the index here is changed as well.
static_assert(kControlBindings[14].field == *Field::of(20, 23)); // MemEdit020_023

// Qt Test runs the private slots as tests, and one with a partner named with _data runs once for
// each row the partner adds. The class has no fields, so each run builds its own image and
// controls and nothing carries over from one row to the next.
class TestModel : public QObject {
    Q_OBJECT

private slots:
    void tables();
    void fields_data();
    void fields();
    void storeFieldValue();
    void fieldOf_data();
    void fieldOf();
    void translation();

    void naming_data();
    void naming();
    void records_data();
    void records();
    void recordValues_data();
    void recordValues();

    void textForms_data();
    void textForms();
    void unreadableTexts_data();
    void unreadableTexts();
    void signedDecimalTexts();

    void visibleNames_data();
    void visibleNames();
};

void TestModel::tables()
{
    // The defaults shown at start-up, and the ranges the edits keep.
    QCOMPARE(DefaultImage[0], 1);
    QCOMPARE(DefaultImage[5], 255);
    QCOMPARE(DefaultImage[6], 10);
    QCOMPARE(DefaultImage[23], 1);
    QCOMPARE(DefaultImage[28], 2);
    QCOMPARE(DefaultImage[101], 62);
    QCOMPARE(DefaultImage[103], 1);
    QCOMPARE(DefaultImage[119], 255);
    // Counting over the whole memory notices a location added to or dropped from the presence
    // table even when no line below names it.
    int present = 0;
    for (int i = 0; i < kMemorySize; ++i)
        present += IsLocationPresent(i, 'a') ? 1 : 0;
    QCOMPARE(present, 38);
    // The backquote is the character just before 'a' in ASCII, so this asks with a value one below
    // the one used for the count.
    QVERIFY(!IsLocationPresent(0, '`'));
    QVERIFY(IsLocationPresent(103, 'z'));
    QVERIFY(!IsLocationPresent(9, 'z'));
}

void TestModel::fields_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<quint64>("defaultValue");
    QTest::addColumn<quint64>("minimum");
    QTest::addColumn<quint64>("maximum");
    // The first location is the most significant byte. tables() finds 1 in location 23, so the
    // bytes 0, 0, 0, 1 read as 1; with the order reversed they would read as 16777216. The maximum
    // is 2^32 - 1, the most that four bytes hold.
    QTest::newRow("020-023") << 20 << 23 << quint64(1) << quint64(0) << quint64(4294967295u);
    QTest::newRow("040-047") << 40 << 47 << ~quint64(0) << quint64(0) << ~quint64(0);
    // From here on the limits can be narrower than a byte: location 24 stops at 32, and 25, 33 and
    // 103 do not start at 0.
    QTest::newRow("024") << 24 << 24 << quint64(8) << quint64(0) << quint64(32);
    QTest::newRow("025") << 25 << 25 << quint64(16) << quint64(8) << quint64(64);
    QTest::newRow("033") << 33 << 33 << quint64(255) << quint64(8) << quint64(255);
    QTest::newRow("103") << 103 << 103 << quint64(1) << quint64(1) << quint64(255);
}

void TestModel::fields()
{
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(quint64, defaultValue);
    // value() throws when the range is refused, so a bad row cannot go on with an empty field.
    const Field field = Field::of(first, last).value();
    QCOMPARE(quint64(FieldValue(DefaultImage, field)), defaultValue);
    // QTEST takes the expected value from the current row's column by name. The type compared has
    // to be the column's own, which is why the result is cast to quint64.
    QTEST(quint64(FieldMinimum(field)), "minimum");
    QTEST(quint64(FieldMaximum(field)), "maximum");
}

void TestModel::storeFieldValue()
{
    // Starting from zeros lets the checks of locations 39 and 48 show a write that runs past
    // either end of the field.
    Image image{};
    StoreFieldValue(image, *Field::of(40, 47), ~std::uint64_t{0});
    for (int i = 40; i <= 47; ++i)
        QCOMPARE(image[i], 255);
    QCOMPARE(image[39], 0);
    QCOMPARE(image[48], 0);
    // Four different bytes make the order visible: 0x01 goes to location 20 and 0x04 to location
    // 23. The value with all bits set, stored above, would look the same in either order.
    StoreFieldValue(image, *Field::of(20, 23), 0x01020304u);
    QCOMPARE(image[20], 1);
    QCOMPARE(image[23], 4);
    QCOMPARE(quint64(FieldValue(image, *Field::of(20, 23))), quint64(0x01020304u));
}

void TestModel::fieldOf_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<bool>("made");
    QTest::newRow("one location") << 0 << 0 << true;
    QTest::newRow("eight bytes") << 40 << 47 << true;
    QTest::newRow("last location") << 119 << 119 << true;
    // A field spans at most eight bytes, what a 64-bit value holds: 40 to 47 is eight and
    // accepted, 40 to 48 is nine and refused.
    QTest::newRow("nine bytes") << 40 << 48 << false;
    QTest::newRow("last before first") << 23 << 20 << false;
    QTest::newRow("negative") << -1 << 0 << false;
    // Only two bytes long, but location 120 lies past the last one, 119, so the length alone does
    // not decide.
    QTest::newRow("beyond the memory") << 119 << 120 << false;
}

void TestModel::fieldOf()
{
    QFETCH(int, first);
    QFETCH(int, last);
    const auto field = Field::of(first, last);
    QTEST(field.has_value(), "made");
    // Refused ranges have no field to look into; for them the check of "made" is the whole test.
    if (field) {
        QCOMPARE(field->first(), first);
        QCOMPARE(field->last(), last);
        QCOMPARE(field->isRange(), first != last);
    }
}

void TestModel::translation()
{
    // The arguments are the table and then the byte. ByteForItem(5, 2) at the end goes the other
    // way and gives 232 back.
    QCOMPARE(ItemForByte(5, 232), 2);
    QCOMPARE(ItemForByte(1, 151), 0); // an entry of table 2 only
    // Bytes 255 and 0 both give item 0 in table 1, so going back from the item can restore one of
    // them at most.
    QCOMPARE(ItemForByte(1, 255), 0);
    QCOMPARE(ItemForByte(1, 0), 0);
    QCOMPARE(ItemForByte(3, 212), 4);
    QCOMPARE(ByteForItem(2, 2), 151);
    QCOMPARE(ByteForItem(5, 2), 232);
}

void TestModel::naming_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("bound");
    QTest::addColumn<bool>("isList");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<bool>("hex");
    QTest::addColumn<int>("table");
    QTest::newRow("plain list") << "MemList000" << true << true << 0 << 0 << false << 0;
    // The digit after the t is the table number; a table of 0 in these rows means that the byte is
    // not translated.
    QTest::newRow("translated list") << "MemList005t1" << true << true << 5 << 5 << false << 1;
    QTest::newRow("decimal edit") << "MemEdit006" << true << false << 6 << 6 << false << 0;
    QTest::newRow("range edit") << "MemEdit020_023" << true << false << 20 << 23 << false << 0;
    QTest::newRow("hex range edit") << "MemEdit040_047h" << true << false << 40 << 47 << true << 0;
    QTest::newRow("prefix in any case") << "MEMLIST028" << true << true << 28 << 28 << false << 0;
    // The prefix may be in any case, but the suffix letters may not. A capital H or T leaves the
    // name bound, as a decimal edit or a plain list.
    QTest::newRow("capital H is not hex") << "MemEdit006H" << true << false << 6 << 6 << false << 0;
    QTest::newRow("capital T is not translated")
        << "MemList005T1" << true << true << 5 << 5 << false << 0;
    // For names that are not bound, the values after the second column are fillers: naming()
    // returns before it reads them.
    QTest::newRow("a label") << "Label000" << false << false << 0 << 0 << false << 0;
    QTest::newRow("no digits") << "MemEditxyz" << false << false << 0 << 0 << false << 0;
}

void TestModel::naming()
{
    QFETCH(QString, name);
    QFETCH(bool, bound);
    const auto b = bindingOf(name);
    QCOMPARE(b.has_value(), bound);
    // There is no binding to read past this point, and going on would dereference an empty
    // optional.
    if (!bound)
        return;
    QTEST(b->isList(), "isList");
    QTEST(b->field.first(), "first");
    QTEST(b->field.last(), "last");
    QTEST(b->hexadecimal, "hex");
    QTEST(b->translation, "table");
    // The same grammar read from the narrow names of the window's table.
    const QByteArray narrow = name.toLatin1();
    // The view does not own its characters, so the Latin-1 copy is kept in a named variable that
    // outlives the call. The comparison is between whole bindings, which also covers parts that
    // have no column.
    QVERIFY(parseControlName(std::string_view(narrow.constData(), std::size_t(narrow.size()))) ==
            b);
}

void TestModel::records_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<quint64>("minimum");
    QTest::addColumn<quint64>("maximum");
    QTest::addColumn<QString>("designedText");
    QTest::addColumn<int>("designedItem");
    // An edit has a designed text and -1 for its item; a list, as in the last row, has an empty
    // text and an item.
    QTest::newRow("range edit") << "MemEdit020_023"
                                << "020-023"
                                << "Site Code" << quint64(0) << quint64(4294967295u) << "1" << -1;
    QTest::newRow("hexadecimal edit")
        << "MemEdit040_047h"
        << "040-047"
        << "Default Custom Pattern" << quint64(0) << ~quint64(0) << "FFFFFFFFFFFFFFFF" << -1;
    // Location 5 is 255 in DefaultImage, and translation() shows that byte 255 in table 1 is item
    // 0, the item expected here.
    QTest::newRow("translated list")
        << "MemList005t1"
        << "005"
        << "Force Delvo or Weigand mode" << quint64(0) << quint64(255) << "" << 0;
}

void TestModel::records()
{
    // Every control of the headless set carries the record of its own table row.
    HeadlessControls controls;
    QCOMPARE(controls.count(), int(controlRecords().size()));
    // Addresses are compared, not contents: a control has to refer to the table's own row, in
    // table order, and an equal copy would fail.
    for (int i = 0; i < controls.count(); ++i)
        QCOMPARE(&controls.at(i).record(), &controlRecords()[std::size_t(i)]);

    QFETCH(QString, name);
    const ControlRecord* record = findControlRecord(name);
    // A name without a record gives a null pointer, and the test stops here before the lines below
    // use it.
    QVERIFY(record);
    QCOMPARE(&controls.find(name)->record(), record);
    QTEST(record->key, "key");
    QTEST(record->caption, "caption");
    QTEST(quint64(record->minimum), "minimum");
    QTEST(quint64(record->maximum), "maximum");
    QTEST(record->designedText(), "designedText");
    QTEST(record->designedItemIndex(), "designedItem");
}

void TestModel::recordValues_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Bytes>("changes"); // over DefaultImage
    QTest::addColumn<int>("item");      // lists: the item that stands for the byte
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("fileUndocumented");
    // The eight bytes make 0x00000001000000AB, since 171 is 0xAB. The text drops the leading zeros
    // but keeps those between the 1 and AB.
    QTest::newRow("hexadecimal edit")
        << "MemEdit040_047h"
        << Bytes{{40, 0}, {41, 0}, {42, 0}, {43, 1}, {44, 0}, {45, 0}, {46, 0}, {47, 171}} << -1
        << "1000000AB"
        << "1000000AB"
        << "1000000AB";
    // The bytes 0, 1, 0, 2 give 1 * 65536 + 2 = 65538.
    QTest::newRow("decimal field of four bytes")
        << "MemEdit020_023" << Bytes{{20, 0}, {21, 1}, {22, 0}, {23, 2}} << -1 << "65538"
        << "65538"
        << "65538";
    // The window shows the item's caption, while the file holds the item's number, neither of them
    // the byte 212.
    QTest::newRow("translated list")
        << "MemList032t3" << Bytes{{32, 212}} << 4 << "8 bit burst (no * or #)"
        << "4"
        << "4";
    // An unknown byte falls back to item 0, so the file text "0" no longer tells that the location
    // held 77.
    QTest::newRow("translated list, a byte no entry holds")
        << "MemList029t1" << Bytes{{29, 77}} << 0 << "Send max value"
        << "0"
        << "0";
    // The item and the shown text keep the number 9 but the file text is 7, so one cannot be
    // worked out from the other.
    QTest::newRow("plain list, a byte no item shows") << "MemList000" << Bytes{{0, 9}} << 9 << "9"
                                                      << "7"
                                                      << "7";
    // The item is known and shown by its caption, but the file text is -1 unless fileText() is
    // given true, which lets the item number 2 through.
    QTest::newRow("the undocumented item")
        << "MemList060t5" << Bytes{{60, 232}} << 2 << "Custom Preamble"
        << "-1"
        << "2";
}

void TestModel::recordValues()
{
    QFETCH(QString, name);
    QFETCH(Bytes, changes);
    // The changes go over a copy of the defaults, so locations a row does not mention keep valid
    // values when the whole image is shown below.
    Image image = DefaultImage;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        image[std::size_t(it.key())] = std::uint8_t(it.value());
    const ControlRecord& record = *findControlRecord(name);
    // Edits have no items; the -1 in their rows is a filler that is not compared.
    if (record.isList())
        QTEST(record.itemFor(record.byteIn(image)), "item");
    QTEST(record.shownText(image), "shown");
    QTEST(record.fileText(image, false), "file");
    QTEST(record.fileText(image, true), "fileUndocumented");
    // What a control showing the image holds.
    HeadlessControls controls;
    // The model works on the controls it is given, so they are declared first and, being destroyed
    // in reverse order, outlive it.
    SettingsModel model(controls);
    model.ShowImage(image);
    // The control reached through the model must give the same text as the record asked directly
    // with false.
    QTEST(controls.find(name)->fileText(), "file");
}

void TestModel::textForms_data()
{
    QTest::addColumn<quint64>("value");
    QTest::addColumn<bool>("hex");
    QTest::addColumn<QString>("text");
    QTest::newRow("decimal zero") << quint64(0) << false << "0";
    QTest::newRow("decimal signed max")
        << quint64(9223372036854775807u) << false << "9223372036854775807";
    // Dropping leading zeros must still leave one digit for zero.
    QTest::newRow("hex zero") << quint64(0) << true << "0";
    QTest::newRow("hex below 2^32") << quint64(0xABCDEFu) << true << "ABCDEF";
    QTest::newRow("hex 2^32") << (quint64(1) << 32) << true << "100000000";
    // The low 32 bits are just 1 here, and their seven leading zeros have to stay because a digit
    // stands before them.
    QTest::newRow("hex 2^32 + 1 keeps inner zeros")
        << ((quint64(1) << 32) + 1) << true << "100000001";
    QTest::newRow("hex max") << ~quint64(0) << true << "FFFFFFFFFFFFFFFF";
}

void TestModel::textForms()
{
    QFETCH(quint64, value);
    QFETCH(bool, hex);
    QFETCH(QString, text);
    QCOMPARE(FormatFieldValue(value, hex), text);
    QCOMPARE(quint64(readFieldText(text, hex).value()), value);
    // Hexadecimal digits are read in either case, though they are written in capitals. For the
    // decimal rows this repeats the check above.
    QCOMPARE(quint64(readFieldText(text.toLower(), hex).value()), value);
}

void TestModel::unreadableTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hex");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("spaces only") << "  " << false;
    QTest::newRow("inner space") << "1 2" << false;
    QTest::newRow("trailing letter") << "12a" << false;
    // This is 2^63, one more than the largest decimal that textForms() reads back.
    QTest::newRow("beyond signed 64 bits") << "9223372036854775808" << false;
    QTest::newRow("hex empty") << "" << true;
    // Sixteen hexadecimal digits fill 64 bits, so a seventeenth is refused and not cut off.
    QTest::newRow("hex seventeen digits") << "12345678901234567" << true;
    QTest::newRow("hex with sign") << "-1" << true;
}

void TestModel::unreadableTexts()
{
    QFETCH(QString, text);
    QFETCH(bool, hex);
    // Unreadable text gives no value at all, which keeps it apart from a field that reads as 0.
    QVERIFY(!readFieldText(text, hex).has_value());
}

void TestModel::signedDecimalTexts()
{
    // Leading spaces and a sign are part of the decimal form.
    QCOMPARE(quint64(readFieldText(" +12", false).value()), quint64(12));
    // The signed -1 comes back as its two's complement pattern, all 64 bits set, the same value
    // that FFFFFFFFFFFFFFFF gives in hexadecimal.
    QCOMPARE(quint64(readFieldText("-1", false).value()), ~quint64(0));
}

void TestModel::visibleNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "/dev/ttyUSB0"
                           << "/dev/ttyUSB0";
    QTest::newRow("Windows path, backslashes kept") << "C:\\Site\\gate.ktx_qz"
                                                    << "C:\\Site\\gate.ktx_qz";
    QTest::newRow("letters beyond ASCII")
        << QString::fromUtf8("caf\xc3\xa9") << QString::fromUtf8("caf\xc3\xa9");
    QTest::newRow("escape sequence") << "a\x1b[2Jb"
                                     << "a\\x1B[2Jb";
    // The NUL is appended as a QChar because one inside the literal would end the string there and
    // never reach visibleText().
    QTest::newRow("line breaks, tab, NUL")
        << QString("a\r\n\tb") + QChar(0) << "a\\x0D\\x0A\\x09b\\x00";
    QTest::newRow("DEL and C1 controls")
        << QString("x") + QChar(0x7F) + QChar(0x9B) + QChar(0x85) << "x\\x7F\\x9B\\x85";
    QTest::newRow("bidirectional overrides")
        << QString("gate") + QChar(0x202E) + "zq_xtk.exe" + QChar(0x2066) + QChar(0x2029)
        << "gate\\u202Ezq_xtk.exe\\u2066\\u2029";
    // 0xDCE9 is 0xDC00 + 0xE9, a byte kept as a lone surrogate, and is shown as that byte. 0xDC41
    // would stand for 0x41, plain ASCII, so it is shown as a surrogate. The x keeps 0xD800 and
    // 0xDC41 from forming a valid pair.
    QTest::newRow("a file name's byte that is not UTF-8, and lone surrogates")
        << QString("tty") + QChar(0xDCE9) + QChar(0xD800) + "x" + QChar(0xDC41)
        << "tty\\xE9\\uD800x\\uDC41";
    // In UTF-16 this character is a surrogate pair, so surrogates may be escaped only when they
    // stand alone.
    QTest::newRow("a character beyond the first plane stays")
        << QString::fromUtf8("gate \xF0\x9F\x94\x91") << QString::fromUtf8("gate \xF0\x9F\x94\x91");
    // Space is one above 0x1F, the tilde one below 0x7F and 0xA0 one above 0x9F, so a range check
    // that is off by one fails here.
    QTest::newRow("just above and below the control ranges")
        << QString(" ~") + QChar(0xA0) + QChar(0x2030)
        << QString(" ~") + QChar(0xA0) + QChar(0x2030);
}

void TestModel::visibleNames()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QCOMPARE(visibleText(name), shown);
}

// The guiless main creates a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TestModel)
#include "tst_model.moc"
