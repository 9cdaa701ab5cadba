// Column output of the result tables of the data model. Numbers are formatted
// in the C numeric locale (c_snprintf), whatever locale the stream carries, and
// right-aligned in their column the way the stream manipulators would do it.
#pragma once

#include <cstdio>
#include <ios>
#include <ostream>

#include "../foundation/platform.h"

// text right-aligned in a field of `width` characters (never cut).
inline void put_right(std::ostream& out, const char* text, int width) {
    int n = 0;
    while (text[n])
        ++n;
    for (int k = n; k < width; ++k)
        out.put(' ');
    out << text;
}

// Fixed notation with `precision` decimals and the point always shown.
inline void put_fixed(std::ostream& out, double value, int width, int precision) {
    char text[400];
    c_snprintf(text, sizeof text, "%#.*f", precision, value);
    put_right(out, text, width);
}

inline void put_int(std::ostream& out, long long value, int width) {
    char text[32];
    c_snprintf(text, sizeof text, "%lld", value);
    put_right(out, text, width);
}

// Leaves the stream in fixed notation, right-aligned, point shown, with the
// given precision: the state the table writers hand back to their callers.
inline void set_fixed_flags(std::ostream& out, int precision) {
    out.setf(std::ios::fixed, std::ios::floatfield);
    out.setf(std::ios::right, std::ios::adjustfield);
    out.setf(std::ios::showpoint);
    out.precision(precision);
}

// A double as the stream's own insertion would write it under its current
// flags, precision and width, but in the C numeric locale.
inline void put_in_stream_format(std::ostream& out, double value) {
    std::ios::fmtflags flags = out.flags();
    int precision = static_cast<int>(out.precision());
    const char* alt = (flags & std::ios::showpoint) ? "#" : "";
    const char* sign = (flags & std::ios::showpos) ? "+" : "";
    char format[16];
    char text[400];
    std::ios::fmtflags field = flags & std::ios::floatfield;
    if (field == std::ios::fixed) {
        c_snprintf(format, sizeof format, "%%%s%s.*f", sign, alt);
    } else if (field == std::ios::scientific) {
        c_snprintf(format, sizeof format, "%%%s%s.*e", sign, alt);
    } else {
        if (precision == 0) precision = 1;
        c_snprintf(format, sizeof format, "%%%s%s.*g", sign, alt);
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    c_snprintf(text, sizeof text, format, precision, value);
#pragma GCC diagnostic pop
    int width = static_cast<int>(out.width(0));
    int n = 0;
    while (text[n])
        ++n;
    bool left = (flags & std::ios::adjustfield) == std::ios::left;
    if (!left)
        for (int k = n; k < width; ++k)
            out.put(out.fill());
    out << text;
    if (left)
        for (int k = n; k < width; ++k)
            out.put(out.fill());
}
