// The interpreter: runs a compiled code object for an instance (self) and a
// second instance (other) by walking its tree. Nothing is thrown: every step
// gives a result code and errors go to the collector.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/Code_Main.h"

class CInstance;

// Result codes of every evaluation and statement.
namespace run {
inline constexpr int32_t kNormal = 0;
inline constexpr int32_t kError = -1;  // a message has been recorded
inline constexpr int32_t kExit = -2;   // also after return
inline constexpr int32_t kBreak = -3;
inline constexpr int32_t kContinue = -4;
}  // namespace run

// Native stack a nest of runs may use before it fails with
// kNestedTooDeeplyMessage instead of overflowing the stack.
inline constexpr size_t kInterpreterStackBudget = size_t{4} << 20;
inline constexpr const char* kNestedTooDeeplyMessage =
    "Code or scripts are nested too deeply (stack exhausted).";

// Runs the code into `result` (which the caller has set to real 0). False
// when the run failed; the message waits in the collector. Exit, and a break
// or continue that reaches the top, end the run successfully. A code object
// stays alive until its last run returns, even when it is released meanwhile.
bool ExecuteCode(CInstance* self, CInstance* other, CCode* code, RValue& result);
// ExecuteCode; a failure is reported as a non-fatal run-time error and the
// collector is cleared again.
bool ExecuteCodeReporting(CInstance* self, CInstance* other, CCode* code, RValue& result);
// ExecuteCode; a failure makes the result the string "ERROR" and reports
// nothing.
bool ExecuteCodeOrError(CInstance* self, CInstance* other, CCode* code, RValue& result);

// Lets user constants whose value does not fold be computed by running their
// expression for a temporary instance.
void InstallConstantEvaluator();
