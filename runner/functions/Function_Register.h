// The built-in function table filled at program start: every unit of built-in
// functions in its fixed order. The order of the units fixes the function
// ids. A new unit of built-in functions adds its registration here.
#pragma once

// Fills the function table when it is empty; otherwise does nothing.
void RegisterBuiltins();
