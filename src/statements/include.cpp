// INCLUDE reads another source file in place; INCLUDE_BIN and IMPORT_BIN copy
// the bytes of any file into the image.
#include <limits>
#include <string>

#include "driver/assembler.h"
#include "source/mapped_file.h"
#include "statements/handlers.h"

namespace krv {

void HandleInclude(Assembler& a) {
  Lexer& lex = a.lex;
  SourceTable& src = a.sources;
  TExpRes name;
  a.eval.EvalExpression(name);
  if (name.Sort != erString) {
    a.diag.ReportError(eSyntaxError);
    return;
  }
  const int slot = src.OpenSource(name.Str, lex.S.cSourceListPos);
  if (slot < 0) {
    a.diag.ReportError(eInternalError);
    return;
  }
  if (src.Slot(slot).bMissing) {
    a.diag.ReportErrorText(eFileNotFound, " : \"" + name.Str + "\"");
    return;
  }
  src.Activate(slot, slot);
  for (int i = 0; i <= src.nIncludeTop; ++i) {
    if (src.includeStack[i].RefListIndex == slot) {  // a file may not include itself
      a.diag.ReportError(eSyntaxError);
      return;
    }
  }
  if (src.nIncludeTop + 1 >= SourceTable::kIncludeDepth) {
    a.diag.ReportError(eOutOfResources);
    return;
  }
  TSourceRef& e = src.includeStack[++src.nIncludeTop];
  e.RefListIndex = slot;
  lex.SavePos(e.ReturnLexPos);
  lex.S.cSourceListPos = slot;
  lex.StartSource();
}

void HandleIncludeBin(Assembler& a) {
  Lexer& lex = a.lex;
  TExpRes name;
  a.eval.EvalExpression(name);
  bool hasAddress = false;
  int64_t address = 0, length = std::numeric_limits<int32_t>::max(), offset = 0;  // the whole file
  lex.PeekItem();
  if (lex.IsChar(",")) {
    lex.AcceptItem();
    address = a.eval.EvalInteger();
    hasAddress = true;
    lex.PeekItem();
    if (lex.IsChar(",")) {
      lex.AcceptItem();
      length = a.eval.EvalInteger();
      lex.PeekItem();
      if (lex.IsChar(",")) {
        lex.AcceptItem();
        offset = a.eval.EvalInteger();
      }
    }
  }
  bool ok = false;
  std::string why;  // the note under the error: what was wrong with the file
  if (name.Sort == erString && offset >= 0) {
    std::string path = name.Str;
    for (char& ch : path)
      if (ch == '\\') ch = '/';
    TMappedFile file;
    why = "no file \"" + path + "\" was found: the name is read as written, from the directory krv runs in";
    if (a.files.FileExists(path) && a.files.MapFile(path, file)) {
      why = file.Size() == 0 ? "the file \"" + path + "\" is empty"
                             : "nothing of the file's " + std::to_string(file.Size()) + " bytes is in the range asked for";
      if (a.pass.bOutputPass) a.output.binaryReads.push_back(path);
      const int64_t size = file.Size();
      if (length > size) length = size;
      if (offset >= size) length = 0;
      else if (offset + length > size) length = size - offset;
      if (length > 0) {
        const uint8_t* bytes = file.Content() + offset;
        for (int64_t i = 0; i < length; ++i) {
          if (hasAddress) a.image.StoreImageByte(static_cast<uint32_t>(address + i), bytes[i]);
          else a.image.PlantDataByte(bytes[i]);
        }
        ok = true;
      }
    }
  }
  if (name.Sort == erString && offset < 0) why = "the offset into the file is negative";
  if (!ok) {
    a.diag.ReportError(eSyntaxError);
    if (!why.empty()) a.diag.Note(why);
  }
}

}  // namespace krv
