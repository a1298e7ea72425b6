// Built-in functions over the script data structures, and the six id tables
// (one per kind) through which scripts address them.
#pragma once

#include <cstdint>

#include "functions/Support_Data_Structures.h"
#include "script/Code_Function.h"

// Registers the 87 functions in their fixed order (this fixes their ids).
void RegisterDataStructureFunctions();
inline constexpr int32_t kDataStructureFunctionCount = 87;

// The process-wide id tables.
CDS_Table<CDS_Stack>& StackTable();
CDS_Table<CDS_Queue>& QueueTable();
CDS_Table<CDS_List>& ListTable();
CDS_Table<CDS_Map>& MapTable();
CDS_Table<CDS_Priority>& PriorityTable();
CDS_Table<CDS_Grid>& GridTable();
// Destroys every container and empties all six tables (program end, tests).
void ClearDataStructureTables();

// The routines, in registration order.
#define KELVO_DATA_STRUCTURE_FUNCTIONS(X)                                                          \
  X(F_DsSetPrecision)                                                                              \
  X(F_DsStackCreate)                                                                               \
  X(F_DsStackDestroy) X(F_DsStackClear) X(F_DsStackSize) X(F_DsStackEmpty) X(F_DsStackPush) X(     \
      F_DsStackPop) X(F_DsStackTop) X(F_DsQueueCreate) X(F_DsQueueDestroy) X(F_DsQueueClear)       \
      X(F_DsQueueSize) X(F_DsQueueEmpty) X(F_DsQueueEnqueue) X(F_DsQueueDequeue) X(                \
          F_DsQueueHead) X(F_DsQueueTail) X(F_DsListCreate) X(F_DsListDestroy) X(F_DsListClear)    \
          X(F_DsListSize) X(F_DsListEmpty) X(F_DsListAdd) X(F_DsListInsert) X(F_DsListReplace) X(  \
              F_DsListDelete) X(F_DsListFindIndex) X(F_DsListFindValue) X(F_DsListSort)            \
              X(F_DsMapCreate) X(F_DsMapDestroy) X(F_DsMapClear) X(F_DsMapSize) X(F_DsMapEmpty) X( \
                  F_DsMapAdd) X(F_DsMapReplace) X(F_DsMapDelete) X(F_DsMapExists)                  \
                  X(F_DsMapFindValue) X(F_DsMapFindPrevious) X(F_DsMapFindNext) X(                 \
                      F_DsMapFindFirst) X(F_DsMapFindLast) X(F_DsPriorityCreate)                   \
                      X(F_DsPriorityDestroy) X(F_DsPriorityClear) X(F_DsPrioritySize) X(           \
                          F_DsPriorityEmpty) X(F_DsPriorityAdd) X(F_DsPriorityChangePriority)      \
                          X(F_DsPriorityFindPriority) X(F_DsPriorityDeleteValue) X(                \
                              F_DsPriorityDeleteMin) X(F_DsPriorityFindMin)                        \
                              X(F_DsPriorityDeleteMax) X(F_DsPriorityFindMax) X(F_DsGridCreate) X( \
                                  F_DsGridDestroy) X(F_DsGridResize) X(F_DsGridWidth)              \
                                  X(F_DsGridHeight) X(F_DsGridClear) X(F_DsGridSet) X(             \
                                      F_DsGridAdd) X(F_DsGridMultiply) X(F_DsGridSetRegion)        \
                                      X(F_DsGridAddRegion) X(F_DsGridMultiplyRegion) X(            \
                                          F_DsGridSetDisk) X(F_DsGridAddDisk)                      \
                                          X(F_DsGridMultiplyDisk) X(F_DsGridGet) X(F_DsGridGetSum) \
                                              X(F_DsGridGetMax) X(F_DsGridGetMin)                  \
                                                  X(F_DsGridGetMean) X(F_DsGridGetDiskSum) X(      \
                                                      F_DsGridGetDiskMax) X(F_DsGridGetDiskMin)    \
                                                      X(F_DsGridGetDiskMean)                       \
                                                          X(F_DsGridValueExists) X(F_DsGridValueX) \
                                                              X(F_DsGridValueY)                    \
                                                                  X(F_DsGridValueDiskExists)       \
                                                                      X(F_DsGridValueDiskX)        \
                                                                          X(F_DsGridValueDiskY)

#define KELVO_DECLARE_ROUTINE(name) \
  void name(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
KELVO_DATA_STRUCTURE_FUNCTIONS(KELVO_DECLARE_ROUTINE)
#undef KELVO_DECLARE_ROUTINE
