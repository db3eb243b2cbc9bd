// The output directives: OUTPUT_BIN, OUTPUT_INTEL, OUTPUT_SREC (OUTPUT_MOTOROLA),
// OUTPUT_DB, OUTPUT_UNIT, OUTPUT_ELF, EXPORT_SYM, OUTPUT_LIST and OUTPUT_DEPS. Their operands are read in
// every pass, so errors show up early, but a request is recorded only in the output pass.
#include <cstdint>
#include <string>
#include <utility>

#include "driver/assembler.h"
#include "statements/handlers.h"

namespace krv {

namespace {

// Reads an operand separator: the next item is taken whatever it is, and must
// be ",".
void ExpectSeparator(Assembler& a) {
  a.lex.PeekItem();
  a.lex.AcceptItem();
  if (!a.lex.IsChar(",")) a.diag.ReportError(eSyntaxError);
}

// Reads the operands of one directive in order; after the first error the
// rest of the line has been skipped, so nothing more is read.
class OperandReader {
 public:
  explicit OperandReader(Assembler& a) : a_(a), errors_(a.pass.errors) {}
  bool ok() const { return a_.pass.errors == errors_; }

  std::string Text(bool separatorFollows) {
    std::string s;
    if (ok()) s = a_.eval.EvalString();
    if (separatorFollows && ok()) ExpectSeparator(a_);
    return s;
  }
  int32_t Integer(bool separatorFollows) {
    int32_t v = 0;
    if (ok()) v = a_.eval.EvalInteger();
    if (separatorFollows && ok()) ExpectSeparator(a_);
    return v;
  }

 private:
  Assembler& a_;
  const int32_t errors_;
};

OutputKind KindOf(TToken t) {
  switch (t) {
    case tOUTPUT_BIN: return kBinaryOutput;
    case tOUTPUT_INTEL: return kIntelHexOutput;
    case tOUTPUT_SREC: return kSRecordOutput;
    case tOUTPUT_DB: return kDbListingOutput;
    case tOUTPUT_UNIT: return kPascalUnit;
    case tOUTPUT_ELF: return kElfOutput;
    default: return kNoOutput;
  }
}

// Whether [start, start + length) lies wholly in the EEPROM area.
bool InEeprom(int32_t start, int32_t length) {
  return start >= static_cast<int32_t>(Image::kEepromBase) && length >= 0 &&
         static_cast<int64_t>(start) + length <= int64_t{Image::kEepromBase} + Image::kEepromSize;
}

// An error of a request, which only the output pass makes: a pass run ahead
// as the output pass turns into the plain pass it also is, which has none.
void RequestError(Assembler& a, TError n) {
  a.runAhead.Leave();
  if (a.pass.outputPass) a.diag.ReportError(n);
}

// The request for `name` in the output pass, given its kind and name, or null
// (error 212 when the list is full).
OutputRequest* NewRequest(Assembler& a, const std::string& name, OutputKind kind) {
  const int slot = a.output.FindOrAddRequest(name);
  if (slot < 0) {
    RequestError(a, eOutOfResources);
    return nullptr;
  }
  OutputRequest& def = a.output.requests[slot];
  def.kind = kind;
  def.FileName = name;
  return &def;
}

}  // namespace

void HandleOutput(Assembler& a) {
  const OutputKind kind = KindOf(a.lex.ItemToken());
  // The line table comes from the records of the output pass, which have to
  // be asked for before it.
  if (kind == kElfOutput) a.lines.Want();
  OperandReader in(a);
  const std::string fileName = in.Text(true);
  std::string unitName, varName, comment;
  if (kind == kPascalUnit) {
    unitName = in.Text(true);
    varName = in.Text(true);
    comment = in.Text(true);
  }
  const int32_t start = in.Integer(true);
  const int32_t length = in.Integer(false);
  if (!in.ok() || !a.pass.outputPass) return;

  // Only ranges inside the code area can be written, and for the binary and
  // hex formats ranges inside the EEPROM area.
  const bool eeprom =
      (kind == kBinaryOutput || kind == kIntelHexOutput || kind == kSRecordOutput) && InEeprom(start, length);
  if (!eeprom && (start < 0 || length < 0 || static_cast<int64_t>(start) + length > Image::kCodeSize)) {
    RequestError(a, eAddressError);
    return;
  }
  OutputRequest* def = NewRequest(a, fileName, kind);
  if (!def) return;
  def->UnitName = std::move(unitName);
  def->UnitVarName = std::move(varName);
  def->Comment = std::move(comment);
  def->Start = static_cast<uint32_t>(start);
  def->Length = static_cast<uint32_t>(length);
}

// OUTPUT_LIST and OUTPUT_DEPS: a file name alone. The listing needs the line
// records, which the output pass keeps only when a listing was asked for
// before it.
void HandleOutputFile(Assembler& a) {
  const OutputKind kind = a.lex.ItemToken() == tOUTPUT_LIST ? kListingOutput : kDependencyOutput;
  if (kind == kListingOutput) a.lines.Want();
  OperandReader in(a);
  const std::string fileName = in.Text(false);
  if (!in.ok() || !a.pass.outputPass) return;
  NewRequest(a, fileName, kind);
}

void HandleExportSym(Assembler& a) {
  OperandReader in(a);
  const std::string fileName = in.Text(true);
  const int32_t options = in.Integer(false);
  if (!in.ok() || !a.pass.outputPass) return;
  OutputRequest* def = NewRequest(a, fileName, kSymbolOutput);
  if (!def) return;
  def->Options = static_cast<uint32_t>(options);
}

}  // namespace krv
