// Constants: names the compiler replaces by a value. Resource names stand for
// their indices; the built-in constants and the game's user constants live in
// the constants table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "script/Code_Main.h"

// Resource kinds whose names are constants, in the order names are searched.
enum class ResourceKind : int32_t {
  kObject = 0,
  kSprite,
  kSound,
  kBackground,
  kPath,
  kFont,
  kTimeLine,
  kScript,
  kRoom,
};
inline constexpr int kResourceKindCount = 9;

// The names of every resource table, kept in step by the tables themselves:
// a table calls SetResourceName when it adds or renames an entry,
// EraseResourceName when it deletes one (its slot stays empty) and
// ClearResourceNames when it is freed. Lookups compare exactly and the lowest
// index of a name wins, as a scan of the table from its start would find.
void SetResourceName(ResourceKind kind, int32_t index, std::string_view name);
void EraseResourceName(ResourceKind kind, int32_t index);
void ClearResourceNames(ResourceKind kind);
// The lowest index of that kind with exactly that name, or -1.
int32_t FindResourceName(ResourceKind kind, std::string_view name);
// FindResourceName for an interned name (Code_Names.h).
int32_t FindResourceNameById(ResourceKind kind, int32_t name);
// The name of an index, or "<undefined>" for an empty or missing slot.
const std::string& ResourceName(ResourceKind kind, int32_t index);
// Whether the slot holds a named resource.
bool ResourceNameExists(ResourceKind kind, int32_t index);

// Appends a pair to the constants table; an existing name is not looked for.
void AddConstant(std::string_view name, const RValue& value);
// Resource names of every kind in kind order first, then the constants table;
// the first hit wins.
bool FindConstant(std::string_view name, RValue& value);
// FindConstant for an interned name.
bool FindConstantById(int32_t name, RValue& value);
// Entries of the constants table (the built-in ones first).
int32_t ConstantCount();

// Appends the built-in constants. Called once at start, on an empty table.
void RegisterBuiltinConstants();
// Drops every constant a game added: the table holds the built-in ones only.
void ResetConstants();

// Defines the game's user constants, pairs of (name, value text) in stored
// order. Stops at the first bad pair with its message shown as a plain box
// and gives false; the constants defined before it stay.
bool DefineConstants(const std::vector<std::pair<std::string, std::string>>& constants);

// Runs a compiled expression that did not fold to a constant, for a temporary
// instance; installed by the interpreter. False when it failed (or when none
// is installed).
using ConstantEvaluator = bool (*)(CCode& code, RValue& result);
void SetConstantEvaluator(ConstantEvaluator evaluator);
