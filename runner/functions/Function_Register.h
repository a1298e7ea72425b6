// The built-in tables filled at program start: built-in constants and
// variables, then every unit of built-in functions in its fixed order. The
// order of the units fixes the function ids.
#pragma once

// Fills the tables once; later calls do nothing.
void RegisterBuiltins();
