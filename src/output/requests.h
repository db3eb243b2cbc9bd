// Output requests recorded by the output directives in the output pass, and
// the writing of the requested files after the final pass.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "source/files.h"

namespace krv {

class Cpu;
class Diagnostics;
class Image;
class LineRecords;
class Output;
class Segments;
class SourceTable;
class SymbolTable;
struct PassState;

// Kinds of output file; kNoOutput marks an empty slot.
enum OutputKind : uint8_t { kNoOutput, kBinaryOutput, kSRecordOutput, kIntelHexOutput, kSymbolOutput,
                            kPascalUnit, kDbListingOutput, kListingOutput, kDependencyOutput, kElfOutput };

// One output request.
struct OutputRequest {
  OutputKind kind = kNoOutput;
  std::string FileName;     // as written in the directive
  std::string UnitName;     // kPascalUnit only
  std::string UnitVarName;  // kPascalUnit only
  std::string Comment;      // kPascalUnit only
  uint32_t Start = 0;       // first image address
  uint32_t Length = 0;      // bytes to write
  uint32_t Options = 0;     // kSymbolOutput only
};

// What the file writers read: the program as the final pass left it.
struct WriterInputs {
  const Image& image;
  const SymbolTable& symbols;
  const SourceTable& sources;  // file names, for the listing, ELF and dependencies
  const LineRecords& lines;
  const Segments& segments;
  const Cpu& cpu;
  const PassState& pass;
  const Output& output;  // the other requests and the binary files read
};

class Output {
 public:
  static constexpr int kSlots = 255;
  // Requests take slots 1 to kLastSlot; slot 0 is never used.
  static constexpr int kLastSlot = 253;

  // Writes through `files`, refuses to overwrite a file of `sources`, reports
  // a file it cannot write to `diag`, and hands the writers what they read.
  Output(const FileAccess& files, Diagnostics& diag, const Image& image, const SymbolTable& symbols,
         const SourceTable& sources, const LineRecords& lines, const Segments& segments, const Cpu& cpu,
         const PassState& pass)
      : files_(files), diag_(diag), program_{image, symbols, sources, lines, segments, cpu, pass, *this} {}
  void ResetRequests();
  // The slot of the request for `name`, a new one when the name is new, or -1
  // when the list is full.
  int FindOrAddRequest(std::string_view name);
  // Writes every recorded request, in slot order, then empties the list; false
  // when a file could not be written.
  bool WriteRequests();

  // The path a name stands for: "\\" as "/", without "./" parts and repeated "/".
  static std::string PathOf(std::string_view name);

  std::array<OutputRequest, kSlots> requests{};
  int32_t count = 1;
  // Files read by INCLUDE_BIN and IMPORT_BIN in the output pass, as opened,
  // for the make dependencies.
  std::vector<std::string> binaryReads;

 private:
  struct Written {
    std::string name;  // as the request wrote it
    FileId id;
  };
  // Why the file at `path` must not be written: it is a source of this run,
  // or a file written already under another name; empty when it may be.
  std::string Refusal(const std::string& path, std::span<const Written> written) const;
  const FileAccess& files_;
  Diagnostics& diag_;
  WriterInputs program_;
};

}  // namespace krv
