// The built-in variables of the script language: 49 instance variables, then
// 100 game variables, registered in their fixed order so that `x` is 0,
// `timeline_speed` 48, `argument_relative` 49 and `error_last` 148.
#pragma once

#include <cstdint>

inline constexpr int32_t kBuiltinVariableCount = 149;

// Registers the 149 rows into the built-in variable table. Called once at
// start, before any code is compiled.
void RegisterBuiltinVariables();
