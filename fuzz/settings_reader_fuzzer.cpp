// Feeds arbitrary bytes to the settings-file reader over a headless control set, and checks
// what must hold whatever a file holds: every edit shows a number within its field's range and
// MemoryImage holds that number, every list shows one of its items, and reading the same bytes
// in small pieces gives exactly what reading them at once gives.
#include "binding.h"
#include "conversion.h"
#include "fields.h"
#include "settings_file.h"
#include "settings_reader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace ktxqz;

namespace {

struct Keypad {
    HeadlessControls controls;
    SettingsModel model{controls};
};

[[noreturn]] void fail(const char* what, const QString& control)
{
    std::fprintf(stderr, "settings reader: %s (%s)\n", what, qPrintable(control));
    std::abort();
}

void checkControls(Keypad& keypad)
{
    for (int i = 0; i < keypad.controls.count(); ++i) {
        BoundControl& control = keypad.controls.at(i);
        const auto b = bindingOf(control.name());
        if (!b)
            fail("control without a binding", control.name());
        if (control.changeHandler() != ChangeHandler::MemEditChange)
            fail("change guard not put back", control.name());
        if (b->isList()) {
            if (control.itemIndex() < 0 || control.itemIndex() >= control.itemCount())
                fail("list without an item", control.name());
            continue;
        }
        const auto value = readFieldText(control.text(), b->hexadecimal);
        if (!value)
            fail("edit text that does not read", control.name());
        if (*value < FieldMinimum(b->first, b->last) || *value > FieldMaximum(b->first, b->last))
            fail("edit value out of range", control.name());
        if (FieldValue(keypad.model.MemoryImage(), b->first, b->last) != *value)
            fail("MemoryImage does not hold the edit's value", control.name());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    Keypad whole;
    const LoadReport report = loadSettings(bytes, whole.model);
    checkControls(whole);

    Keypad pieces;
    SettingsReader reader(pieces.model);
    qsizetype at = 0;
    for (qsizetype step = 1; at < bytes.size(); step = step % 7 + 1) {
        const qsizetype length = std::min(step, bytes.size() - at);
        reader.feed(bytes.sliced(at, length));
        at += length;
    }
    reader.finish();
    if (pieces.model.MemoryImage() != whole.model.MemoryImage())
        fail("pieces give another MemoryImage", {});
    for (int i = 0; i < whole.controls.count(); ++i) {
        BoundControl& a = whole.controls.at(i);
        BoundControl& b = pieces.controls.at(i);
        if (a.text() != b.text() || a.itemIndex() != b.itemIndex())
            fail("pieces give another value", a.name());
    }
    if (reader.report().entriesApplied != report.entriesApplied ||
        reader.report().headerFound != report.headerFound)
        fail("pieces give another report", {});
    return 0;
}
