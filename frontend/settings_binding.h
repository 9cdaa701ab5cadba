// The one table that ties the controls of the settings panes to the members
// of the engine's settings object: which control shows which member, by
// which rule, and for which gametic phase. Showing the settings walks it in
// order; the reverse transfer reads the same rows.
#pragma once

#include <variant>

#include "settings/settings.h"

namespace binding {

// A member of the settings object, whatever its type.
using Member = std::variant<int settings::*, double settings::*, bool settings::*, my_string settings::*>;

double value_of(const settings& s, const Member& m);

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
};

// Which phase state of the open project a row applies to.
enum Phase { ANY_PHASE, PHASE_KNOWN, PHASE_UNKNOWN };

struct Row {
    const char* control;
    Member member;
    Rule rule;
    int arg;
    Phase phase;
};

// The rows in the order in which the controls are set.
const Row* rows(int& count);

} // namespace binding
