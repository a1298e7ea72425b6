// Built-in functions over the script data structures, and the six id tables
// (one per kind) through which scripts address them.
#pragma once

#include <cstdint>
#include <span>

#include "functions/Support_Data_Structures.h"
#include "script/Code_Function.h"

// The unit's 87 functions in their fixed order (this fixes their ids).
std::span<const RFunctionRow> DataStructureFunctionRows();

// The process-wide id tables.
CDS_Table<CDS_Stack>& StackTable();
// The accessors return non-const references, so a change made through one is seen by every later
// caller. The element type keeps the kinds apart at compile time: code written for the stack table
// does not bind to the queue table.
CDS_Table<CDS_Queue>& QueueTable();
// An id means something only together with its kind. The number 3 used as a list and the number 3
// used as a map are looked up in two different tables and have nothing to do with each other.
CDS_Table<CDS_List>& ListTable();
CDS_Table<CDS_Map>& MapTable();
CDS_Table<CDS_Priority>& PriorityTable();
// ClearDataStructureTables destroys the containers themselves, not just their ids, so a pointer or
// reference to a container taken through one of these tables must not be kept across that call.
CDS_Table<CDS_Grid>& GridTable();
// Destroys every container and empties all six tables (the runner's reset).
void ClearDataStructureTables();

// The routines, in registration order; each follows the built-in call contract.
void F_DsSetPrecision(CInstance* self, CInstance* other, int argc, const RValue* args,
                      RValue& result);
// Counted from 0 in registration order, F_DsSetPrecision is 0 and the stack routines take 1 to 8.
// All the routines share one signature, so exchanging two of them in the row table still compiles;
// it would show only when a script name runs the wrong routine.
void F_DsStackCreate(CInstance* self, CInstance* other, int argc, const RValue* args,
                     RValue& result);
void F_DsStackDestroy(CInstance* self, CInstance* other, int argc, const RValue* args,
                      RValue& result);
void F_DsStackClear(CInstance* self, CInstance* other, int argc, const RValue* args,
                    RValue& result);
// The return type is void, so a C++ caller has no status to test. An answer can leave only through
// the result reference, which the caller has to supply even for a routine that has nothing to
// answer.
void F_DsStackSize(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_DsStackEmpty(CInstance* self, CInstance* other, int argc, const RValue* args,
                    RValue& result);
// The arguments are const, so a routine cannot hand anything back by writing into them. The
// pointer carries no length either: argc is the only count that travels with it, and reading
// args[1] needs at least two arguments behind the pointer.
void F_DsStackPush(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_DsStackPop(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_DsStackTop(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
// The queue routines take positions 9 to 17. A routine added to the stack block above would push
// this block and every later one up by one, which changes ids that are fixed by the order.
void F_DsQueueCreate(CInstance* self, CInstance* other, int argc, const RValue* args,
                     RValue& result);
void F_DsQueueDestroy(CInstance* self, CInstance* other, int argc, const RValue* args,
                      RValue& result);
void F_DsQueueClear(CInstance* self, CInstance* other, int argc, const RValue* args,
                    RValue& result);
void F_DsQueueSize(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_DsQueueEmpty(CInstance* self, CInstance* other, int argc, const RValue* args,
                    RValue& result);
void F_DsQueueEnqueue(CInstance* self, CInstance* other, int argc, const RValue* args,
                      RValue& result);
void F_DsQueueDequeue(CInstance* self, CInstance* other, int argc, const RValue* args,
                      RValue& result);
// Head is at 16 and tail at 17, the end of the queue block. Their signatures match exactly, so
// only the order and the name tell them apart in the row table.
void F_DsQueueHead(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_DsQueueTail(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
// The list routines take positions 18 to 29. Like the blocks before it, this one opens with
// create, destroy, clear, size and empty, here 18 to 22, and the routines particular to the kind
// follow from 23.
void F_DsListCreate(CInstance* self, CInstance* other, int argc, const RValue* args,
                    RValue& result);
void F_DsListDestroy(CInstance* self, CInstance* other, int argc, const RValue* args,
                     RValue& result);
void F_DsListClear(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_DsListSize(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_DsListEmpty(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_DsListAdd(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_DsListInsert(CInstance* self, CInstance* other, int argc, const RValue* args,
                    RValue& result);
void F_DsListReplace(CInstance* self, CInstance* other, int argc, const RValue* args,
                     RValue& result);
void F_DsListDelete(CInstance* self, CInstance* other, int argc, const RValue* args,
                    RValue& result);
// The two lookups sit side by side at 27 (index) and 28 (value). The compiler accepts either in
// place of the other, so check the pairing of script name and function by eye when the rows are
// edited.
void F_DsListFindIndex(CInstance* self, CInstance* other, int argc, const RValue* args,
                       RValue& result);
void F_DsListFindValue(CInstance* self, CInstance* other, int argc, const RValue* args,
                       RValue& result);
void F_DsListSort(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
// The map routines take positions 30 to 43, opening with the same five as the list block at 30 to
// 34.
void F_DsMapCreate(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_DsMapDestroy(CInstance* self, CInstance* other, int argc, const RValue* args,
                    RValue& result);
void F_DsMapClear(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_DsMapSize(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_DsMapEmpty(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_DsMapAdd(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_DsMapReplace(CInstance* self, CInstance* other, int argc, const RValue* args,
                    RValue& result);
void F_DsMapDelete(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_DsMapExists(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_DsMapFindValue(CInstance* self, CInstance* other, int argc, const RValue* args,
                      RValue& result);
// The four key-walking routines run previous, next, first, last at 40 to 43. The order is not the
// one a reader might expect, and sorting it into first, last, next, previous would renumber them.
void F_DsMapFindPrevious(CInstance* self, CInstance* other, int argc, const RValue* args,
                         RValue& result);
void F_DsMapFindNext(CInstance* self, CInstance* other, int argc, const RValue* args,
                     RValue& result);
void F_DsMapFindFirst(CInstance* self, CInstance* other, int argc, const RValue* args,
                      RValue& result);
void F_DsMapFindLast(CInstance* self, CInstance* other, int argc, const RValue* args,
                     RValue& result);
// The priority queue routines take positions 44 to 56, with the common five at 44 to 48.
void F_DsPriorityCreate(CInstance* self, CInstance* other, int argc, const RValue* args,
                        RValue& result);
void F_DsPriorityDestroy(CInstance* self, CInstance* other, int argc, const RValue* args,
                         RValue& result);
void F_DsPriorityClear(CInstance* self, CInstance* other, int argc, const RValue* args,
                       RValue& result);
void F_DsPrioritySize(CInstance* self, CInstance* other, int argc, const RValue* args,
                      RValue& result);
void F_DsPriorityEmpty(CInstance* self, CInstance* other, int argc, const RValue* args,
                       RValue& result);
void F_DsPriorityAdd(CInstance* self, CInstance* other, int argc, const RValue* args,
                     RValue& result);
void F_DsPriorityChangePriority(CInstance* self, CInstance* other, int argc, const RValue* args,
                                RValue& result);
void F_DsPriorityFindPriority(CInstance* self, CInstance* other, int argc, const RValue* args,
                              RValue& result);
void F_DsPriorityDeleteValue(CInstance* self, CInstance* other, int argc, const RValue* args,
                             RValue& result);
// For both ends the delete routine comes before the find routine: 53 and 54 for the minimum, 55
// and 56 for the maximum. Keep that order when adding to the block.
void F_DsPriorityDeleteMin(CInstance* self, CInstance* other, int argc, const RValue* args,
                           RValue& result);
void F_DsPriorityFindMin(CInstance* self, CInstance* other, int argc, const RValue* args,
                         RValue& result);
void F_DsPriorityDeleteMax(CInstance* self, CInstance* other, int argc, const RValue* args,
                           RValue& result);
void F_DsPriorityFindMax(CInstance* self, CInstance* other, int argc, const RValue* args,
                         RValue& result);
// The grid routines take the remaining thirty positions, 57 to 86. Resize, width and height come
// between destroy and clear, so the opening pattern of the other kinds does not hold here and
// clear is at 62.
void F_DsGridCreate(CInstance* self, CInstance* other, int argc, const RValue* args,
                    RValue& result);
void F_DsGridDestroy(CInstance* self, CInstance* other, int argc, const RValue* args,
                     RValue& result);
void F_DsGridResize(CInstance* self, CInstance* other, int argc, const RValue* args,
                    RValue& result);
void F_DsGridWidth(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_DsGridHeight(CInstance* self, CInstance* other, int argc, const RValue* args,
                    RValue& result);
void F_DsGridClear(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
// Set, add and multiply repeat in that order for three forms: plain at 63 to 65, region at 66 to
// 68 and disk at 69 to 71. A row table entry must keep both the operation and the form right, as
// the types reveal neither.
void F_DsGridSet(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_DsGridAdd(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_DsGridMultiply(CInstance* self, CInstance* other, int argc, const RValue* args,
                      RValue& result);
void F_DsGridSetRegion(CInstance* self, CInstance* other, int argc, const RValue* args,
                       RValue& result);
void F_DsGridAddRegion(CInstance* self, CInstance* other, int argc, const RValue* args,
                       RValue& result);
void F_DsGridMultiplyRegion(CInstance* self, CInstance* other, int argc, const RValue* args,
                            RValue& result);
void F_DsGridSetDisk(CInstance* self, CInstance* other, int argc, const RValue* args,
                     RValue& result);
void F_DsGridAddDisk(CInstance* self, CInstance* other, int argc, const RValue* args,
                     RValue& result);
void F_DsGridMultiplyDisk(CInstance* self, CInstance* other, int argc, const RValue* args,
                          RValue& result);
void F_DsGridGet(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
// Sum, max, min and mean come twice, first without Disk in the name at 73 to 76, then with it at
// 77 to 80. Max precedes min here, while the priority block has min first.
void F_DsGridGetSum(CInstance* self, CInstance* other, int argc, const RValue* args,
                    RValue& result);
void F_DsGridGetMax(CInstance* self, CInstance* other, int argc, const RValue* args,
                    RValue& result);
void F_DsGridGetMin(CInstance* self, CInstance* other, int argc, const RValue* args,
                    RValue& result);
void F_DsGridGetMean(CInstance* self, CInstance* other, int argc, const RValue* args,
                     RValue& result);
void F_DsGridGetDiskSum(CInstance* self, CInstance* other, int argc, const RValue* args,
                        RValue& result);
void F_DsGridGetDiskMax(CInstance* self, CInstance* other, int argc, const RValue* args,
                        RValue& result);
void F_DsGridGetDiskMin(CInstance* self, CInstance* other, int argc, const RValue* args,
                        RValue& result);
void F_DsGridGetDiskMean(CInstance* self, CInstance* other, int argc, const RValue* args,
                         RValue& result);
// The last six are two groups of exists, x and y: 81 to 83, then the disk group at 84 to 86. A
// routine appended after these leaves every existing position as it is, unlike one inserted
// further up.
void F_DsGridValueExists(CInstance* self, CInstance* other, int argc, const RValue* args,
                         RValue& result);
void F_DsGridValueX(CInstance* self, CInstance* other, int argc, const RValue* args,
                    RValue& result);
void F_DsGridValueY(CInstance* self, CInstance* other, int argc, const RValue* args,
                    RValue& result);
void F_DsGridValueDiskExists(CInstance* self, CInstance* other, int argc, const RValue* args,
                             RValue& result);
void F_DsGridValueDiskX(CInstance* self, CInstance* other, int argc, const RValue* args,
                        RValue& result);
void F_DsGridValueDiskY(CInstance* self, CInstance* other, int argc, const RValue* args,
                        RValue& result);
