/*
 * Moves settings between the byte images and the bound controls, and guards what is typed into the
 * edits. An image reaches the controls through ShowImage; what a control holds is stored in
 * m_memoryImage through runExitHandler, which picks the store for an edit or a list. While an edit
 * is in use, MemEditChange judges its changes and falls back on m_snapshot when a value is too
 * large. The edits share that one snapshot, so MemEditEnter has to run first on the edit being
 * entered.
 */
#include "model/settings_model.h"

#include "model/binding.h"
#include "model/conversion.h"
#include "model/fields.h"

namespace ktxqz {

SettingsModel::SettingsModel(BoundControls& controls) : m_controls(controls)
{
    for (int i = 0; i < m_controls.count(); ++i)
        m_controls.at(i).setChangeHook([this](BoundControl& edit) { MemEditChange(edit); });
}

void SettingsModel::setSeriesRevision(char series, char revision)
{
    m_seriesChar = series;
    m_revisionChar = revision;
}

QString seriesText(char series, char revision)
{
    return QString(QChar::fromLatin1(series)) + QChar::fromLatin1(revision);
}

QString SettingsModel::seriesText() const
{
    // The namespace is needed: inside the class the plain name finds the member, which takes no
    // arguments and hides the free function.
    return ktxqz::seriesText(m_seriesChar, m_revisionChar);
}

namespace {

void showEdit(BoundControl& edit, const ControlRecord& r, const Image& image)
{
    const QString text = r.editText(image);
    // With a maximum of 32, a byte of 32 takes the guarded path and a byte of 40 does not:
    // MemEditChange would answer 40 by putting back the snapshot's text, possibly that of another
    // edit.
    if (FieldValue(image, r.field()) <= r.maximum) {
        edit.setText(text); // judged by the change guard like any other change
        return;
    }
    // Only a keypad can hold a value above the field's range. Show it as read so the installer
    // sees what the keypad holds; the focus-loss store brings it into range.
    ChangeHandlerSwap swap(edit);
    edit.setText(text);
}

} // namespace

void SettingsModel::ShowImage(const Image& image)
{
    for (int i = 0; i < m_controls.count(); ++i) {
        BoundControl& control = m_controls.at(i);
        const ControlRecord& r = control.record();
        if (r.isEdit())
            showEdit(control, r, image);
        else
            control.setItemIndex(r.selectedItem(r.byteIn(image), control.itemCount()));
    }
}

void SettingsModel::ResetToDefaults()
{
    m_memoryImage = DefaultImage;
    ShowImage(m_memoryImage);
}

// The bytes are taken over as read, without clamping: one above its field's maximum stays in
// m_memoryImage until MemEditExit stores that edit.
void SettingsModel::AdoptReadBuffer()
{
    ShowImage(m_readBuffer);
    m_memoryImage = m_readBuffer;
}

void SettingsModel::MemListExit(BoundControl& list)
{
    const ControlRecord& r = list.record();
    if (!r.isList())
        return;
    const int item = list.itemIndex();
    auto& byte = m_memoryImage[static_cast<std::size_t>(r.field().first())];
    if (r.translation() == 0) {
        if (item >= 0)
            byte = static_cast<std::uint8_t>(item);
        return;
    }
    // A translated list with no selection keeps the byte it was shown with.
    const auto entries = TranslationTable(r.translation());
    // The size check also covers an unknown table number, whose span is empty, so nothing is
    // stored. With table 5, item 2 is the last one accepted.
    if (item >= 0 && static_cast<std::size_t>(item) < entries.size())
        byte = ByteForItem(r.translation(), item);
}

std::optional<Failure> SettingsModel::MemEditExit(BoundControl& edit)
{
    const ControlRecord& r = edit.record();
    if (!r.isEdit())
        return std::nullopt;
    ChangeHandlerSwap swap(edit);
    const std::uint64_t minimum = r.minimum;
    const std::uint64_t maximum = r.maximum;
    const bool hex = r.hexadecimal();

    std::uint64_t value = minimum;
    if (hex) {
        if (!edit.text().isEmpty()) {
            const auto read = readFieldText(edit.text(), true);
            if (!read)
                return Failure{conversionErrorText(edit.text(), true)};
            value = std::max(std::min(*read, maximum), minimum);
        }
        edit.setText(FormatFieldValue(value, true));
    } else {
        if (edit.text().isEmpty())
            edit.setText(FormatFieldValue(minimum, false));
        // The decimal branch corrects the text and reads it back, so the value stored is the one
        // on show. With a range of 8 to 64, 90 becomes 64 and 3 becomes 8; a number already in
        // range is not reformatted.
        auto read = readFieldText(edit.text(), false);
        if (!read)
            return Failure{conversionErrorText(edit.text(), false)};
        if (*read > maximum)
            edit.setText(FormatFieldValue(maximum, false));
        read = readFieldText(edit.text(), false);
        if (*read < minimum)
            edit.setText(FormatFieldValue(minimum, false));
        value = *readFieldText(edit.text(), false);
    }
    StoreFieldValue(m_memoryImage, r.field(), value);
    return std::nullopt;
}

std::optional<Failure> SettingsModel::runExitHandler(BoundControl& control)
{
    if (control.record().isEdit())
        return MemEditExit(control);
    MemListExit(control);
    return std::nullopt;
}

// Without this the snapshot could still hold another edit's text, and the first rejected change
// would put that text here.
void SettingsModel::MemEditEnter(BoundControl& edit)
{
    m_snapshot.text = edit.text();
    refreshCaret(edit);
}

void SettingsModel::refreshCaret(const BoundControl& edit)
{
    m_snapshot.caretPosition = edit.caretPosition();
    m_snapshot.selectionLength = edit.selectionLength();
}

bool SettingsModel::MemEditKeyPress(const BoundControl& edit, QChar typed) const
{
    const char16_t c = typed.unicode();
    if (c >= u'0' && c <= u'9')
        return true;
    // Backspace, and the control characters of copy, paste, cut and undo.
    if (c == 8 || c == 3 || c == 22 || c == 24 || c == 26)
        return true;
    if (edit.record().hexadecimal())
        return (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    return false;
}

void SettingsModel::MemEditChange(BoundControl& edit)
{
    const ControlRecord& r = edit.record();
    if (!r.isEdit())
        return;
    const QString text = edit.text();
    // An empty text, or one that does not read (only a paste brings one), is accepted here;
    // the focus-loss store deals with it.
    const std::uint64_t value = readFieldText(text, r.hexadecimal()).value_or(0);
    // An unreadable text counts as 0 and so passes. The minimum is left to MemEditExit, because
    // typing 12 into a field that starts at 8 passes through 1.
    if (text.isEmpty() || value <= r.maximum) {
        m_snapshot.text = text;
        refreshCaret(edit);
        return;
    }
    ChangeHandlerSwap swap(edit);
    // The text goes back first, since the caret and selection are positions within it. With a
    // maximum of 64, typing 5 after 6 gives 65 and the edit returns to 6.
    edit.setText(m_snapshot.text);
    edit.setCaretPosition(m_snapshot.caretPosition);
    edit.setSelectionLength(m_snapshot.selectionLength);
}

void SettingsModel::offerCustomPreamble()
{
    BoundControl* list = m_controls.find(QString::fromLatin1(kCustomPreambleList));
    // Table 5 has three entries, so a list of two items gains one and a second call finds it full.
    if (list && list->itemCount() < static_cast<int>(TranslationTable(5).size()))
        list->appendItem(QString::fromLatin1(kCustomPreambleItem));
}

} // namespace ktxqz
