// The state of the pass loop that every subsystem reads: which pass this is,
// what it has counted so far and whether it is the final or the output pass.
// The driver runs the passes; the subsystems count into it and read it.
#pragma once
#include <cstdint>
#include <string>

namespace krv {

struct PassState {
  int32_t number = 0;
  int32_t errors = 0;
  int32_t movedLabels = 0;
  int32_t undefinedLabels = 0;
  int32_t statements = 0;
  int32_t previousStatements = 0;
  int32_t stablePasses = 0;
  bool branchChanged = false;
  bool aborted = false;
  bool finalPass = false;
  bool outputPass = false;
  std::string StartTime;  // published as TIMESTR
  uint32_t RunSeed = 0;

  // No error, no undefined name and no moved label so far in this pass.
  bool Clean() const { return errors == 0 && undefinedLabels == 0 && movedLabels == 0; }

  // The number of the current statement in this pass, wrapping from 99999 to
  // 0: derived from the statement count rather than kept per statement.
  int32_t StatementNumber() const { return statements % 100000; }
};

}  // namespace krv
