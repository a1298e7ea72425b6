// CTimeLine: moments (a step and an action list) in ascending step order, and
// the time-line table with its names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/Event_Class.h"

class CStream;

class CTimeLine {
 public:
  static constexpr int32_t kRecordVersion = 500;

  void Clear();
  bool LoadFromStream(CStream& stream);
  // Prepares every moment with the error context's type 100000 and number
  // the moment's step; false at the first failure.
  bool Compile();

  int32_t Count() const { return static_cast<int32_t>(steps_.size()); }
  CEvent* GetMomentEvent(int32_t index) const;
  int32_t MomentStep(int32_t index) const;
  int32_t FindMoment(int32_t step) const;
  // The first moment whose step is at least position; the count when none.
  int32_t FirstMomentFrom(double position) const;
  void AddMoment(int32_t step);
  void DeleteMoment(int32_t step);

 private:
  // The first index whose step is not below step.
  int32_t LowerBound(int32_t step) const;
  std::vector<int32_t> steps_;
  std::vector<CEventPtr> events_;
};

void ClearTimeLines();
bool LoadTimeLines(CStream& stream);
void ResizeTimeLines(int32_t count);
bool ReadTimeLine(CStream& stream, int32_t index, const std::string& name);
bool CompileTimeLines();
int32_t TimeLineCount();
bool TimeLineExists(int32_t index);
CTimeLine* GetTimeLine(int32_t index);
const std::string& TimeLineName(int32_t index);
int32_t FindTimeLine(std::string_view name);
int32_t NewTimeLine();
bool DeleteTimeLine(int32_t index);
