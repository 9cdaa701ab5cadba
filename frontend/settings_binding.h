// The one table that ties the controls of the settings panes to the members
// of the engine's settings object: which control shows which member, by
// which rule, and for which gametic phase; and which control the member is
// taken back from, by which conversion, adding which bit of TaskNumber.
// Showing the settings walks the table in order. Taking them back walks it
// too, but there no row depends on another: each reads controls only (a few
// rules of settings_save.cpp read neighbouring controls themselves), and bits
// are or-ed into TaskNumber, so that two rows of one bit count it once.
#pragma once

#include <variant>

#include "settings/settings.h"

namespace binding {

// A member of the settings object, whatever its type.
using Member = std::variant<int settings::*, double settings::*, bool settings::*, my_string settings::*>;

double value_of(const settings& s, const Member& m);
// Sets a number member (a text member is left as it is).
void assign(settings& s, const Member& m, double value);

enum Rule {
    NUMBER,           // the number as decimal text into an edit
    CHECKED,          // checked when the member is non-zero
    CHECKED_IS_1,     // checked when the member equals 1
    TASK_BIT,         // checked when TaskNumber has bit `arg` (the member is TaskNumber)
    CHECKED_AND_BIT,  // checked when the member is non-zero and TaskNumber has bit `arg`
    CHECKED_OR_BIT,   // checked when the member is non-zero or TaskNumber has bit `arg`
    PERCENT,          // the number times 100 into an edit
    SPIN,             // the value of a spin edit
    TEXT,             // the member's text into a label
    SPECIAL,          // a rule of its own, named by the control (settings_load.cpp)
    NOT_SHOWN,        // a row of the reverse transfer only
};

// How a member is taken back from its control; a gate, when the row names
// one, must be enabled for a box to count.
enum Save {
    NOT_SAVED,
    REAL,          // the text as a real number
    INT,           // the text as a decimal integer
    INT_VIA_REAL,  // the text as a real number, truncated toward zero ("1e5" is 100000)
    BOX,           // 1 when checked (and the gate enabled), else 0; `bit` added when 1
    BIT_ONLY,      // no member: `bit` added when checked
    CONSTANT,      // the member is set to `bit`, whatever the controls show
    HUNDREDTH,     // the text as a real number, times 0.01 (a percentage)
    SAVE_SPECIAL,  // a conversion of its own, named by the control (settings_save.cpp)
};

// Which phase state of the open project a row applies to.
// SAME_PHASE: the reverse transfer applies the row in the phase state of the
// showing.
enum Phase { ANY_PHASE, PHASE_KNOWN, PHASE_UNKNOWN, SAME_PHASE };

struct Row {
    const char* control;
    Member member;
    Rule rule;
    int arg;
    Phase phase;
    Save save = NOT_SAVED;
    int bit = 0;
    Phase save_phase = SAME_PHASE;
    const char* gate = nullptr;
};

// The rows in the order in which the controls are set.
const Row* rows(int& count);

} // namespace binding
