// Built-in functions that inspect and change the game's sounds, fonts,
// scripts, paths and time lines while it runs: questions, setters, adding,
// replacing and deleting, editing path points, calling a script by its index
// and adding code to time-line moments.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "script/Code_Function.h"

class CEvent;

// The unit's 69 rows in their fixed order (this fixes their ids).
std::span<const RFunctionRow> AssetFunctionRows();
inline constexpr int32_t kAssetFunctionCount = 69;

// --- Entry points shared with the action library and the object built-ins ---

// Calls script index for self and other with argc values (at most 16) as its
// arguments; a failure of the script is reported as a non-fatal run-time
// error with the collected message. The result is the script's (or "ERROR");
// false for an index that names no script (nothing is reported then).
bool ExecuteScriptReporting(int32_t index, CInstance* self, CInstance* other, int32_t argc,
                            const RValue* args, RValue& result);

// ExecuteScriptReporting; an index that names no script is reported as
// "Trying to execute non-existing script." (non-fatal).
void ExecuteScriptOrReport(int32_t index, CInstance* self, CInstance* other, int32_t argc,
                           const RValue* args, RValue& result);

// Compiles code as a code action and appends it to event, behind the actions
// it has: a list that is running meets it in the same pass. A compile error
// is the fatal "COMPILATION ERROR in code action" error, and nothing is
// appended then.
bool AppendCodeAction(CEvent& event, std::string_view code);
