// Built-in functions that fit no other family: performing events from code,
// compiling and running script text, external functions, the window handle,
// debug messages, the program's priority, variables by name, the clipboard,
// and dates and times.
//
// A date-time value is a real counting days since 30 December 1899, its
// fraction the time of day; below 0 the whole part counts days before that
// date and the time of day is the fraction's absolute value.
#pragma once

#include <cstdint>
#include <span>

#include "script/Code_Function.h"

// The unit's 94 functions in their fixed order (this fixes their ids).
std::span<const RFunctionRow> MiscFunctionRows();

// The date-time value of a date and time, or nothing when a part is out of
// range (years 1 to 9999). The time 24:00:00 is the next day's 00:00.
bool EncodeDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                    int32_t second, int32_t millisecond, double& value);

// The parts of a date-time value; the time of day is rounded to whole
// milliseconds. Days before 1 January of the year 1 give year, month and
// day 0.
struct RDateParts {
  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
  int32_t millisecond = 0;
};
RDateParts DecodeDateTime(double value);
