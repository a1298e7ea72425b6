// The built-in variables of the script language: 49 instance variables, then
// 100 game variables, registered in their fixed order so that `x` is 0,
// `timeline_speed` 48, `argument_relative` 49 and `error_last` 148.
#pragma once

#include <cstdint>

inline constexpr int32_t kBuiltinVariableCount = 149;

// Registers the 149 rows with their getters and setters into the built-in
// variable table. Called once at start, before any code is compiled.
void RegisterBuiltinVariables();

// Puts the getters and setters of argument, argument0 .. argument15 back on
// their rows (for tables whose rows were registered without access).
void InstallArgumentVariables();

// Sets lives; going from above 0 to 0 or less performs "no more lives" (other
// event 6) once for every instance.
void SetLivesValue(int32_t lives);
// Sets health; the same with "no more health" (other event 9).
void SetHealthValue(double health);
