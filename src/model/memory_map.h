// The 28 memory controls of the main window in their creation order, with what a person sees
// of each: its label, its list items or edit length, and where it stands. The window builds
// its controls from this table and the headless control set mirrors it; which memory a control
// shows is read from its name alone (binding.h).
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace ktxqz {

enum class Page { General, Weigand, Delvo };
enum class Panel { None, AdvancedWeigand, UndocumentedDelvo };

struct ControlSpec {
    const char* name;
    const char* labelName;
    const char* caption;
    Page page;
    Panel panel;
    int column;    // 0 left-hand column, 1 right-hand column (0 inside a panel)
    int row;       // rows are 48 pixels apart, from the top of the page or panel
    int maxLength; // edits only
    std::span<const char* const> items; // lists only
};

inline constexpr const char* kWireItems[] = {
    "Nothing controlled",
    "Green LED",
    "Red LED",
    "Green & Red LED",
    "Buzzer",
    "Green LED + Buzzer",
    "Red LED + Buzzer",
    "Green & Red LED + Buzzer",
};
inline constexpr const char* kModeItems[] = {"Select via Pink Wire", "Always in Delvo mode",
                                             "Always in Weigand mode"};
inline constexpr const char* kFeedbackItems[] = {"Beep & flash red LED", "Flash red LED only",
                                                 "Beep only", "Do nothing"};
inline constexpr const char* kParityItems[] = {"Start & End Even", "Start Odd & End Even",
                                               "Start Even & End Odd", "Start & End Odd"};
inline constexpr const char* kErrorItems[] = {"Send max value", "Send 0", "Don't send any code"};
inline constexpr const char* kBurstItems[] = {"Standard", "4 bit burst", "4 bit burst (no * or #)",
                                              "8 bit burst", "8 bit burst (no * or #)"};
inline constexpr const char* kLsbItems[] = {"MSB First (LSB Last)", "LSB First"};
inline constexpr const char* kDelvoModeItems[] = {"External", "Internal"};
inline constexpr const char* kDtaItems[] = {"Only after data send", "Always", "Never"};
inline constexpr const char* kZeroesItems[] = {"Don't add leading zeroes", "Add leading zeroes"};
inline constexpr const char* kStarItems[] = {"* key is normal", "* key activates D0 or DTA"};

// The item "/showundocumented" appends to MemList060t5.
inline constexpr char kCustomPreambleItem[] = "Custom Preamble";
inline constexpr char kCustomPreambleList[] = "MemList060t5";

// Built by a lambda so the rows' short names for pages and panels stay inside it.
inline constexpr std::array<ControlSpec, 28> kMemoryControls = [] {
    using P = Page;
    using X = Panel;
    // clang-format off
    return std::array<ControlSpec, 28>{{
    {"MemList000", "Label000", "Blue wire control (mem 000)", P::General, X::None, 0, 0, 0, kWireItems},
    {"MemList001", "Label001", "Orange wire control (mem 001)", P::General, X::None, 0, 1, 0, kWireItems},
    {"MemList002", "Label002", "Brown wire control (mem 002)", P::General, X::None, 0, 2, 0, kWireItems},
    {"MemList003", "Label003", "Light Green wire control (mem 003)", P::General, X::None, 0, 3, 0, kWireItems},
    {"MemEdit006", "Label006", "Key press timeout (mem 006)", P::General, X::None, 0, 6, 3, {}},
    {"MemList008t2", "Label008", "Key press feedback (mem 008)", P::General, X::None, 1, 0, 0, kFeedbackItems},
    {"MemList004", "Label004", "Pink wire control (mem 004)", P::General, X::None, 0, 4, 0, kWireItems},
    {"MemList005t1", "Label005", "Force Delvo or Weigand mode (mem 005)", P::General, X::None, 0, 5, 0, kModeItems},
    {"MemEdit007", "Label007", "Auto send key count (mem 007)", P::General, X::None, 0, 7, 3, {}},
    {"MemEdit024", "Label024", "No. Bits in Site Code (mem 024)", P::Weigand, X::None, 0, 1, 2, {}},
    {"MemEdit025", "Label025", "No. Bits in User Code (mem 025)", P::Weigand, X::None, 0, 2, 2, {}},
    {"MemEdit026", "Label026", "No. Bits for Start Parity (mem 026)", P::Weigand, X::None, 0, 3, 3, {}},
    {"MemEdit027", "Label027", "No. Bits for End Parity (mem 027)", P::Weigand, X::None, 0, 4, 3, {}},
    {"MemList028", "Label028", "Parity Polarity (mem 028)", P::Weigand, X::None, 0, 5, 0, kParityItems},
    {"MemEdit020_023", "Label020_023", "Site Code (mem 020-023)", P::Weigand, X::None, 0, 0, 10, {}},
    {"MemList029t1", "Label029", "Error Handling (mem 029)", P::Weigand, X::None, 0, 6, 0, kErrorItems},
    {"MemEdit033", "Label033", "Custom total no. of bits (mem 033)", P::Weigand, X::AdvancedWeigand, 0, 0, 3, {}},
    {"MemList034t4", "Label034", "LSB transmitted first (mem 034)", P::Weigand, X::AdvancedWeigand, 0, 1, 0, kLsbItems},
    {"MemEdit035", "Label035", "Site Code start bit no. (mem 035)", P::Weigand, X::AdvancedWeigand, 0, 2, 3, {}},
    {"MemEdit036", "Label036", "User Code start bit no. (mem 036)", P::Weigand, X::AdvancedWeigand, 0, 3, 3, {}},
    {"MemEdit040_047h", "Label040_047", "Default Custom Pattern (mem 040-047)", P::Weigand, X::AdvancedWeigand, 0, 4, 16, {}},
    {"MemList032t3", "Label032", "Burst Mode (mem 032)", P::Weigand, X::None, 0, 7, 0, kBurstItems},
    {"MemList060t5", "Label060", "Internal/External mode Delvo keypad (mem 060)", P::Delvo, X::None, 0, 0, 0, kDelvoModeItems},
    {"MemList061t1", "Label061", "Process received DTA chars mode (mem 061)", P::Delvo, X::None, 0, 1, 0, kDtaItems},
    {"MemList100t4", "Label100", "Send leading zeroes with auto send Delvo code (mem 100)", P::Delvo, X::UndocumentedDelvo, 0, 0, 0, kZeroesItems},
    {"MemList102t4", "Label102", "* key operates D0 or DTA (mem 102)", P::Delvo, X::UndocumentedDelvo, 0, 2, 0, kStarItems},
    {"MemEdit103", "Label103", "Operate time (seconds) when * key pressed (mem 103)", P::Delvo, X::UndocumentedDelvo, 0, 3, 3, {}},
    {"MemEdit101", "Label101", "Preamble character (mem 101)", P::Delvo, X::UndocumentedDelvo, 0, 1, 3, {}},
}};
    // clang-format on
}();

// The table row of the control called `name`, or null.
inline constexpr const ControlSpec* findControlSpec(std::string_view name)
{
    for (const ControlSpec& design : kMemoryControls)
        if (name == design.name)
            return &design;
    return nullptr;
}

} // namespace ktxqz
