// Built-in functions over the script data structures.
#include "functions/Function_Data_Structures.h"

#include <memory>

#include "base/Support_Number.h"
#include "script/Code_Error.h"

namespace {

// The six tables, reached directly by the routines of this file (an accessor
// call per built-in would not be inlined in position-independent code).
CDS_Table<CDS_Stack> stacks;
// An id means something only together with its kind. Each built-in looks the number up in its own
// table, so ds_queue_size(0) and ds_list_size(0) ask about unrelated containers.
CDS_Table<CDS_Queue> queues;
CDS_Table<CDS_List> lists;
CDS_Table<CDS_Map> maps;
CDS_Table<CDS_Priority> priorities;
CDS_Table<CDS_Grid> grids;

}  // namespace

// The tables have internal linkage, so code outside this file reaches them through these
// accessors. They return references to the same objects the built-ins use, and a change made
// through one is seen by the next script call.
CDS_Table<CDS_Stack>& StackTable() { return stacks; }
CDS_Table<CDS_Queue>& QueueTable() { return queues; }
CDS_Table<CDS_List>& ListTable() { return lists; }
CDS_Table<CDS_Map>& MapTable() { return maps; }
CDS_Table<CDS_Priority>& PriorityTable() { return priorities; }
CDS_Table<CDS_Grid>& GridTable() { return grids; }

// Empties all six kinds together; a new kind of container needs its own line here. The precision
// set by ds_set_precision is not reset by any call in this function.
void ClearDataStructureTables() {
  stacks.Clear();
  queues.Clear();
  lists.Clear();
  maps.Clear();
  priorities.Clear();
  grids.Clear();
}

namespace {

// One text serves all six kinds, so the message does not tell which table was searched.
constexpr const char* kNoSuchId = "Data structure with index does not exist.";

// Positions, sizes and cells are rounded, ties to even.
inline int32_t Int(const RValue& v) { return number::RoundToInt32(v.real); }

// Lookup is inlined into nearly every built-in. Keeping the report in one function that is not
// inlined leaves only a call on the failing path of each copy.
[[gnu::cold, gnu::noinline]] void ReportNoSuchId() { ReportRuntimeError(kNoSuchId, false); }

// The container that argument 0 names, or null after reporting the bad id.
template <typename T>
[[gnu::always_inline]] inline T* Lookup(const CDS_Table<T>& table, const RValue* args) {
  // The id goes in as the unrounded real, as it does for Remove in the destroy functions, so how a
  // fractional id is treated is decided by the table in both cases.
  T* container = table.Find(args[0].real);
  if (container == nullptr) [[unlikely]]
    ReportNoSuchId();
  // Null is returned even after the report, so callers must test the pointer. When they skip their
  // work, the result keeps its preset 0 and the script reads 0 for a bad id.
  return container;
}

// The result becomes a copy of a value a container holds (the result is
// preset to the real 0, holding no text).
[[gnu::always_inline]] inline void Give(RValue& result, const RValue& value) {
  // Reals are tested first and need only the number. Nothing is done about text here, which is
  // correct only because the preset result holds none; do not call this with a result that has
  // been used.
  if (value.IsReal()) {
    result.SetReal(value.real);
  } else {
    // Anything that is not a real is treated as a string. The kind and the text must be set
    // together, or the script would see the number and not the text.
    result.kind = RValue::kString;
    result.string = value.string;
  }
}

}  // namespace

// The rectangle (x1, y1, x2, y2) and the disk (xm, ym, r) that follow the id.
#define RECT Int(args[1]), Int(args[2]), Int(args[3]), Int(args[4])
// Disk values stay unrounded, unlike those of RECT: 2.5 reaches the grid as 2.5 here but as 2 in a
// rectangle. Both macros expand to bare comma lists and need a parameter named args in scope.
#define DISK args[1].real, args[2].real, args[3].real

// No container is named, so there is no lookup and nothing to report. The value must not go
// through Int, since a precision such as 0.001 would become 0. From here on the functions have
// external linkage, so their names must be unique in the program.
void F_DsSetPrecision(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  SetDSPrecision(args[0].real);
}

void F_DsStackCreate(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  // Add takes over ownership through the unique_ptr and answers the id, which the script must keep
  // because it is the only handle it gets.
  result.SetReal(stacks.Add(std::make_unique<CDS_Stack>()));
}

void F_DsStackDestroy(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // Remove both searches and deletes, and its false answer stands for a bad id, so destroying the
  // same stack twice reports an error the second time.
  if (!stacks.Remove(args[0].real)) ReportNoSuchId();
}

void F_DsStackClear(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  auto* s = Lookup(stacks, args);
  // Only the contents go; the stack stays in its table and its id remains usable.
  if (s) s->Clear();
}

void F_DsStackSize(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto* s = Lookup(stacks, args);
  if (s) result.SetReal(s->count());
}

void F_DsStackEmpty(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto* s = Lookup(stacks, args);
  // A bad id answers 0 as well, the same number as for a stack that holds something, so 0 alone
  // does not prove there is an item.
  if (s) result.SetReal(s->Empty() ? 1 : 0);
}

void F_DsStackPush(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  auto* s = Lookup(stacks, args);
  // The whole value is passed on, so a stack can hold reals and strings side by side.
  if (s) s->Push(args[1]);
}

void F_DsStackPop(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto* s = Lookup(stacks, args);
  // The popped value leaves the stack and is assigned whole, while ds_stack_top goes through Give
  // and leaves the item in place.
  if (s) result = s->Pop();
}

void F_DsStackTop(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto* s = Lookup(stacks, args);
  if (s) Give(result, s->Top());
}

void F_DsQueueCreate(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  result.SetReal(queues.Add(std::make_unique<CDS_Queue>()));
}

void F_DsQueueDestroy(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // As with the other kinds, removal skips Lookup, because Remove does its own search and a second
  // one would be wasted.
  if (!queues.Remove(args[0].real)) ReportNoSuchId();
}

void F_DsQueueClear(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  auto* s = Lookup(queues, args);
  if (s) s->Clear();
}

void F_DsQueueSize(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto* s = Lookup(queues, args);
  if (s) result.SetReal(s->Size());
}

void F_DsQueueEmpty(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto* s = Lookup(queues, args);
  if (s) result.SetReal(s->Empty() ? 1 : 0);
}

void F_DsQueueEnqueue(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  auto* s = Lookup(queues, args);
  if (s) s->Enqueue(args[1]);
}

void F_DsQueueDequeue(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto* s = Lookup(queues, args);
  // Dequeue changes the queue, so a script that needs the item twice must keep the answer or read
  // it first with ds_queue_head.
  if (s) result = s->Dequeue();
}

void F_DsQueueHead(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto* s = Lookup(queues, args);
  if (s) Give(result, s->Head());
}

void F_DsQueueTail(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto* s = Lookup(queues, args);
  // The tail can only be looked at; the one removing call for queues is ds_queue_dequeue.
  if (s) Give(result, s->Tail());
}

void F_DsListCreate(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  result.SetReal(lists.Add(std::make_unique<CDS_List>()));
}

void F_DsListDestroy(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  if (!lists.Remove(args[0].real)) ReportNoSuchId();
}

void F_DsListClear(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  auto* s = Lookup(lists, args);
  if (s) s->Clear();
}

void F_DsListSize(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto* s = Lookup(lists, args);
  if (s) result.SetReal(s->count());
}

void F_DsListEmpty(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto* s = Lookup(lists, args);
  if (s) result.SetReal(s->Empty() ? 1 : 0);
}

void F_DsListAdd(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  auto* s = Lookup(lists, args);
  if (s) s->Add(args[1]);
}

void F_DsListInsert(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  auto* s = Lookup(lists, args);
  // The position is rounded with ties to even, so 1.5 and 2.5 both mean position 2. No range check
  // is made here; the list decides what happens outside its ends.
  if (s) s->Insert(Int(args[1]), args[2]);
}

void F_DsListReplace(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  auto* s = Lookup(lists, args);
  // Takes the same arguments as ds_list_insert, but goes to the operation that overwrites an item,
  // so the two are easy to swap by mistake.
  if (s) s->Replace(Int(args[1]), args[2]);
}

void F_DsListDelete(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  auto* s = Lookup(lists, args);
  // The second argument is a position, not a value. To delete by value, a script has to ask
  // ds_list_find_index first.
  if (s) s->Delete(Int(args[1]));
}

void F_DsListFindIndex(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto* s = Lookup(lists, args);
  // The searched value goes in unrounded and with its kind, so text can be looked for as well as
  // numbers. The answer is a position, as the other list functions take it.
  if (s) result.SetReal(s->FindIndex(args[1]));
}

void F_DsListFindValue(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto* s = Lookup(lists, args);
  // Goes the opposite way to ds_list_find_index: a position in, an item out. Give is needed
  // because the item may be text.
  if (s) Give(result, s->FindValue(Int(args[1])));
}

void F_DsListSort(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  auto* s = Lookup(lists, args);
  // The order flag is compared with 0.5 rather than rounded. This matters at exactly 0.5, which
  // counts as true here, while Int would make it 0.
  if (s) s->Sort(args[1].real >= 0.5);
}

void F_DsMapCreate(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  result.SetReal(maps.Add(std::make_unique<CDS_Map>()));
}

void F_DsMapDestroy(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  if (!maps.Remove(args[0].real)) ReportNoSuchId();
}

void F_DsMapClear(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  auto* s = Lookup(maps, args);
  if (s) s->Clear();
}

void F_DsMapSize(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto* s = Lookup(maps, args);
  if (s) result.SetReal(s->count());
}

void F_DsMapEmpty(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto* s = Lookup(maps, args);
  if (s) result.SetReal(s->Empty() ? 1 : 0);
}

void F_DsMapAdd(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  auto* s = Lookup(maps, args);
  // The key is passed whole and never rounded, so 1.5 stays a key of its own and a string can be a
  // key too.
  if (s) s->Add(args[1], args[2]);
}

void F_DsMapReplace(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  auto* s = Lookup(maps, args);
  // Key and value come in the same order as for ds_map_add; what differs for a key already present
  // is left to the map.
  if (s) s->Replace(args[1], args[2]);
}

void F_DsMapDelete(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  auto* s = Lookup(maps, args);
  if (s) s->Delete(args[1]);
}

void F_DsMapExists(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto* s = Lookup(maps, args);
  // Tells presence apart from content. ds_map_find_value can answer 0 because 0 is stored or
  // because the id is bad, so its answer alone is not a test for a key.
  if (s) result.SetReal(s->Exists(args[1]) ? 1 : 0);
}

void F_DsMapFindValue(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto* s = Lookup(maps, args);
  if (s) Give(result, s->FindValue(args[1]));
}

void F_DsMapFindPrevious(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto* s = Lookup(maps, args);
  // The starting point is a key, not a position. No cursor is kept here, so a script walking the
  // map has to pass the key it has reached on each call.
  if (s) Give(result, s->FindPrevious(args[1]));
}

void F_DsMapFindNext(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto* s = Lookup(maps, args);
  if (s) Give(result, s->FindNext(args[1]));
}

void F_DsMapFindFirst(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto* s = Lookup(maps, args);
  // Needs no key, which makes it the natural start of a walk that ds_map_find_next carries on;
  // ds_map_find_last serves the same way for ds_map_find_previous.
  if (s) Give(result, s->FindFirst());
}

void F_DsMapFindLast(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto* s = Lookup(maps, args);
  if (s) Give(result, s->FindLast());
}

void F_DsPriorityCreate(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  result.SetReal(priorities.Add(std::make_unique<CDS_Priority>()));
}

void F_DsPriorityDestroy(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  if (!priorities.Remove(args[0].real)) ReportNoSuchId();
}

void F_DsPriorityClear(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  auto* s = Lookup(priorities, args);
  if (s) s->Clear();
}

void F_DsPrioritySize(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto* s = Lookup(priorities, args);
  if (s) result.SetReal(s->count());
}

void F_DsPriorityEmpty(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto* s = Lookup(priorities, args);
  if (s) result.SetReal(s->Empty() ? 1 : 0);
}

void F_DsPriorityAdd(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  auto* s = Lookup(priorities, args);
  // The value comes first and its priority second, both passed whole. Swapping them would still
  // compile, since both are RValue.
  if (s) s->Add(args[1], args[2]);
}

void F_DsPriorityChangePriority(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  auto* s = Lookup(priorities, args);
  // The value in argument 1 selects the entry and argument 2 is its new priority, the same order
  // as when adding.
  if (s) s->ChangePriority(args[1], args[2]);
}

void F_DsPriorityFindPriority(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto* s = Lookup(priorities, args);
  // The answer goes through Give and not SetReal, because priorities are stored as whole values
  // and may be text.
  if (s) Give(result, s->FindPriority(args[1]));
}

void F_DsPriorityDeleteValue(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  auto* s = Lookup(priorities, args);
  if (s) s->DeleteValue(args[1]);
}

void F_DsPriorityDeleteMin(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto* s = Lookup(priorities, args);
  // Removes the entry and answers its value in one step. ds_priority_find_min answers without
  // removing, so calling both gives the same entry twice.
  if (s) result = s->DeleteMin();
}

void F_DsPriorityFindMin(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto* s = Lookup(priorities, args);
  if (s) Give(result, s->FindMin());
}

void F_DsPriorityDeleteMax(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto* s = Lookup(priorities, args);
  // The counterpart at the other end; the same queue can be emptied from either side in any
  // mixture.
  if (s) result = s->DeleteMax();
}

void F_DsPriorityFindMax(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto* s = Lookup(priorities, args);
  if (s) Give(result, s->FindMax());
}

void F_DsGridCreate(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // There is no id yet, so the sizes start at argument 0. In ds_grid_resize they move up by one,
  // to arguments 1 and 2, behind the id.
  result.SetReal(grids.Add(std::make_unique<CDS_Grid>(Int(args[0]), Int(args[1]))));
}

void F_DsGridDestroy(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  if (!grids.Remove(args[0].real)) ReportNoSuchId();
}

void F_DsGridResize(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  auto* s = Lookup(grids, args);
  // The same grid object is resized, so its id stays valid and need not be stored again by the
  // script.
  if (s) s->Resize(Int(args[1]), Int(args[2]));
}

void F_DsGridWidth(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto* s = Lookup(grids, args);
  if (s) result.SetReal(s->width());
}

void F_DsGridHeight(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto* s = Lookup(grids, args);
  if (s) result.SetReal(s->height());
}

void F_DsGridClear(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  auto* s = Lookup(grids, args);
  // Unlike the clear functions of the other kinds, this one takes a value to put in the cells; the
  // size of the grid is not passed and so is not changed by the call.
  if (s) s->Clear(args[1]);
}

void F_DsGridSet(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  auto* s = Lookup(grids, args);
  // Column and row are rounded separately, so (1.6, 0.4) addresses cell (2, 0). Whether a cell
  // lies inside the grid is left to SetCell.
  if (s) s->SetCell(Int(args[1]), Int(args[2]), args[3]);
}

void F_DsGridAdd(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  auto* s = Lookup(grids, args);
  // The operand goes in whole, so the grid, not this function, decides how text and numbers
  // combine.
  if (s) s->AddCell(Int(args[1]), Int(args[2]), args[3]);
}

void F_DsGridMultiply(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  auto* s = Lookup(grids, args);
  if (s) s->MultiplyCell(Int(args[1]), Int(args[2]), args[3]);
}

void F_DsGridSetRegion(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  auto* s = Lookup(grids, args);
  // RECT supplies four arguments, so SetRegion receives five. Corners 0.6, 1, 2.5, 3 arrive as 1,
  // 1, 2, 3, and the value at index 5 is not rounded.
  if (s) s->SetRegion(RECT, args[5]);
}

void F_DsGridAddRegion(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  auto* s = Lookup(grids, args);
  if (s) s->AddRegion(RECT, args[5]);
}

void F_DsGridMultiplyRegion(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  auto* s = Lookup(grids, args);
  if (s) s->MultiplyRegion(RECT, args[5]);
}

void F_DsGridSetDisk(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  auto* s = Lookup(grids, args);
  // The script gives the value last but the grid takes it first. ds_grid_set_disk(id, 4, 5, 1.5,
  // 9) becomes SetDisk(9, 4, 5, 1.5), and the region functions do not make this swap.
  if (s) s->SetDisk(args[4], DISK);
}

void F_DsGridAddDisk(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  auto* s = Lookup(grids, args);
  if (s) s->AddDisk(args[4], DISK);
}

void F_DsGridMultiplyDisk(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  auto* s = Lookup(grids, args);
  if (s) s->MultiplyDisk(args[4], DISK);
}

void F_DsGridGet(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto* s = Lookup(grids, args);
  // A cell may hold text, so it is copied with Give; the sums, extremes and means below are plain
  // numbers and use SetReal.
  if (s) Give(result, s->GetCell(Int(args[1]), Int(args[2])));
}

void F_DsGridGetSum(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto* s = Lookup(grids, args);
  // No value follows the corners here, so the function reads one argument fewer than
  // ds_grid_set_region and its row says 5.
  if (s) result.SetReal(s->GetSum(RECT));
}

void F_DsGridGetMax(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto* s = Lookup(grids, args);
  if (s) result.SetReal(s->GetMax(RECT));
}

void F_DsGridGetMin(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto* s = Lookup(grids, args);
  if (s) result.SetReal(s->GetMin(RECT));
}

void F_DsGridGetMean(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto* s = Lookup(grids, args);
  // A mean of 0 is also what a bad id leaves in the result, so the number alone does not show that
  // the lookup worked.
  if (s) result.SetReal(s->GetMean(RECT));
}

void F_DsGridGetDiskSum(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto* s = Lookup(grids, args);
  // Centre and radius keep their fractions, so a radius of 1.5 is not widened to 2 before the grid
  // tests its cells.
  if (s) result.SetReal(s->GetDiskSum(DISK));
}

void F_DsGridGetDiskMax(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto* s = Lookup(grids, args);
  if (s) result.SetReal(s->GetDiskMax(DISK));
}

void F_DsGridGetDiskMin(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto* s = Lookup(grids, args);
  if (s) result.SetReal(s->GetDiskMin(DISK));
}

void F_DsGridGetDiskMean(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto* s = Lookup(grids, args);
  if (s) result.SetReal(s->GetDiskMean(DISK));
}

void F_DsGridValueExists(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto* s = Lookup(grids, args);
  // The answer converts to a real on its own, so no choice between 1 and 0 is written out as it is
  // for ds_map_exists.
  if (s) result.SetReal(s->ValueExists(RECT, args[5]));
}

void F_DsGridValueX(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto* s = Lookup(grids, args);
  // Column and row come from two separate calls. A script should use the same rectangle and value
  // in both and leave the grid unchanged between them, or the pair may not describe one cell.
  if (s) result.SetReal(s->ValueX(RECT, args[5]));
}

void F_DsGridValueY(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto* s = Lookup(grids, args);
  if (s) result.SetReal(s->ValueY(RECT, args[5]));
}

void F_DsGridValueDiskExists(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto* s = Lookup(grids, args);
  // The value is moved to the front for the disk searches too, as in the functions that write a
  // disk.
  if (s) result.SetReal(s->ValueDiskExists(args[4], DISK));
}

void F_DsGridValueDiskX(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto* s = Lookup(grids, args);
  if (s) result.SetReal(s->ValueDiskX(args[4], DISK));
}

void F_DsGridValueDiskY(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto* s = Lookup(grids, args);
  // Pairs with ds_grid_value_disk_x in the same way as the rectangle searches pair up, with the
  // disk passed again in full.
  if (s) result.SetReal(s->ValueDiskY(args[4], DISK));
}

#undef RECT
#undef DISK

// The only link between script names and the functions above. A new built-in is unreachable until
// it has a row, and its count must include the id, as in ds_grid_set with 4: id, column, row and
// value.
std::span<const RFunctionRow> DataStructureFunctionRows() {
  // Must stay static: the returned span only points at the array, and an ordinary local would be
  // gone when the function returns.
  static constexpr RFunctionRow kRows[] = {
      {"ds_set_precision", F_DsSetPrecision, 1},
      {"ds_stack_create", F_DsStackCreate, 0},
      {"ds_stack_destroy", F_DsStackDestroy, 1},
      {"ds_stack_clear", F_DsStackClear, 1},
      {"ds_stack_size", F_DsStackSize, 1},
      {"ds_stack_empty", F_DsStackEmpty, 1},
      {"ds_stack_push", F_DsStackPush, 2},
      {"ds_stack_pop", F_DsStackPop, 1},
      {"ds_stack_top", F_DsStackTop, 1},
      {"ds_queue_create", F_DsQueueCreate, 0},
      {"ds_queue_destroy", F_DsQueueDestroy, 1},
      {"ds_queue_clear", F_DsQueueClear, 1},
      {"ds_queue_size", F_DsQueueSize, 1},
      {"ds_queue_empty", F_DsQueueEmpty, 1},
      {"ds_queue_enqueue", F_DsQueueEnqueue, 2},
      {"ds_queue_dequeue", F_DsQueueDequeue, 1},
      {"ds_queue_head", F_DsQueueHead, 1},
      {"ds_queue_tail", F_DsQueueTail, 1},
      {"ds_list_create", F_DsListCreate, 0},
      {"ds_list_destroy", F_DsListDestroy, 1},
      {"ds_list_clear", F_DsListClear, 1},
      {"ds_list_size", F_DsListSize, 1},
      {"ds_list_empty", F_DsListEmpty, 1},
      {"ds_list_add", F_DsListAdd, 2},
      {"ds_list_insert", F_DsListInsert, 3},
      {"ds_list_replace", F_DsListReplace, 3},
      {"ds_list_delete", F_DsListDelete, 2},
      {"ds_list_find_index", F_DsListFindIndex, 2},
      {"ds_list_find_value", F_DsListFindValue, 2},
      {"ds_list_sort", F_DsListSort, 2},
      {"ds_map_create", F_DsMapCreate, 0},
      {"ds_map_destroy", F_DsMapDestroy, 1},
      {"ds_map_clear", F_DsMapClear, 1},
      {"ds_map_size", F_DsMapSize, 1},
      {"ds_map_empty", F_DsMapEmpty, 1},
      {"ds_map_add", F_DsMapAdd, 3},
      {"ds_map_replace", F_DsMapReplace, 3},
      {"ds_map_delete", F_DsMapDelete, 2},
      {"ds_map_exists", F_DsMapExists, 2},
      {"ds_map_find_value", F_DsMapFindValue, 2},
      {"ds_map_find_previous", F_DsMapFindPrevious, 2},
      {"ds_map_find_next", F_DsMapFindNext, 2},
      {"ds_map_find_first", F_DsMapFindFirst, 1},
      {"ds_map_find_last", F_DsMapFindLast, 1},
      {"ds_priority_create", F_DsPriorityCreate, 0},
      {"ds_priority_destroy", F_DsPriorityDestroy, 1},
      {"ds_priority_clear", F_DsPriorityClear, 1},
      {"ds_priority_size", F_DsPrioritySize, 1},
      {"ds_priority_empty", F_DsPriorityEmpty, 1},
      {"ds_priority_add", F_DsPriorityAdd, 3},
      {"ds_priority_change_priority", F_DsPriorityChangePriority, 3},
      {"ds_priority_find_priority", F_DsPriorityFindPriority, 2},
      {"ds_priority_delete_value", F_DsPriorityDeleteValue, 2},
      {"ds_priority_delete_min", F_DsPriorityDeleteMin, 1},
      {"ds_priority_find_min", F_DsPriorityFindMin, 1},
      {"ds_priority_delete_max", F_DsPriorityDeleteMax, 1},
      {"ds_priority_find_max", F_DsPriorityFindMax, 1},
      {"ds_grid_create", F_DsGridCreate, 2},
      {"ds_grid_destroy", F_DsGridDestroy, 1},
      {"ds_grid_resize", F_DsGridResize, 3},
      {"ds_grid_width", F_DsGridWidth, 1},
      {"ds_grid_height", F_DsGridHeight, 1},
      {"ds_grid_clear", F_DsGridClear, 2},
      {"ds_grid_set", F_DsGridSet, 4},
      {"ds_grid_add", F_DsGridAdd, 4},
      {"ds_grid_multiply", F_DsGridMultiply, 4},
      {"ds_grid_set_region", F_DsGridSetRegion, 6},
      {"ds_grid_add_region", F_DsGridAddRegion, 6},
      {"ds_grid_multiply_region", F_DsGridMultiplyRegion, 6},
      {"ds_grid_set_disk", F_DsGridSetDisk, 5},
      {"ds_grid_add_disk", F_DsGridAddDisk, 5},
      {"ds_grid_multiply_disk", F_DsGridMultiplyDisk, 5},
      {"ds_grid_get", F_DsGridGet, 3},
      {"ds_grid_get_sum", F_DsGridGetSum, 5},
      {"ds_grid_get_max", F_DsGridGetMax, 5},
      {"ds_grid_get_min", F_DsGridGetMin, 5},
      {"ds_grid_get_mean", F_DsGridGetMean, 5},
      {"ds_grid_get_disk_sum", F_DsGridGetDiskSum, 4},
      {"ds_grid_get_disk_max", F_DsGridGetDiskMax, 4},
      {"ds_grid_get_disk_min", F_DsGridGetDiskMin, 4},
      {"ds_grid_get_disk_mean", F_DsGridGetDiskMean, 4},
      {"ds_grid_value_exists", F_DsGridValueExists, 6},
      {"ds_grid_value_x", F_DsGridValueX, 6},
      {"ds_grid_value_y", F_DsGridValueY, 6},
      {"ds_grid_value_disk_exists", F_DsGridValueDiskExists, 5},
      {"ds_grid_value_disk_x", F_DsGridValueDiskX, 5},
      {"ds_grid_value_disk_y", F_DsGridValueDiskY, 5},
  };
  return kRows;
}
