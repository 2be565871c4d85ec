// The settings of one keypad as the tool holds them: the working image that is sent, the
// buffer a bulk read fills, the series and revision last reported, and the logic that moves
// values between the images and the bound controls (showing, focus-loss stores, entry guards).
//
// Names in PascalCase (MemoryImage, ReadBuffer, MemEditExit, ShowImage, and across the tool
// FieldValue, GetButtonClick, SendWithParity, ...) are the tool's established names for these
// images, controls and steps, kept as they are on purpose; every other name follows Qt's
// camelCase.
#pragma once

#include "model/bound_controls.h"
#include "model/edit_snapshot.h"
#include "model/memory_map.h"
#include "model/message_text.h"
#include "model/tables.h"

#include <QString>
#include <optional>

namespace ktxqz {

// A keypad's series and revision as the series box shows them, such as "1a".
QString seriesText(char series, char revision);

class SettingsModel {
public:
    // Installs the change guard on every edit of `controls`; the controls must outlive the model.
    explicit SettingsModel(BoundControls& controls);
    SettingsModel(const SettingsModel&) = delete;
    SettingsModel& operator=(const SettingsModel&) = delete;

    BoundControls& controls() { return m_controls; }

    Image& MemoryImage() { return m_memoryImage; }
    const Image& MemoryImage() const { return m_memoryImage; }
    Image& ReadBuffer() { return m_readBuffer; }
    const Image& ReadBuffer() const { return m_readBuffer; }

    char SeriesChar() const { return m_seriesChar; }
    char RevisionChar() const { return m_revisionChar; }
    void setSeriesRevision(char series, char revision);
    // The series box text: series then revision, such as "1a".
    QString seriesText() const;

    // Images to controls.
    void ShowImage(const Image& image);
    void ResetToDefaults();
    void AdoptReadBuffer();

    // Focus-loss stores. MemEditExit fails with the conversion error message when the text does
    // not read as a number; MemoryImage and the text are then left as they were.
    void MemListExit(BoundControl& list);
    [[nodiscard]] std::optional<Failure> MemEditExit(BoundControl& edit);
    // The control's own focus-loss handler, MemEditExit or MemListExit by its name.
    std::optional<Failure> runExitHandler(BoundControl& control);

    // Entry guards of the memory edits.
    void MemEditEnter(BoundControl& edit);
    // The key filter: true when the typed character may reach the edit.
    bool MemEditKeyPress(const BoundControl& edit, QChar typed) const;
    void MemEditChange(BoundControl& edit);
    void MemEditKeyUpDown(BoundControl& edit) { refreshCaret(edit); }
    void MemEditMouseUpDown(BoundControl& edit) { refreshCaret(edit); }
    void MemEditMouseMove(BoundControl& edit) { refreshCaret(edit); }
    const EditSnapshot& editSnapshot() const { return m_snapshot; }

    // What "/showundocumented" does to the controls: MemList060t5 offers "Custom Preamble",
    // once however often it is asked.
    void offerCustomPreamble();

private:
    void refreshCaret(const BoundControl& edit);

    BoundControls& m_controls;
    Image m_memoryImage = DefaultImage;
    Image m_readBuffer{};
    char m_seriesChar = '1';
    char m_revisionChar = 'a';
    EditSnapshot m_snapshot; // the last accepted text of the memory edits, shared by all
};

} // namespace ktxqz
