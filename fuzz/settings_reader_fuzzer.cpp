// Feeds arbitrary bytes to the settings-file reader over a headless control set, and checks
// what must hold whatever a file holds: every edit shows a number within its field's range and
// MemoryImage holds that number, every list shows one of its items, and reading the same bytes
// in small pieces gives exactly what reading them at once gives.
#include "files/settings_file.h"
#include "files/settings_reader.h"
#include "model/binding.h"
#include "model/conversion.h"
#include "model/fields.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace ktxqz;

namespace {

[[noreturn]] void fail(const char* what, const QString& control)
{
    std::fprintf(stderr, "settings reader: %s (%s)\n", what, qPrintable(control));
    std::abort();
}

// A headless control set with its model and a reader into it. Making one costs far more than
// reading a typical input, so each is made once per process, and after every input its
// controls get back the very texts they were made with. Sharing those texts (rather than
// formatting the defaults again) leaves no allocation behind an input, so libFuzzer's leak
// check, which runs after any input that ends with more allocations than it began with, stays
// quiet instead of scanning the heap after most inputs.
class Keypad {
public:
    Keypad()
    {
        for (int i = 0; i < controls.count(); ++i) {
            BoundControl& control = controls.at(i);
            m_fresh.push_back({control.text(), control.itemIndex()});
        }
    }

    HeadlessControls controls;
    SettingsModel model{controls};

    SettingsReader& reader()
    {
        m_reader.restart();
        return m_reader;
    }

    // Puts the factory defaults back, as the controls were made.
    void restore()
    {
        model.MemoryImage() = DefaultImage;
        for (int i = 0; i < controls.count(); ++i) {
            BoundControl& control = controls.at(i);
            const State& fresh = m_fresh[std::size_t(i)];
            if (control.record().isList()) {
                control.setItemIndex(fresh.itemIndex);
            } else if (control.text() != fresh.text) {
                ChangeHandlerSwap quiet(control);
                control.setText(fresh.text);
            }
        }
    }

    // Checks what must hold after any input: every edit shows a number within its field's
    // range and MemoryImage holds that number, every list shows one of its items.
    void check()
    {
        for (int i = 0; i < controls.count(); ++i) {
            BoundControl& control = controls.at(i);
            const ControlRecord& r = control.record();
            if (control.changeHandler() != ChangeHandler::MemEditChange)
                fail("change guard not put back", control.name());
            if (r.isList()) {
                if (control.itemIndex() < 0 || control.itemIndex() >= control.itemCount())
                    fail("list without an item", control.name());
                continue;
            }
            const QString text = control.text();
            const auto value = readFieldText(text, r.hexadecimal());
            if (!value)
                fail("edit text that does not read", control.name());
            if (*value < FieldMinimum(r.field()) || *value > FieldMaximum(r.field()))
                fail("edit value out of range", control.name());
            if (FieldValue(model.MemoryImage(), r.field()) != *value)
                fail("MemoryImage does not hold the edit's value", control.name());
        }
    }

private:
    // A control as the factory defaults show it.
    struct State {
        QString text;
        int itemIndex = -1;
    };

    std::vector<State> m_fresh;
    SettingsReader m_reader{model};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    static Keypad whole;
    static Keypad pieces;

    SettingsReader& once = whole.reader();
    once.feed(bytes);
    once.finish();
    const LoadReport report = once.report();
    whole.check();

    SettingsReader& reader = pieces.reader();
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
    whole.restore();
    pieces.restore();
    return 0;
}
