#include "image/line_records.h"

#include "image/image.h"
#include "image/segments.h"
#include "source/sources.h"

namespace krv {

void LineRecords::BeginPass(bool outputPass) {
  records_.clear();
  bytes_.clear();
  labels_.clear();
  on_ = outputPass && wanted_;
  image_.SetRecording(on_);
}

void LineRecords::Clear() {
  records_ = {};
  bytes_ = {};
  labels_ = {};
  wanted_ = on_ = false;
  image_.SetRecording(false);
}

void LineRecords::Where(LineRecord& r) const {
  const SourceTable& src = sources_;
  // A statement whose first item came from a macro argument belongs to the
  // body line that named the parameter, not to the line of the call.
  const ReadingPosition& at = scope_.argumentDepth > 0 ? src.argumentStack[1].ReturnPos.position : position_;
  const int32_t active = at.activeSource;
  const TSource* s = active >= 0 && active < SourceTable::kActive ? src.active[active].source : nullptr;
  r.Source = s ? static_cast<int32_t>(s - &src.Slot(0)) : 0;
  r.Line = at.itemLine;
  r.MacroDepth = static_cast<uint16_t>(src.macroDepth);
}

void LineRecords::BeginStatement() {
  LineRecord here;
  Where(here);
  // The statements of one line that planted nothing yet share its record:
  // "label: NOP" is two statements of one line.
  const bool same = !records_.empty() && records_.back().ByteCount == 0 && records_.back().Flags == 0 &&
                    records_.back().Source == here.Source && records_.back().Line == here.Line &&
                    records_.back().MacroDepth == here.MacroDepth;
  LineRecord& r = same ? records_.back() : records_.emplace_back();
  r = here;
  AtPC(r);
}

void LineRecords::AtPC(LineRecord& r) const {
  const int32_t seg = scope_.segment;
  const TSegment& s = segments_.table[seg];
  r.Segment = static_cast<uint8_t>(seg);
  r.AddressSpace = s.AddressSpace;
  r.PC = s.PC;
  r.Address = static_cast<uint32_t>(s.PC) + static_cast<uint32_t>(s.Disp);
  r.BytesFrom = static_cast<uint32_t>(bytes_.size());
}

void LineRecords::Planted(uint32_t address, uint8_t value) {
  if (records_.empty()) BeginStatement();
  const int32_t seg = scope_.segment;
  LineRecord* r = &records_.back();
  // A record starts at PC + DISP; bytes that go elsewhere (INCLUDE_BIN with
  // an address, another segment) or do not follow the ones before are a
  // further piece of the statement.
  if (r->Address + r->ByteCount != address || seg != r->Segment || (r->Flags & LineRecord::kSkipped)) {
    LineRecord next = *r;
    const TSegment& s = segments_.table[seg];
    next.Flags = LineRecord::kContinued;
    next.Segment = static_cast<uint8_t>(seg);
    next.AddressSpace = s.AddressSpace;
    next.PC = static_cast<int32_t>(address - static_cast<uint32_t>(s.Disp));
    next.Address = address;
    next.BytesFrom = static_cast<uint32_t>(bytes_.size());
    next.ByteCount = 0;
    r = &records_.emplace_back(next);
  }
  bytes_.push_back(value);
  ++r->ByteCount;
}

void LineRecords::SkippedAfter(int32_t opener) {
  LineRecord r;
  Where(r);
  int32_t to = r.Line - 1;
  if (position_.item == I_Null) to = sources_.Slot(r.Source).LineCount();
  AtPC(r);
  r.Flags = LineRecord::kSkipped;
  for (int32_t line = opener + 1; line <= to; ++line) {
    r.Line = line;
    records_.push_back(r);
  }
}

}  // namespace krv
