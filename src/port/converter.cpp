/*
 * Translates AVR assembler source written in the Atmel syntax into krv's syntax and keeps the
 * converted files and the notes about them in memory. Run walks the main file twice: the first
 * walk collects names, macro parameters and memory sizes, the second writes text and notes with
 * all of that known. In each walk ConvertFile feeds lines to ConvertLine, which splits off label
 * and comment and hands the rest to Statement; an include leads back into ConvertFile. Expressions
 * are parsed into node trees and rebuilt by Value or Target, mainly because Atmel counts code
 * addresses in words and krv in bytes. The walk functions share the current segment, file, line,
 * macro and conditional depth held in Impl.
 */
#include "port/converter.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "port/expr.h"

namespace krv::port {

namespace fs = std::filesystem;

namespace {

// The cast to unsigned char is needed because std::tolower is undefined for negative arguments
// other than EOF, which bytes above 127 become where char is signed.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Appends to lines without clearing it. CR LF, a lone CR and a lone LF each end one line, so "a",
// CR LF, "b" gives two entries, and a line end at the very end of the file adds no empty entry.
// The file is opened in binary so that the line ends arrive untouched.
bool ReadLines(const std::string& path, std::vector<std::string>& lines) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  // A UTF-8 byte order mark would otherwise stick to the first word of line one and spoil its
  // label or directive.
  if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return true;
}

// Where the comment of a line starts (";" or "//" outside strings and
// character constants), or npos.
size_t CommentStart(const std::string& s) {
  char quote = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (quote) {
      // A backslash takes the next character with it, so an escaped quote does not end the string.
      if (c == '\\') ++i;
      else if (c == quote) quote = 0;
      continue;
    }
    // An apostrophe opens a character constant only when it looks like one: 'a' has its closing
    // quote two places on, and an escape has a backslash right after the quote. A lone apostrophe
    // is passed over and does not hide a semicolon later in the line.
    if (c == '"') quote = c;
    else if (c == '\'' && i + 2 < s.size() && (s[i + 2] == '\'' || s[i + 1] == '\\')) quote = c;
    else if (c == ';') return i;
    else if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') return i;
  }
  return std::string::npos;
}

// Accepts r0 to r31 in either case. The length test comes first and leaves at most two digits, so
// std::stoi cannot overflow; r32 fails the range test and r05 is refused for its leading zero.
bool IsRegisterName(const std::string& s) {
  const std::string l = Lower(s);
  if (l.size() < 2 || l.size() > 3 || l[0] != 'r') return false;
  for (size_t i = 1; i < l.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(l[i]))) return false;
  const int n = std::stoi(l.substr(1));
  return n <= 31 && !(l.size() == 3 && l[1] == '0');
}

bool IsPointer(const std::string& s) {
  const std::string l = Lower(s);
  return l == "x" || l == "y" || l == "z";
}

// The operand shapes of the Atmel mnemonics.
enum Shape {
  kNone,     // nop
  kD,        // com Rd
  kDR,       // add Rd, Rr
  kDK,       // subi Rd, K: krv writes the immediate with #
  kDKPlain,  // ldi Rd, K
  kDB,       // sbrc Rr, b
  kS,        // bset s
  kSK,       // brbs s, k
  kK,        // rjmp k
  kDA,       // in Rd, A
  kAR,       // out A, Rr
  kAB,       // sbi A, b
  kLoad,     // ld / ldd Rd, pointer
  kStore,    // st / std pointer, Rr
  kLds,      // lds Rd, k
  kSts,      // sts k, Rr
  kLpm,      // lpm [Rd, Z / Z+]
  kWK,       // adiw Rd, K (a pair is written by its low register)
  kPairs,    // movw Rd, Rr
  kSpm,      // spm [Z+]
  kNotKrv,   // no such instruction in krv
};

// One row of the table below: the lower-case Atmel name, the name written for krv, and the shape
// by which Impl::Instruction picks the operand handling. The krv name is empty in kNotKrv rows,
// which Instruction rejects without writing anything.
struct Mnemonic {
  const char* atmel;
  const char* krv;
  Shape shape;
};

// Several Atmel names fall together in krv. The immediate forms subi, sbci, andi, ori and cpi lose
// their i, because the # before the operand marks the constant, and st, std, lds and sts all
// become ld, where the order of the operands tells a load from a store.
const Mnemonic kMnemonics[] = {
    {"nop", "nop", kNone}, {"sec", "sec", kNone}, {"clc", "clc", kNone}, {"sen", "sen", kNone},
    {"cln", "cln", kNone}, {"sez", "sez", kNone}, {"clz", "clz", kNone}, {"sei", "sei", kNone},
    {"cli", "cli", kNone}, {"ses", "ses", kNone}, {"cls", "cls", kNone}, {"sev", "sev", kNone},
    {"clv", "clv", kNone}, {"set", "set", kNone}, {"clt", "clt", kNone}, {"seh", "seh", kNone},
    {"clh", "clh", kNone}, {"sleep", "sleep", kNone}, {"wdr", "wdr", kNone}, {"break", "break", kNone},
    {"ret", "ret", kNone}, {"reti", "reti", kNone}, {"ijmp", "ijmp", kNone}, {"icall", "icall", kNone},
    {"eijmp", "eijmp", kNone}, {"eicall", "eicall", kNone},
    {"com", "com", kD}, {"neg", "neg", kD}, {"swap", "swap", kD}, {"inc", "inc", kD}, {"dec", "dec", kD},
    {"asr", "asr", kD}, {"lsr", "lsr", kD}, {"ror", "ror", kD}, {"lsl", "lsl", kD}, {"rol", "rol", kD},
    {"tst", "tst", kD}, {"clr", "clr", kD}, {"ser", "ser", kD}, {"push", "push", kD}, {"pop", "pop", kD},
    {"add", "add", kDR}, {"adc", "adc", kDR}, {"sub", "sub", kDR}, {"sbc", "sbc", kDR}, {"and", "and", kDR},
    {"or", "or", kDR}, {"eor", "eor", kDR}, {"cp", "cp", kDR}, {"cpc", "cpc", kDR}, {"cpse", "cpse", kDR},
    {"mov", "mov", kDR}, {"mul", "mul", kDR}, {"muls", "muls", kDR}, {"mulsu", "mulsu", kDR},
    {"fmul", "fmul", kDR}, {"fmuls", "fmuls", kDR}, {"fmulsu", "fmulsu", kDR},
    {"subi", "sub", kDK}, {"sbci", "sbc", kDK}, {"andi", "and", kDK}, {"ori", "or", kDK},
    {"cpi", "cp", kDK}, {"sbr", "sbr", kDK}, {"cbr", "cbr", kDK}, {"ldi", "ldi", kDKPlain},
    {"sbrc", "sbrc", kDB}, {"sbrs", "sbrs", kDB}, {"bld", "bld", kDB}, {"bst", "bst", kDB},
    {"bset", "bset", kS}, {"bclr", "bclr", kS}, {"brbs", "brbs", kSK}, {"brbc", "brbc", kSK},
    {"rjmp", "rjmp", kK}, {"rcall", "rcall", kK}, {"jmp", "jmp", kK}, {"call", "call", kK},
    {"breq", "breq", kK}, {"brne", "brne", kK}, {"brcs", "brcs", kK}, {"brcc", "brcc", kK},
    {"brsh", "brsh", kK}, {"brlo", "brlo", kK}, {"brmi", "brmi", kK}, {"brpl", "brpl", kK},
    {"brge", "brge", kK}, {"brlt", "brlt", kK}, {"brhs", "brhs", kK}, {"brhc", "brhc", kK},
    {"brts", "brts", kK}, {"brtc", "brtc", kK}, {"brvs", "brvs", kK}, {"brvc", "brvc", kK},
    {"brie", "brie", kK}, {"brid", "brid", kK},
    {"in", "in", kDA}, {"out", "out", kAR}, {"sbi", "sbi", kAB}, {"cbi", "cbi", kAB},
    {"sbic", "sbic", kAB}, {"sbis", "sbis", kAB},
    {"ld", "ld", kLoad}, {"ldd", "ld", kLoad}, {"st", "ld", kStore}, {"std", "ld", kStore},
    {"lds", "ld", kLds}, {"sts", "ld", kSts}, {"lpm", "lpm", kLpm}, {"elpm", "elpm", kLpm},
    {"adiw", "adiw", kWK}, {"sbiw", "sbiw", kWK}, {"movw", "movw", kPairs}, {"spm", "spm", kSpm},
    {"xch", "", kNotKrv}, {"las", "", kNotKrv}, {"lac", "", kNotKrv}, {"lat", "", kNotKrv},
    {"des", "", kNotKrv},
};

// The name must already be in lower case, since the comparison is exact. Null means that the word
// is no instruction in the table.
const Mnemonic* FindMnemonic(const std::string& lower) {
  for (const Mnemonic& m : kMnemonics)
    if (lower == m.atmel) return &m;
  return nullptr;
}

// The segment that statements currently fall in. It decides the kind a label gets, the unit of
// .org and whether an odd .db is padded.
enum class Seg { kCode, kData, kEeprom };

// What a name stands for. Value and Target choose by it how a use is written: bare, divided by
// two, or with a base address taken off.
enum class Kind {
  kCodeLabel,    // a word address in the Atmel syntax, a byte address in krv
  kDataLabel,    // the same number in both
  kEepromLabel,  // EEPROM byte address; krv's EEPROM area starts at 0x100000
  kConst,        // .equ, #define
  kVar,          // .set
  kReg,          // .def
  kMacro,
  kIo,           // an I/O register below 0x40, written as krv's port operands expect
  kWordConst,    // a word address from the device file
  kDevConst,     // any other value of the device file
};

// One name of the program or of the device file. The table key is the lower-case name, because the
// Atmel syntax ignores case; the spelling of the definition is kept here, because krv does not.
struct Symbol {
  std::string spelling;  // as defined
  std::string out;       // as written in krv (renamed when it is a keyword)
  Kind kind = Kind::kConst;
  bool device = false;      // defined by the Atmel device file
  bool inKrvFile = false;   // krv's device file defines it too
  // Set by Use. For a device name that krv's own file lacks, this flag is what makes DeviceInclude
  // write a definition.
  bool used = false;
  std::string devValue;     // the device file's text of the value (or register)
  // Position in the device file. DeviceInclude sorts by it, so a definition follows those its
  // value refers to.
  int devOrder = 0;
  std::string file;  // where it was defined
  int line = 0;
  bool noteCase = false;  // a use in another spelling was reported
  // Defined as a label and as a constant in different branches of a
  // conditional: the label lines define it as a constant with the label's
  // Atmel value, so that every use means the same in both.
  bool mixed = false;
};

// ConvertLine, Prelude and Epilogue write the same number as literal text in their output, so all
// of them have to change together.
constexpr int64_t kEepromBase = 0x100000;

// What the first walk learns from a macro's body. The role letters set there are 'v' for a value,
// which is the default, 'k' for a jump target and 'a' for an I/O port; MacroCall reads them.
struct MacroInfo {
  // The highest parameter number found in the body plus one: a body that uses @0 and @2 has three
  // parameters.
  int params = 0;
  // How each parameter is used in the body, so that a call converts its
  // argument for that use: a value, a jump target or an I/O port.
  std::vector<char> role;  // 'v', 'k', 'a', 'r'
};

struct DeviceInfo {
  std::string atmelName;   // m8def.inc
  std::string krvName;     // m8.inc
  std::string device;      // the name in .device, e.g. ATmega8
  std::string atmelPath;   // where the Atmel file was found; empty when not found
  std::string krvPath;     // where krv's file was found; empty when not found
  std::string krvInclude;  // how the converted file names it
  // Stays zero until a positive FLASHEND value is read; Prelude and Epilogue fall back to 0x20000
  // bytes for zero.
  int64_t flashBytes = 0;
  int64_t sramStart = 0x60;
};

}  // namespace

// Holds the whole state of a conversion. Symbols, macros, device data and sizes survive from the
// first walk into the second, while Run resets the state of the walk itself before each one.
struct Converter::Impl {
  Options opt;
  KeywordTable keywords;
  // std::map does not move its elements, so the pointers from Find and the references from Define
  // stay valid while further names are added.
  std::map<std::string, Symbol> symbols;  // by lower-case name
  std::map<std::string, MacroInfo> macros;
  std::vector<Note> notes;
  std::vector<ConvertedFile> files;
  // One entry per device file name, so the second walk and repeated includes reuse what was read.
  // Growth moves the entries of a vector, which is why DeviceInclude takes its pointer after
  // push_back.
  std::vector<DeviceInfo> devices;
  // The keys carry a prefix for the kind of note, such as "undef:", before the lower-case name.
  // Run clears the set before each walk; otherwise a key entered in the first walk, whose notes
  // are dropped, would silence the same note in the second.
  std::set<std::string> noted;  // notes given once per run
  int pass = 1;
  // Set by ConvertLine during the first walk and read by Prelude at the start of the second,
  // before any segment directive has been met again.
  bool usesSegments = false;
  bool usesEeprom = false;
  int64_t eepromBytes = 0;
  bool hasDevice = false;
  int64_t flashBytes = 0;
  int64_t sramStart = 0x60;
  // Put before the parameter number in macro headers and bodies, so @0 becomes p0. Run changes it
  // before the second walk when the program has such a name itself.
  std::string paramPrefix = "p";
  // Paths of the files being converted, innermost last. The last one gives the directory for
  // nested includes, a size of one marks the main file, and ConvertFile searches the stack to stop
  // a file from including itself.
  std::vector<std::string> includeStack;

  // state of the walk
  Seg seg = Seg::kCode;
  std::string file;  // display name of the current file
  int line = 0;
  bool inMacro = false;
  std::string macroName;
  int devOrder = 0;
  int condDepth = 0;    // open .if blocks of the current file
  std::string mixedLabel;  // the definition that stands for the label of this line
  bool exited = false;  // .exit outside a conditional: the rest of the file is not read

  // The keyword table has to be built before the first definition, because Define consults it to
  // choose the krv name.
  explicit Impl(Options o) : opt(std::move(o)) { keywords.Build(); }

  // Notes and failures are given in the second walk only, which sees every
  // definition.
  void AddNote(const std::string& text) {
    if (pass == 2) notes.push_back(Note{file, line, false, text});
  }
  void Fail(const std::string& text) {
    if (pass == 2) notes.push_back(Note{file, line, true, text});
  }

  static bool IsLabelKind(Kind k) {
    return k == Kind::kCodeLabel || k == Kind::kDataLabel || k == Kind::kEepromLabel;
  }

  bool IsKeyword(const std::string& s) const { return keywords.KeywordCode(s) != tNil; }

  // ---- symbols ----

  Symbol* Find(const std::string& name) {
    auto it = symbols.find(Lower(name));
    return it == symbols.end() ? nullptr : &it->second;
  }

  // Adds a name, or returns the existing entry with its first kind, file and line unchanged. It is
  // called in the first walk, so that the second finds the krv spelling settled even for uses that
  // come before the definition.
  Symbol& Define(const std::string& name, Kind kind) {
    const std::string key = Lower(name);
    auto it = symbols.find(key);
    if (it != symbols.end()) {
      // .set and .def may be written again; a name keeps its first kind
      return it->second;
    }
    Symbol s;
    s.spelling = name;
    s.kind = kind;
    s.file = file;
    s.line = line;
    // The plain name is known to be absent from the table, so only an altered one is tested for a
    // clash. Each round adds an underscore: if foo is a keyword and foo_ is taken, the result is
    // foo__.
    std::string out = name;
    while (IsKeyword(out) || (out != name && symbols.count(Lower(out)))) out += "_";
    s.out = out;
    return symbols.emplace(key, s).first->second;
  }

  // The krv spelling of a name as used; notes a renaming or a change of case
  // once per name.
  std::string Use(const std::string& name) {
    Symbol* s = Find(name);
    if (!s) {
      // A keyword that nothing defines still gets the underscore, since krv would otherwise read
      // it as the keyword.
      if (IsKeyword(name)) {
        if (noted.insert("kw:" + Lower(name)).second)
          AddNote("\"" + name + "\" is a krv keyword and is defined nowhere: written as \"" + name + "_\"");
        return name + "_";
      }
      if (pass == 2 && noted.insert("undef:" + Lower(name)).second)
        AddNote("\"" + name + "\" is defined nowhere in the program or its device file");
      return name;
    }
    // Marked in both walks. The marks of the first decide which device names DeviceInclude defines
    // in the second, where its text is written before the uses that follow it.
    s->used = true;
    if (pass == 2 && s->out != s->spelling && noted.insert("ren:" + Lower(name)).second)
      AddNote("\"" + s->spelling + "\" is renamed \"" + s->out + "\" everywhere: \"" + s->spelling +
              "\" is a krv keyword");
    if (pass == 2 && name != s->spelling && !s->noteCase) {
      s->noteCase = true;
      AddNote("\"" + name + "\" written as \"" + s->out + "\", the spelling of its definition (krv tells case apart)");
    }
    return s->out;
  }

  // ---- expressions ----

  bool IsAddress(const Node& n) {
    // The program counter, code labels and word constants are what Atmel counts in words and krv
    // in bytes. Data labels and ordinary constants are the same number in both and do not qualify.
    if (n.kind == Node::kPc) return true;
    if (n.kind != Node::kName) return false;
    Symbol* s = Find(n.text);
    return s && (s->kind == Kind::kCodeLabel || s->kind == Kind::kWordConst);
  }

  bool IsIoName(const Node& n) {
    if (n.kind != Node::kName) return false;
    Symbol* s = Find(n.text);
    return s && s->kind == Kind::kIo;
  }

  // Searches the whole tree, function arguments included, so PORTB+1 counts as an I/O expression
  // just as PORTB does.
  bool MentionsIo(const Node& n) {
    if (IsIoName(n)) return true;
    for (const NodeP& k : n.kids)
      if (MentionsIo(*k)) return true;
    return false;
  }

  // Whether an expression yields a truth value. Value asks this before it turns && or || into a
  // bitwise operator; a bitwise & counts when both of its sides are truth values themselves.
  static bool IsBoolean(const Node& n) {
    if (n.kind == Node::kUnary && n.op == "!") return true;
    if (n.kind == Node::kKrvPrefix && n.text == "DEF") return true;
    if (n.kind != Node::kBinary) return false;
    static const char* const kBool[] = {"==", "!=", "<", ">", "<=", ">=", "&&", "||"};
    for (const char* b : kBool)
      if (n.op == b) return true;
    return n.op == "&" && IsBoolean(*n.kids[0]) && IsBoolean(*n.kids[1]);
  }

  // Doubles a literal and keeps its notation where it can: $1F becomes $3E and 0x10 becomes 0x20,
  // while any other form is written in decimal. The argument is copied, not changed.
  NodeP Double(const Node& lit) {
    auto n = std::make_shared<Node>(lit);
    n->value = lit.value * 2;
    if (lit.text.size() > 1 && lit.text[0] == '$') {
      char buf[32];
      std::snprintf(buf, sizeof buf, "$%llX", static_cast<unsigned long long>(n->value));
      n->text = buf;
    } else if (lit.text.size() > 2 && lit.text[0] == '0' && (lit.text[1] == 'x' || lit.text[1] == 'X')) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(n->value));
      n->text = buf;
    } else {
      n->text = std::to_string(n->value);
    }
    return n;
  }

  // Twice a word-valued expression (already converted).
  NodeP Twice(const Node& atmel) {
    // The argument is the unconverted Atmel expression and Value is applied here, so a caller must
    // not convert it first. The literal 4 becomes 8; a constant N becomes a product of 2 and N.
    int64_t v;
    if (LiteralValue(atmel, v)) return Double(atmel);
    return MakeBinary("*", MakeNum(2), Value(atmel));
  }

  // An expression the Atmel syntax reads as a word address of code, as the
  // byte address krv wants: a label stays the label, PC+1 becomes $+2.
  NodeP Target(const Node& n) {
    if (n.kind == Node::kPc) {
      auto d = std::make_shared<Node>();
      d->kind = Node::kDollar;
      return d;
    }
    if (n.kind == Node::kName && IsAddress(n)) {
      Symbol* s = Find(n.text);
      std::string out = Use(n.text);
      // In krv FLASHEND is the address of the last byte, for example 0x1FFF, while a jump needs
      // the start of that word. Integer division by two and doubling again clears the lowest bit
      // and gives 0x1FFE.
      if (s->kind == Kind::kWordConst && (s->inKrvFile || IsLastWordName(s->spelling)))  // an odd byte address such as FLASHEND
        return MakeBinary("*", MakeNum(2), MakeBinary("/", MakeName(out), MakeNum(2)));
      return MakeName(out);
    }
    // A parameter is written as it stands, because MacroCall has already turned the argument into
    // a byte address. Doubling here would count the factor twice.
    if (n.kind == Node::kParam) return Value(n);
    if (n.kind == Node::kBinary && (n.op == "+" || n.op == "-")) {
      const Node& l = *n.kids[0];
      const Node& r = *n.kids[1];
      // The address side stays a byte address and the other side is a count of words, so loop+3
      // becomes loop+6. A difference of two labels matches neither case and falls through to
      // Twice, which doubles the distance in words.
      const bool la = ContainsAddress(l), ra = ContainsAddress(r);
      if (la && !ra) return MakeBinary(n.op, Target(l), Twice(r));
      if (ra && !la && n.op == "+") return MakeBinary("+", Twice(l), Target(r));
    }
    return Twice(n);
  }

  // Looks through sums and differences only. The right side of a minus is ignored, since a number
  // minus a label is no address, and a product is treated as a plain number.
  bool ContainsAddress(const Node& n) {
    if (IsAddress(n)) return true;
    if (n.kind == Node::kBinary && (n.op == "+" || n.op == "-"))
      return ContainsAddress(*n.kids[0]) || (n.op == "+" && ContainsAddress(*n.kids[1]));
    return false;
  }

  // The converted value of an Atmel expression, in its Atmel meaning: code
  // labels count words, I/O registers are I/O numbers.
  NodeP Value(const Node& n, bool ioPlain = false) {
    // Builds a new tree and leaves the argument alone. Names go through Use here, so converting an
    // expression also marks its names as used and may add notes about them.
    switch (n.kind) {
      case Node::kNum:
      case Node::kString:
      case Node::kDollar: return std::make_shared<Node>(n);
      case Node::kPc: {
        auto d = std::make_shared<Node>();
        d->kind = Node::kDollar;
        return MakeBinary("/", d, MakeNum(2));
      }
      case Node::kParam: {
        auto p = std::make_shared<Node>(n);
        p->text = paramPrefix + std::to_string(n.value);
        return p;
      }
      case Node::kName: {
        Symbol* s = Find(n.text);
        const std::string out = Use(n.text);
        if (!s) return MakeName(out);
        switch (s->kind) {
          // The label holds bytes in krv: one at byte address 0x100 must come out as 0x80, the
          // word address Atmel arithmetic expects.
          case Kind::kCodeLabel:
          case Kind::kWordConst: return MakeBinary("/", MakeName(out), MakeNum(2));
          case Kind::kEepromLabel: return MakeBinary("-", MakeName(out), MakeNum(kEepromBase));
          case Kind::kIo:
            // Set for port operands, from which krv takes AVR_IO_BASE off itself; subtracting it
            // here as well would do so twice.
            if (ioPlain) return MakeName(out);
            return MakeBinary("-", MakeName(out), MakeName("AVR_IO_BASE"));
          default: return MakeName(out);
        }
      }
      case Node::kUnary: {
        NodeP x = Value(*n.kids[0], ioPlain);
        if (n.op == "~") return MakePrefix("INV", x);
        return MakeUnary(n.op, x);
      }
      case Node::kBinary: {
        const Node& l = *n.kids[0];
        const Node& r = *n.kids[1];
        int64_t v;
        // The usual 2*table for a byte pointer into flash becomes plain table, since krv's label
        // is that byte address already. It has to be tested before the operands are converted, or
        // the label would be divided by two and then doubled.
        if (n.op == "*" && LiteralValue(l, v) && v == 2 && ContainsAddress(r)) return Target(r);
        if (n.op == "*" && LiteralValue(r, v) && v == 2 && ContainsAddress(l)) return Target(l);
        NodeP a = Value(l, ioPlain), b = Value(r, ioPlain);
        // The logical operators become bitwise ones, so operands that are not truth values are
        // compared with zero first. Without that, 4 && 2 would turn into 4 & 2, which is 0
        // although both sides are non-zero.
        if (n.op == "&&" || n.op == "||") {
          if (!IsBoolean(l)) a = MakeBinary("!=", a, MakeNum(0));
          if (!IsBoolean(r)) b = MakeBinary("!=", b, MakeNum(0));
          return MakeBinary(n.op == "&&" ? "&" : "|", a, b);
        }
        if (n.op == "%") return MakeBinary("MOD", a, b);
        return MakeBinary(n.op, a, b);
      }
      case Node::kCall: return Call(n, ioPlain);
      case Node::kKrvPrefix: return std::make_shared<Node>(n);
    }
    return std::make_shared<Node>(n);
  }

  // Rewrites an Atmel function as a krv prefix or as shifts and masks. An unknown function, or a
  // wrong number of arguments, is reported and replaced by 0 so that the walk can go on.
  NodeP Call(const Node& n, bool ioPlain) {
    const std::string& f = n.text;
    // Asks about the name itself, so the argument is not passed through Value, which would turn a
    // code label into a division.
    if (f == "defined" && n.kids.size() == 1 && n.kids[0]->kind == Node::kName)
      return MakePrefix("DEF", MakeName(Use(n.kids[0]->text)));
    if (n.kids.size() != 1) {
      Fail("the function " + f + "() cannot be converted");
      return MakeNum(0);
    }
    NodeP x = Value(*n.kids[0], ioPlain);
    // Shifts right and then keeps the bits of m. For byte3 of 0x123456 the shift by 16 leaves
    // 0x12, and the mask 0xFF drops whatever lies above that byte.
    auto mask = [&](NodeP v, int shift, int64_t m) {
      if (shift) v = MakeBinary(">>", v, MakeNum(shift));
      return MakeBinary("&", v, MakeNum(m));
    };
    if (f == "low") return MakePrefix("LOW", x);
    if (f == "high" || f == "byte2") return MakePrefix("HIGH", x);
    if (f == "byte3") return mask(x, 16, 0xFF);
    if (f == "byte4") return mask(x, 24, 0xFF);
    if (f == "lwrd") return MakePrefix("WORD", x);
    if (f == "hwrd") return mask(x, 16, 0xFFFF);
    if (f == "page") return mask(x, 16, 0x3F);
    if (f == "exp2") return MakeBinary("<<", MakeNum(1), x);
    if (f == "abs") return MakePrefix("ABS", x);
    Fail("the function " + f + "() cannot be converted");
    return MakeNum(0);
  }

  // Converts nothing, only parses the tokens from b up to but not including e. Null means that the
  // failure has been reported.
  NodeP Parse(const std::vector<Token>& t, size_t b, size_t e) {
    std::string err;
    NodeP n = ParseExpression(t, b, e, err);
    if (!n) Fail("cannot read the expression: " + err);
    return n;
  }

  // Writes "0" for an expression that cannot be read, so that the statement keeps its shape and
  // the rest of the file is still converted.
  std::string ValueText(const std::vector<Token>& t, size_t b, size_t e) {
    NodeP n = Parse(t, b, e);
    return n ? PrintKrv(*Value(*n)) : "0";
  }

  std::string TargetText(const std::vector<Token>& t, size_t b, size_t e) {
    NodeP n = Parse(t, b, e);
    if (!n) return "0";
    // Must see the parsed expression before it is converted: a bare parameter used as a jump
    // target tells MacroCall to convert its argument with Target.
    NoteParamRole(*n, 'k');
    return PrintKrv(*Target(*n));
  }

  // An I/O port operand: krv subtracts its I/O base from what is written.
  // A device register already holds the address krv expects; a plain number
  // gets the base added, so that the I/O number comes out.
  std::string PortText(const std::vector<Token>& t, size_t b, size_t e) {
    NodeP n = Parse(t, b, e);
    if (!n) return "0";
    // The base is added to the argument where the macro is called, so the body writes the bare
    // parameter. Adding it here too would shift the port twice.
    if (n->kind == Node::kParam) {
      NoteParamRole(*n, 'a');
      return PrintKrv(*Value(*n));
    }
    // PORTB stays PORTB, since it holds the address krv expects; the plain number 0x18 is written
    // with AVR_IO_BASE added.
    if (MentionsIo(*n)) return PrintKrv(*Value(*n, true));
    return PrintKrv(*MakeBinary("+", Value(*n), MakeName("AVR_IO_BASE")));
  }

  // Works in the first walk and for a bare parameter only. The first role other than 'v' stays: a
  // parameter used by rjmp and later by out remains a jump target. ConvertLine has sized the role
  // list before this runs; the range test covers a parameter it did not count.
  void NoteParamRole(const Node& n, char role) {
    if (!inMacro || pass != 1 || n.kind != Node::kParam) return;
    MacroInfo& m = macros[Lower(macroName)];
    if (static_cast<size_t>(n.value) < m.role.size() && m.role[n.value] == 'v') m.role[n.value] = role;
  }

  std::string Immediate(const std::vector<Token>& t, size_t b, size_t e) { return "#" + ValueText(t, b, e); }

  // A register operand: r16, a .def alias, a macro parameter, or a pair
  // written high:low.
  std::string Register(const std::vector<Token>& t, size_t b, size_t e, bool lowOfPair = false) {
    // A pair is three tokens, high register, colon, low register. With lowOfPair r25:r24 gives
    // r24, as adiw and sbiw need; without it both halves are written, as for movw.
    if (e == b + 3 && t[b + 1].kind == Token::kOp && t[b + 1].text == ":") {
      const std::string hi = Register(t, b, b + 1), lo = Register(t, b + 2, b + 3);
      return lowOfPair ? lo : hi + ":" + lo;
    }
    if (e == b + 1 && t[b].kind == Token::kParam) return paramPrefix + std::to_string(t[b].value);
    if (e == b + 1 && t[b].kind == Token::kName) {
      const std::string& s = t[b].text;
      // A register name is not looked up as a symbol, since Use would report it as undefined.
      // Lower case is kept and anything else goes to upper case.
      if (IsRegisterName(s) || IsPointer(s)) return Lower(s) == s ? s : RegCase(s);
      return Use(s);
    }
    // an expression giving a register number
    return ValueText(t, b, e);
  }

  static std::string RegCase(const std::string& s) {
    std::string u = s;
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
  }

  // X, X+, -X, Y+q and so on.
  std::string Pointer(const std::vector<Token>& t, size_t b, size_t e) {
    if (e > b && t[b].kind == Token::kOp && t[b].text == "-" && e == b + 2) return "-" + RegCase(t[b + 1].text);
    if (e > b && t[b].kind == Token::kName && IsPointer(t[b].text)) {
      const std::string p = RegCase(t[b].text);
      if (e == b + 1) return p;
      // Everything after the first plus is the displacement and may be any expression, so Y+OFFS+1
      // keeps Y+ and converts OFFS+1 as a value. A plus with nothing behind it is the
      // post-increment form.
      if (t[b + 1].kind == Token::kOp && t[b + 1].text == "+") {
        if (e == b + 2) return p + "+";
        return p + "+" + ValueText(t, b + 2, e);
      }
    }
    if (e == b + 1 && t[b].kind == Token::kParam) return paramPrefix + std::to_string(t[b].value);
    Fail("the pointer operand cannot be read");
    return "Z";
  }

  // ---- statements ----

  // krv's mnemonic in the case the source wrote it (Ret is no keyword).
  static std::string MnemonicText(const std::string& written, const std::string& krv) {
    // Only a spelling wholly in lower case gives lower case; Ret and RET both give RET.
    const bool lower = Lower(written) == written;
    return lower ? krv : RegCase(krv);
  }

  // Writes the converted instruction to out. On a failure it returns false and leaves out
  // untouched; Statement ignores the result and relies on out then being empty.
  bool Instruction(const Mnemonic& m, const std::string& written, const std::vector<Token>& t,
                   size_t b, size_t e, std::string& out) {
    const auto ops = SplitOperands(t, b, e);
    const std::string mn = MnemonicText(written, m.krv);
    // Checks the operand count. It has to pass before ops is indexed, because the lambda below
    // does no range check.
    auto want = [&](size_t n) {
      if (ops.size() == n) return true;
      Fail(written + " takes " + std::to_string(n) + " operand" + (n == 1 ? "" : "s"));
      return false;
    };
    auto at = [&](size_t i) { return ops[i]; };
    switch (m.shape) {
      case kNotKrv: Fail(written + " is not an instruction of krv"); return false;
      case kNone:
        // avra plants the instruction and ignores what follows it
        if (!ops.empty()) AddNote("the text after " + written + " is left out, as avra leaves it");
        out = mn;
        return true;
      case kD:
        if (!want(1)) return false;
        out = mn + " " + Register(t, at(0).first, at(0).second);
        return true;
      case kDR:
        if (!want(2)) return false;
        out = mn + " " + Register(t, at(0).first, at(0).second) + ", " + Register(t, at(1).first, at(1).second);
        return true;
      case kDK:
      case kDKPlain:
      case kWK:
        // These shapes differ in two details: ldi writes its constant without #, and adiw and sbiw
        // take the low register of a pair. So adiw r25:r24, 1 becomes adiw r24, #1.
        if (!want(2)) return false;
        out = mn + " " + Register(t, at(0).first, at(0).second, m.shape == kWK) + ", " +
              (m.shape == kDKPlain ? ValueText(t, at(1).first, at(1).second)
                                   : Immediate(t, at(1).first, at(1).second));
        return true;
      case kDB:
        if (!want(2)) return false;
        out = mn + " " + Register(t, at(0).first, at(0).second) + ", " + Immediate(t, at(1).first, at(1).second);
        return true;
      case kS:
        if (!want(1)) return false;
        out = mn + " " + Immediate(t, at(0).first, at(0).second);
        return true;
      case kSK:
        if (!want(2)) return false;
        out = mn + " " + Immediate(t, at(0).first, at(0).second) + ", " + TargetText(t, at(1).first, at(1).second);
        return true;
      case kK:
        if (!want(1)) return false;
        out = mn + " " + TargetText(t, at(0).first, at(0).second);
        return true;
      case kDA:
        if (!want(2)) return false;
        out = mn + " " + Register(t, at(0).first, at(0).second) + ", " + PortText(t, at(1).first, at(1).second);
        return true;
      case kAR:
        if (!want(2)) return false;
        out = mn + " " + PortText(t, at(0).first, at(0).second) + ", " + Register(t, at(1).first, at(1).second);
        return true;
      case kAB:
        if (!want(2)) return false;
        out = mn + " " + PortText(t, at(0).first, at(0).second) + ", " + Immediate(t, at(1).first, at(1).second);
        return true;
      case kLoad:
        if (!want(2)) return false;
        out = mn + " " + Register(t, at(0).first, at(0).second) + ", " + Pointer(t, at(1).first, at(1).second);
        return true;
      case kStore:
        if (!want(2)) return false;
        out = mn + " " + Pointer(t, at(0).first, at(0).second) + ", " + Register(t, at(1).first, at(1).second);
        return true;
      case kLds:
        if (!want(2)) return false;
        out = mn + " " + Register(t, at(0).first, at(0).second) + ", " + ValueText(t, at(1).first, at(1).second);
        return true;
      case kSts:
        if (!want(2)) return false;
        out = mn + " " + ValueText(t, at(0).first, at(0).second) + ", " + Register(t, at(1).first, at(1).second);
        return true;
      case kLpm:
        if (ops.empty()) {
          out = mn;
          return true;
        }
        if (!want(2)) return false;
        out = mn + " " + Register(t, at(0).first, at(0).second) + ", " + Pointer(t, at(1).first, at(1).second);
        return true;
      case kPairs:
        if (!want(2)) return false;
        out = mn + " " + Register(t, at(0).first, at(0).second) + ", " + Register(t, at(1).first, at(1).second);
        return true;
      case kSpm:
        if (ops.empty()) {
          out = mn;
          return true;
        }
        Fail("spm with an operand is not an instruction of krv");
        return false;
    }
    return false;
  }

  // Bytes a .db line plants, when that can be counted.
  size_t DbCount(const std::vector<Token>& t, size_t b, size_t e) {
    // A string standing alone as an operand counts its bytes and any other operand counts one, so
    // "abc", 0 makes 4. Directive needs only whether the sum is odd.
    size_t n = 0;
    for (auto [x, y] : SplitOperands(t, b, e))
      n += (y == x + 1 && t[x].kind == Token::kString) ? t[x].bytes.size() : 1;
    return n;
  }

  // Writes the operands of a data directive. A string holding a, a quote, b, a line feed and c
  // comes out as "a""b", 10, "c": printable runs stay strings and the other bytes become decimal
  // numbers between them.
  std::string DataList(const std::vector<Token>& t, size_t b, size_t e) {
    std::string s;
    for (auto [x, y] : SplitOperands(t, b, e)) {
      if (!s.empty()) s += ", ";
      if (y == x + 1 && t[x].kind == Token::kString) {
        // krv strings double their quotes and have no escapes: bytes that are
        // not printable become numbers of their own
        std::string piece;
        // Writes the collected printable run, if there is one. A space at the end of s means that
        // a separator is already there, so no second comma is added.
        auto flush = [&]() {
          if (piece.empty()) return;
          if (!s.empty() && s.back() != ' ') s += ", ";
          s += "\"" + piece + "\"";
          piece.clear();
        };
        bool first = true;
        for (char c : t[x].bytes) {
          // Through unsigned char a byte above 127 is written as 128 to 255 rather than as a
          // negative number.
          const unsigned char u = static_cast<unsigned char>(c);
          if (u >= 32 && u < 127) {
            piece += c == '"' ? std::string("\"\"") : std::string(1, c);
          } else {
            flush();
            if (!first || !s.empty()) {
              if (!s.empty() && s.back() != ' ') s += ", ";
            }
            s += std::to_string(u);
          }
          first = false;
        }
        flush();
        // An empty string plants no byte, but still needs text so that the list has no gap between
        // two commas.
        if (t[x].bytes.empty()) s += "\"\"";
      } else {
        s += ValueText(t, x, y);
      }
    }
    return s;
  }

  // Data after code in another segment is not code that runs on into it.
  std::string SelectSegment() const {
    // The text may hold a line break. ConvertLine, which receives it as a statement, lines up the
    // second line with the first.
    return "SEGMENT " + SegmentName(seg) + (seg == Seg::kCode ? "" : "\nNOFLOW");
  }

  std::string SegmentName(Seg s) const {
    return s == Seg::kCode ? "cseg_" : s == Seg::kData ? "dseg_" : "eseg_";
  }

  // One statement (a line without its label and comment); empty result for
  // nothing to write.
  std::string Statement(const std::vector<Token>& t, size_t b, size_t e) {
    if (b >= e) return "";
    const Token& head = t[b];
    if (head.kind == Token::kDirective) return Directive(head.text, t, b + 1, e);
    if (head.kind == Token::kHash) return Preprocessor(head.text, t, b + 1, e);
    if (head.kind != Token::kName) {
      Fail("the statement cannot be read");
      return "";
    }
    const std::string lower = Lower(head.text);
    // Macros are tried before the instruction table, so a macro that bears an instruction's name
    // takes its place.
    if (Symbol* s = Find(head.text); s && s->kind == Kind::kMacro) return MacroCall(head.text, t, b + 1, e);
    if (const Mnemonic* m = FindMnemonic(lower)) {
      std::string out;
      Instruction(*m, head.text, t, b + 1, e, out);
      return out;
    }
    Fail("\"" + head.text + "\" is neither an instruction nor a macro");
    return "";
  }

  // Converts each argument for the use the macro's body makes of it. The roles are complete in the
  // second walk, whose text is the one that is kept, so calls that stand before the definition
  // come out right as well.
  std::string MacroCall(const std::string& name, const std::vector<Token>& t, size_t b, size_t e) {
    const MacroInfo& m = macros[Lower(name)];
    const auto ops = SplitOperands(t, b, e);
    std::string args;
    for (size_t i = 0; i < ops.size(); ++i) {
      const char role = i < m.role.size() ? m.role[i] : 'v';
      std::string a;
      auto [x, y] = ops[i];
      // Registers, pointers and .def names pass as registers whatever role was recorded. As values
      // they would be looked up as ordinary symbols, and r16 would be reported as undefined.
      if (y == x + 1 && t[x].kind == Token::kName &&
          (IsRegisterName(t[x].text) || IsPointer(t[x].text) || (Find(t[x].text) && Find(t[x].text)->kind == Kind::kReg)))
        a = Register(t, x, y);
      else if (y == x + 3 && t[x + 1].kind == Token::kOp && t[x + 1].text == ":")
        a = Register(t, x, y);
      else if (role == 'k')
        a = TargetText(t, x, y);
      else if (role == 'a')
        a = PortText(t, x, y);
      else if ((t[x].kind == Token::kOp && t[x].text == "-" && y == x + 2 && IsPointer(t[x + 1].text)) ||
               (t[x].kind == Token::kName && IsPointer(t[x].text)))
        a = Pointer(t, x, y);
      else
        a = ValueText(t, x, y);
      args += (i ? ", " : "") + a;
    }
    // The call is still written after a wrong count is reported, so the converted line shows what
    // the source passed.
    if (static_cast<int>(ops.size()) != m.params)
      Fail("the macro " + name + " is called with " + std::to_string(ops.size()) + " arguments; its body uses " +
           std::to_string(m.params));
    return Use(name) + "(" + args + ")";
  }

  // Converts one directive, whose operands are the tokens from b up to e. Besides returning text
  // it keeps the state of the walk: the segment, the conditional depth, .exit and, in the first
  // walk, new names.
  std::string Directive(const std::string& d, const std::vector<Token>& t, size_t b, size_t e) {
    auto nameEq = [&](std::string& name, size_t& vb) {
      // NAME = value
      if (b < e && t[b].kind == Token::kName && b + 1 < e && t[b + 1].kind == Token::kOp && t[b + 1].text == "=") {
        name = t[b].text;
        vb = b + 2;
        return true;
      }
      Fail("." + d + " needs NAME = value");
      return false;
    };
    if (d == "equ" || d == "set") {
      std::string name;
      size_t vb;
      if (!nameEq(name, vb)) return "";
      // a name that stands for an I/O register stays one
      Symbol* rhs = (e == vb + 1 && t[vb].kind == Token::kName) ? Find(t[vb].text) : nullptr;
      const bool ioAlias = rhs && rhs->kind == Kind::kIo;
      if (pass == 1) {
        Symbol& s = Define(name, d == "equ" ? Kind::kConst : Kind::kVar);
        // A label of this name came first, in another branch of a conditional. The symbol becomes
        // a constant, so its uses are written bare, and ConvertLine then defines the label line as
        // a constant too.
        if (IsLabelKind(s.kind)) {
          s.mixed = true;
          s.kind = d == "equ" ? Kind::kConst : Kind::kVar;
        }
        if (ioAlias && !s.device) s.kind = Kind::kIo;
      }
      const std::string out = Use(name);
      // An alias of an I/O register takes the register's name directly. Value would subtract
      // AVR_IO_BASE, and the alias would no longer hold the address that PortText expects.
      const std::string v = ioAlias ? Use(t[vb].text) : ValueText(t, vb, e);
      return d == "equ" ? out + " EQU " + v : out + " = " + v;
    }
    if (d == "def") {
      std::string name;
      size_t vb;
      if (!nameEq(name, vb)) return "";
      if (pass == 1) Define(name, Kind::kReg);
      const std::string out = Use(name);
      return out + " REG " + Register(t, vb, e);
    }
    if (d == "undef") {
      AddNote(".undef has no counterpart in krv: left out (a later .def of the name defines it again)");
      return "";
    }
    if (d == "org") {
      NodeP n = Parse(t, b, e);
      if (!n) return "";
      // Code origins are words, so .org 0x10 becomes ORG 0x20. Data origins keep their number, and
      // EEPROM origins are moved up to krv's EEPROM area.
      if (seg == Seg::kCode) return "ORG " + PrintKrv(*Target(*n));
      if (seg == Seg::kData) return "ORG " + PrintKrv(*Value(*n));
      return "ORG " + PrintKrv(*MakeBinary("+", MakeNum(kEepromBase), Value(*n)));
    }
    if (d == "cseg" || d == "dseg" || d == "eseg") {
      seg = d == "cseg" ? Seg::kCode : d == "dseg" ? Seg::kData : Seg::kEeprom;
      return SelectSegment();
    }
    if (d == "db") {
      std::string list = DataList(t, b, e);
      // Flash is addressed in words, so an odd number of bytes is filled up to keep what follows
      // on an even address: .db 1, 2, 3 becomes DB 1, 2, 3, 0. Data and EEPROM are byte addressed
      // and get no filler.
      if (seg == Seg::kCode && DbCount(t, b, e) % 2 == 1) list += ", 0";
      return "DB " + list;
    }
    if (d == "dw") return "DW " + DataList(t, b, e);
    if (d == "dd") return "DL " + DataList(t, b, e);
    if (d == "byte") return "DS " + ValueText(t, b, e);
    if (d == "if") {
      ++condDepth;
      return "IF " + ValueText(t, b, e);
    }
    if (d == "elif" || d == "elseif") return "ELSEIF " + ValueText(t, b, e);
    if (d == "else") return "ELSE";
    if (d == "endif") {
      --condDepth;
      return "ENDIF";
    }
    if (d == "ifdef" || d == "ifndef") {
      if (e != b + 1 || t[b].kind != Token::kName) {
        Fail("." + d + " needs one name");
        return "";
      }
      ++condDepth;
      return std::string(d == "ifdef" ? "IF DEF " : "IF !DEF ") + Use(t[b].text);
    }
    if (d == "message" || d == "warning") {
      if (d == "warning") AddNote(".warning becomes a printed line: krv has no directive for a warning of its own");
      return "DIZURIVAVI " + DataList(t, b, e);
    }
    if (d == "error") return "KARVOERROR " + DataList(t, b, e);
    if (d == "exit") {
      // Inside a conditional the branch may not be assembled, so the lines after .exit have to be
      // converted as before.
      if (condDepth == 0) exited = true;
      return "END";
    }
    if (d == "device") {
      if (e != b + 1 || t[b].kind != Token::kName) {
        Fail(".device needs a device name");
        return "";
      }
      // Sizes from an included device file take precedence, so the lookup by name is skipped once
      // one has been read.
      if (pass == 1 && !hasDevice) ReadDeviceSizes(t[b].text);
      return "SETCPU \"" + KrvDeviceName(t[b].text) + "\"";
    }
    if (d == "list" || d == "nolist" || d == "listmac" || d == "overlap" || d == "nooverlap" || d == "csegsize")
      return "";
    if (d == "include") {
      if (e != b + 1 || t[b].kind != Token::kString) {
        Fail(".include needs a file name in quotes");
        return "";
      }
      return Include(t[b].bytes);
    }
    if (d == "macro") {
      Fail("a macro cannot be defined inside another");
      return "";
    }
    if (d == "endm" || d == "endmacro") {
      Fail("." + d + " without .macro");
      return "";
    }
    Fail("the directive ." + d + " cannot be converted");
    return "";
  }

  std::string Preprocessor(const std::string& d, const std::vector<Token>& t, size_t b, size_t e) {
    if (d == "define") {
      if (b >= e || t[b].kind != Token::kName) {
        Fail("#define needs a name");
        return "";
      }
      if (b + 1 < e && t[b + 1].kind == Token::kOp && t[b + 1].text == "(") {
        Fail("a #define with parameters cannot be converted");
        return "";
      }
      if (pass == 1) Define(t[b].text, Kind::kConst);
      const std::string out = Use(t[b].text);
      // A #define without a value becomes 1, since EQU needs an operand.
      return out + " EQU " + (b + 1 < e ? ValueText(t, b + 1, e) : std::string("1"));
    }
    if (d == "ifdef" || d == "ifndef" || d == "if" || d == "elif" || d == "else" || d == "endif" ||
        d == "include" || d == "error" || d == "message" || d == "warning")
      return Directive(d, t, b, e);
    if (d == "pragma") return "";
    Fail("#" + d + " cannot be converted");
    return "";
  }

  // Turns AT90S8515 into at8515; other names are only put in lower case.
  static std::string KrvDeviceName(const std::string& atmel) {
    std::string l = Lower(atmel);
    if (l.rfind("at90s", 0) == 0) l = "at" + l.substr(5);
    return l;
  }

  // ---- files ----

  std::string FindAtmelFile(const std::string& name, const std::string& fromDir) {
    // The directory of the including file comes first, then the current directory, then those from
    // the options. An exact match in any of them wins over a match that differs in case, because
    // the second loop starts only when the first has found nothing. An empty result means not
    // found.
    std::vector<std::string> dirs = {fromDir, ""};
    for (const std::string& d : opt.atmelIncludeDirs) dirs.push_back(d);
    for (const std::string& d : dirs) {
      fs::path p = d.empty() ? fs::path(name) : fs::path(d) / name;
      std::error_code ec;
      if (fs::is_regular_file(p, ec)) return p.string();
    }
    // the name as written in another case (device files are spelled m328Pdef.inc)
    for (const std::string& d : dirs) {
      std::error_code ec;
      fs::path dir = (d.empty() ? fs::path(".") : fs::path(d)) / fs::path(name).parent_path();
      if (!fs::is_directory(dir, ec)) continue;
      for (const auto& entry : fs::directory_iterator(dir, ec))
        if (Lower(entry.path().filename().string()) == Lower(fs::path(name).filename().string()))
          return entry.path().string();
    }
    return "";
  }

  // Judged by the name alone: anything that ends in def.inc and has at least one character before
  // it is treated as a device file.
  static bool IsDeviceFileName(const std::string& name) {
    const std::string base = Lower(fs::path(name).filename().string());
    return base.size() > 7 && base.compare(base.size() - 7, 7, "def.inc") == 0;
  }

  // m8def.inc -> m8.inc, tn85def.inc -> t85.inc, m328Pdef.inc -> m328p.inc
  static std::string KrvDeviceFile(const std::string& name) {
    // The name must have passed IsDeviceFileName, because the last seven characters are cut off
    // without a check.
    std::string base = Lower(fs::path(name).filename().string());
    base = base.substr(0, base.size() - 7);
    if (base.rfind("tn", 0) == 0) base = "t" + base.substr(2);
    return base + ".inc";
  }

  // The name an included file's converted file gets, as the INCLUDE writes
  // it: beside the converted main file as the original is beside the main
  // source (lcd.inc -> lcd.krv.inc), or by its bare name for a file outside.
  static std::string IncludeWritten(const std::string& written) {
    fs::path rel = fs::path(written);
    // An absolute path or one with ".." would place the converted file outside the output
    // directory, so only its file name is kept.
    if (rel.is_absolute() || written.find("..") != std::string::npos) rel = rel.filename();
    return (rel.parent_path() / (rel.stem().string() + ".krv" + rel.extension().string())).generic_string();
  }

  std::string OutputPathFor(const std::string& written) {
    return (fs::path(MainOutput()).parent_path() / IncludeWritten(written)).string();
  }

  // Without an output option the result goes beside the input: src/prog.asm gives
  // src/prog.krv.asm.
  std::string MainOutput() {
    if (!opt.output.empty()) return opt.output;
    fs::path in(opt.input);
    return (in.parent_path() / (in.stem().string() + ".krv" + in.extension().string())).string();
  }

  std::string Include(const std::string& writtenRaw) {
    std::string written = writtenRaw;
    // Backslashes are not separators on every platform, so the path is searched with slashes; the
    // failure note keeps the spelling of the source.
    std::replace(written.begin(), written.end(), '\\', '/');
    const std::string fromDir = fs::path(includeStack.back()).parent_path().string();
    if (IsDeviceFileName(written)) return DeviceInclude(written, fromDir);
    const std::string path = FindAtmelFile(written, fromDir);
    if (path.empty()) {
      Fail("the file \"" + writtenRaw + "\" is not found");
      return "INCLUDE \"" + writtenRaw + "\"";
    }
    const Seg before = seg;
    const std::string out = IncludeWritten(written);
    // ConvertFile overwrites file and line, and notes about the rest of this line need the old
    // values back. The segment is left as the included file set it.
    const std::string saveFile = file;
    const int saveLine = line;
    ConvertFile(path, fs::path(written).string(), OutputPathFor(written));
    file = saveFile;
    line = saveLine;
    std::string s = "INCLUDE \"" + out + "\"";
    // krv ends a segment selection with the file that made it; the Atmel
    // assembler keeps it
    if (seg != before) s += "\n" + SelectSegment();
    return s;
  }

  // The device file: krv's own (by its name) where it exists; every name the
  // program takes from the Atmel file that krv's file lacks is defined here.
  std::string DeviceInclude(const std::string& written, const std::string& fromDir) {
    const std::string krvName = KrvDeviceFile(written);
    // Found by file name without regard to case. After the first include in the first walk the
    // entry is there, so the files are not read again.
    DeviceInfo* dev = nullptr;
    for (DeviceInfo& d : devices)
      if (Lower(d.atmelName) == Lower(fs::path(written).filename().string())) dev = &d;
    if (!dev) {
      devices.push_back(DeviceInfo{});
      dev = &devices.back();
      dev->atmelName = fs::path(written).filename().string();
      dev->krvName = krvName;
      dev->atmelPath = FindAtmelFile(written, fromDir);
      std::vector<std::string> kdirs = {fs::path(MainOutput()).parent_path().string(),
                                        fs::path(opt.input).parent_path().string()};
      for (const std::string& d : opt.krvIncludeDirs) kdirs.push_back(d);
      // Directories below this index belong to the program, and a file found there is named by its
      // path from the converted file. Those from here on are krv's system directories, where the
      // bare name is enough. The first hit ends the search.
      const size_t own = kdirs.size();
      for (const std::string& d : opt.krvSystemDirs) kdirs.push_back(d);
      for (size_t i = 0; i < kdirs.size(); ++i) {
        std::error_code ec;
        fs::path p = fs::path(kdirs[i].empty() ? "." : kdirs[i]) / krvName;
        if (!fs::is_regular_file(p, ec)) continue;
        dev->krvPath = p.string();
        // krv finds the file beside itself; elsewhere INCLUDE gives the
        // path from the converted file
        dev->krvInclude = krvName;
        if (i < own) {
          const fs::path from = fs::absolute(MainOutput(), ec).parent_path();
          const fs::path rel = fs::relative(fs::absolute(p, ec), from, ec);
          if (!ec && !rel.empty()) dev->krvInclude = rel.generic_string();
        }
        break;
      }
      ReadDeviceFiles(*dev);
    }
    if (dev->atmelPath.empty()) Fail("the device file \"" + written + "\" is not found (give its directory with -I)");
    if (dev->krvPath.empty())
      AddNote("krv's device file " + krvName + " is not found: the names the program takes from " + written +
              " are defined here");
    std::string s;
    if (!dev->device.empty()) s += "SETCPU \"" + KrvDeviceName(dev->device) + "\"";
    if (!dev->krvPath.empty()) s += std::string(s.empty() ? "" : "\n") + "INCLUDE \"" + dev->krvInclude + "\"";
    // Definitions are written in the second walk, when the uses in the whole program are known,
    // even those after this include.
    if (pass == 2) {
      std::vector<const Symbol*> local;
      for (auto& [k, sym] : symbols)
        if (sym.device && sym.used && !sym.inKrvFile) local.push_back(&sym);
      std::sort(local.begin(), local.end(), [](const Symbol* a, const Symbol* b) { return a->devOrder < b->devOrder; });
      for (const Symbol* sym : local) s += std::string(s.empty() ? "" : "\n") + DeviceDefinition(*sym);
    }
    return s;
  }

  // Defines one device name so that its uses, as Value and Target write them, come out right. An
  // I/O register gets the base added: PORTB with the value 0x18 becomes 0x18 plus AVR_IO_BASE.
  std::string DeviceDefinition(const Symbol& sym) {
    std::vector<Token> t;
    std::string err;
    Tokenize(sym.devValue, t, err);
    switch (sym.kind) {
      case Kind::kReg: return sym.out + " REG " + Register(t, 0, t.size());
      case Kind::kIo: return sym.out + " EQU " + PrintKrv(*MakeBinary("+", Value(*Parse(t, 0, t.size())), MakeName("AVR_IO_BASE")));
      case Kind::kWordConst: {
        NodeP n = Parse(t, 0, t.size());
        // the last word of a range is its last byte, as krv's own FLASHEND
        std::string v = n ? PrintKrv(*Target(*n)) : "0";
        // With FLASHEND at word 0xFFF the doubled value is 0x1FFE, the first byte of the last
        // word, and one more gives 0x1FFF. Target clears that low bit again when such a name is
        // used as an address.
        if (IsLastWordName(sym.spelling)) v = PrintKrv(*MakeBinary("+", Twice(*n), MakeNum(1)));
        return sym.out + " EQU " + v;
      }
      default: return sym.out + " EQU " + ValueText(t, 0, t.size());
    }
  }

  static bool IsLastWordName(const std::string& name) {
    const std::string l = Lower(name);
    return l == "flashend" || l == "nrww_stop_addr" || l == "rww_stop_addr";
  }

  // The device file gives plain numbers, so word addresses are told by their names. The addr
  // ending covers interrupt vectors such as INT0addr; a name with an underscore does not match by
  // that ending and has to be listed.
  static bool IsWordName(const std::string& name) {
    const std::string l = Lower(name);
    auto ends = [&](const char* s) {
      const size_t n = std::strlen(s);
      return l.size() > n && l.compare(l.size() - n, n, s) == 0;
    };
    return l == "flashend" || ends("bootstart") || l == "nrww_start_addr" || l == "nrww_stop_addr" ||
           l == "rww_start_addr" || l == "rww_stop_addr" || (ends("addr") && l.find("_") == std::string::npos) ||
           l == "int_vectors_size";
  }

  // Reads krv's device file first and the Atmel one second. The order matters: each Atmel symbol
  // is marked on the spot as known to krv or not, and that mark decides whether DeviceInclude
  // defines it.
  void ReadDeviceFiles(DeviceInfo& dev) {
    if (!dev.krvPath.empty()) {
      std::vector<std::string> lines;
      ReadLines(dev.krvPath, lines);
      std::set<std::string> names;
      for (const std::string& l : lines) {
        std::vector<Token> t;
        std::string err;
        std::string text = l.substr(0, std::min(l.size(), CommentStart(l)));
        if (!Tokenize(text, t, err) || t.size() < 2 || t[0].kind != Token::kName || t[1].kind != Token::kName) continue;
        const std::string w = Lower(t[1].text);
        if (w == "equ" || w == "reg" || w == "=") names.insert(Lower(t[0].text));
      }
      krvNames[Lower(dev.atmelName)] = names;
    }
    if (dev.atmelPath.empty()) return;
    std::vector<std::string> lines;
    ReadLines(dev.atmelPath, lines);
    bool ioSection = false;
    std::map<std::string, int64_t> values;
    const std::set<std::string>& inKrv = krvNames[Lower(dev.atmelName)];
    for (const std::string& l : lines) {
      // These headings stand in comments of the device file, so the whole line is searched before
      // its comment is cut off.
      if (l.find("I/O REGISTER DEFINITIONS") != std::string::npos) ioSection = true;
      if (l.find("BIT DEFINITIONS") != std::string::npos) ioSection = false;
      std::vector<Token> t;
      std::string err;
      const std::string text = l.substr(0, std::min(l.size(), CommentStart(l)));
      if (!Tokenize(text, t, err) || t.empty() || t[0].kind != Token::kDirective) continue;
      if (t[0].text == "device" && t.size() == 2) {
        dev.device = t[1].text;
        continue;
      }
      if ((t[0].text != "equ" && t[0].text != "def" && t[0].text != "set") || t.size() < 4 ||
          t[1].kind != Token::kName || t[2].text != "=")
        continue;
      const std::string name = t[1].text;
      std::string value;
      for (size_t i = 3; i < t.size(); ++i) value += (i > 3 ? " " : "") + t[i].text;
      // -1 stands for a value that is neither a plain number nor a name with a known number. It
      // keeps such names out of the I/O range test and out of the size calculations below.
      int64_t v = -1;
      if (t.size() == 4 && t[3].kind == Token::kNumber) v = t[3].value;
      if (t.size() == 4 && t[3].kind == Token::kName && values.count(Lower(t[3].text))) v = values[Lower(t[3].text)];
      values[Lower(name)] = v;
      // A name that is already defined, by the program or by an earlier device file, keeps that
      // definition.
      if (symbols.count(Lower(name))) continue;
      Kind kind = Kind::kDevConst;
      const Symbol* alias = t.size() == 4 && t[3].kind == Token::kName ? Find(t[3].text) : nullptr;
      // The order of the tests matters. In the I/O section only values below 0x40 are I/O numbers;
      // registers from 0x40 up are reached by data address and stay ordinary constants. An alias
      // of an I/O register is recognised outside that section too.
      if (t[0].text == "def") kind = Kind::kReg;
      else if (ioSection && v >= 0 && v < 0x40) kind = Kind::kIo;
      else if (alias && alias->kind == Kind::kIo) kind = Kind::kIo;  // MCUSR = MCUCSR
      else if (IsWordName(name)) kind = Kind::kWordConst;
      Symbol s;
      s.spelling = name;
      s.kind = kind;
      s.device = true;
      s.devValue = value;
      s.devOrder = ++devOrder;
      s.inKrvFile = inKrv.count(Lower(name)) > 0;
      s.file = dev.atmelName;
      std::string out = name;
      while (IsKeyword(out)) out += "_";
      if (s.inKrvFile && out != name) s.inKrvFile = false;  // krv's file leaves keywords out
      s.out = out;
      symbols.emplace(Lower(name), s);
    }
    // FLASHEND is the last word address, so 0xFFF means 0x1000 words or 0x2000 bytes. E2END counts
    // bytes and needs only the one added.
    if (values.count("flashend") && values["flashend"] > 0) dev.flashBytes = (values["flashend"] + 1) * 2;
    if (values.count("sram_start") && values["sram_start"] > 0) dev.sramStart = values["sram_start"];
    if (values.count("e2end") && values["e2end"] > 0) eepromBytes = values["e2end"] + 1;
    if (dev.flashBytes) flashBytes = dev.flashBytes;
    sramStart = dev.sramStart;
    hasDevice = true;
  }

  // The lower-case names that krv's device file defines, by lower-case Atmel file name. Where krv
  // has no such file the set is empty, and every device name the program uses is defined in the
  // output.
  std::map<std::string, std::set<std::string>> krvNames;

  // The memory sizes of a device named by .device alone, from its Atmel
  // device file where one is found (ATmega8: m8def.inc).
  void ReadDeviceSizes(const std::string& device) {
    // ATmega8 gives m8def.inc, ATtiny85 tn85def.inc and AT90S8515 8515def.inc. When no such file
    // is found the sizes stay as they are. hasDevice is not set, so a device file included later
    // still replaces the sizes.
    std::string l = Lower(device);
    if (l.rfind("atmega", 0) == 0) l = "m" + l.substr(6);
    else if (l.rfind("attiny", 0) == 0) l = "tn" + l.substr(6);
    else if (l.rfind("at90s", 0) == 0) l = l.substr(5);
    const std::string path = FindAtmelFile(l + "def.inc", fs::path(includeStack.back()).parent_path().string());
    std::vector<std::string> lines;
    if (path.empty() || !ReadLines(path, lines)) return;
    for (const std::string& line : lines) {
      std::vector<Token> t;
      std::string err;
      if (!Tokenize(line.substr(0, std::min(line.size(), CommentStart(line))), t, err) || t.size() != 4 ||
          t[0].kind != Token::kDirective || t[0].text != "equ" || t[3].kind != Token::kNumber)
        continue;
      const std::string name = Lower(t[1].text);
      if (name == "flashend") flashBytes = (t[3].value + 1) * 2;
      if (name == "e2end") eepromBytes = t[3].value + 1;
      if (name == "sram_start") sramStart = t[3].value;
    }
  }

  // Converts one file; `display` is the name notes give it.
  void ConvertFile(const std::string& path, const std::string& display, const std::string& outPath) {
    // The paths are compared in canonical form, so two spellings of one file are recognised.
    // Without this check a circular include would recurse until the stack ran out.
    for (const std::string& open : includeStack)
      if (fs::weakly_canonical(open) == fs::weakly_canonical(path)) {
        Fail("the file \"" + display + "\" includes itself");
        return;
      }
    std::vector<std::string> lines;
    if (!ReadLines(path, lines)) {
      Fail("cannot read \"" + path + "\"");
      return;
    }
    includeStack.push_back(path);
    file = display;
    std::string out;
    // The prelude goes once at the top of the main file, and in the second walk, because it
    // depends on segments and sizes found in the first.
    if (includeStack.size() == 1 && pass == 2) out += Prelude();
    bool inBlockComment = false;
    // The depth counts per file, so .exit in an included file is judged by that file's own
    // conditionals, not by those around the include.
    const int saveDepth = condDepth;
    condDepth = 0;
    exited = false;
    for (size_t i = 0; i < lines.size(); ++i) {
      file = display;
      line = static_cast<int>(i + 1);
      if (exited) {
        // Lines after .exit are kept as comments, so the converted file keeps the source's lines.
        out += (lines[i].empty() ? "" : "; " + lines[i]) + "\n";
        continue;
      }
      out += ConvertLine(lines[i], inBlockComment) + "\n";
    }
    condDepth = saveDepth;
    // An .exit ends the file it stands in; the including file goes on after its include line.
    exited = false;
    if (inMacro) {
      Fail("the macro " + macroName + " has no .endm");
      inMacro = false;
    }
    includeStack.pop_back();
    // An included file is finished, and so stored, before the file that includes it, which puts
    // the main file last. A file included twice is stored twice.
    if (pass == 2) files.push_back(ConvertedFile{path, outPath, out});
  }

  // Declares the segments that SelectSegment names, when the program uses any, and then asks for
  // the output files. The data segment runs from the start of SRAM to 0x10000: a start of 0x60
  // gives a length of 0xFFA0.
  std::string Prelude() {
    std::string s = "; Converted from the Atmel syntax by krv-port\n";
    if (usesSegments) {
      const int64_t flash = flashBytes ? flashBytes : 0x20000;  // krv's default device has 128 KiB
      char buf[256];
      std::snprintf(buf, sizeof buf,
                    "        SEGMENT cseg_ = 0, 0x%llX          ; the Atmel code, data and EEPROM segments\n"
                    "        SEGMENT dseg_ = 0x%llX, 0x%llX\n"
                    "        SEGMENT eseg_ = 0x100000, 0x10000\n"
                    "        SEGMENT cseg_\n",
                    static_cast<unsigned long long>(flash), static_cast<unsigned long long>(sramStart),
                    static_cast<unsigned long long>(0x10000 - sramStart));
      s += buf;
    }
    return s + Epilogue();
  }

  // The output file, requested before the program so that an .exit in it
  // does not skip the request.
  std::string Epilogue() {
    const int64_t flash = flashBytes ? flashBytes : 0x20000;
    fs::path out(MainOutput());
    char buf[256];
    std::snprintf(buf, sizeof buf, "        OUTPUT_INTEL \"%s.hex\", 0, 0x%llX\n", out.stem().string().c_str(),
                  static_cast<unsigned long long>(flash));
    std::string s = buf;
    if (usesEeprom) {
      // the EEPROM image from the area at 0x100000, addressed from 0
      const int64_t eeprom = eepromBytes ? eepromBytes : 0x1000;
      std::snprintf(buf, sizeof buf, "        OUTPUT_INTEL \"%s.eep.hex\", 0x100000, 0x%llX\n",
                    out.stem().string().c_str(), static_cast<unsigned long long>(eeprom));
      s += buf;
    }
    return s;
  }

  // Converts one source line. It takes the comment, then the label, then converts the statement
  // and puts the parts together again; the result may hold several lines. inBlock carries an open
  // block comment from one line to the next. A line that cannot be split into tokens is kept as a
  // comment.
  std::string ConvertLine(const std::string& raw, bool& inBlock) {
    std::string text = raw;
    std::string blockComment;
    // /* ... */ comments become ; comments
    if (inBlock) {
      const size_t end = text.find("*/");
      if (end == std::string::npos) return text.empty() ? "" : "; " + text;
      blockComment = text.substr(0, end + 2);
      // The end of a block comment is replaced by as many spaces, so the text behind it keeps its
      // column.
      text = std::string(end + 2, ' ') + text.substr(end + 2);
      inBlock = false;
    }
    const size_t cs = CommentStart(text);
    std::string comment = cs == std::string::npos ? "" : text.substr(cs);
    std::string body = cs == std::string::npos ? text : text.substr(0, cs);
    if (const size_t open = body.find("/*"); open != std::string::npos) {
      const size_t close = body.find("*/", open + 2);
      if (close == std::string::npos) {
        comment = text.substr(open);
        body = body.substr(0, open);
        inBlock = true;
      } else {
        comment = body.substr(open, close + 2 - open) + (comment.empty() ? "" : " " + comment);
        body = body.substr(0, open) + body.substr(close + 2);
      }
    }
    if (!blockComment.empty()) comment = blockComment + (comment.empty() ? "" : " " + comment);
    // krv's comment sign goes before a // or block comment, whose own signs stay as part of the
    // text.
    if (!comment.empty() && comment[0] != ';') comment = "; " + comment;
    size_t indentEnd = 0;
    while (indentEnd < body.size() && (body[indentEnd] == ' ' || body[indentEnd] == '\t')) ++indentEnd;
    const std::string indent = body.substr(0, indentEnd);
    std::vector<Token> t;
    std::string err;
    if (!Tokenize(body, t, err)) {
      Fail(err);
      return "; " + raw;
    }
    std::string label;
    size_t b = 0;
    if (t.size() >= 2 && t[0].kind == Token::kName && t[1].kind == Token::kOp && t[1].text == ":") {
      if (pass == 1) {
        const Kind k = seg == Seg::kCode ? Kind::kCodeLabel : seg == Seg::kData ? Kind::kDataLabel : Kind::kEepromLabel;
        Symbol& s = Define(t[0].text, k);
        // The name was defined as a constant before this label. Directive handles the reverse
        // order, so either way the symbol ends up as a constant marked as mixed.
        if (s.kind == Kind::kConst || s.kind == Kind::kVar) s.mixed = true;
      }
      label = Use(t[0].text) + ":";
      b = 2;
      if (Symbol* s = Find(t[0].text); s && s->mixed) {
        AddNote("\"" + s->spelling + "\" is also defined as a constant: this label defines it as one too");
        // Gives the constant the value the label has in Atmel terms: words in code, the plain
        // address in data, and the offset from the start of the area in EEPROM. The label itself
        // is dropped, since the name would otherwise be defined twice.
        mixedLabel = s->out + " EQU " +
                     (seg == Seg::kCode ? "$ / 2" : seg == Seg::kData ? "$" : "$ - 0x100000");
        label.clear();
      }
    }
    std::string stmt;
    if (inMacro) {
      if (b < t.size() && t[b].kind == Token::kDirective && (t[b].text == "endm" || t[b].text == "endmacro")) {
        inMacro = false;
        stmt = "MEND";
      } else {
        // Parameters are counted from the raw tokens before Statement runs, because NoteParamRole
        // can record a role only for an entry that exists.
        if (pass == 1) {
          MacroInfo& m = macros[Lower(macroName)];
          for (const Token& tok : t)
            if (tok.kind == Token::kParam && tok.value + 1 > m.params) {
              m.params = static_cast<int>(tok.value + 1);
              m.role.resize(m.params, 'v');
            }
        }
        stmt = Statement(t, b, t.size());
      }
    } else if (b < t.size() && t[b].kind == Token::kDirective && t[b].text == "macro") {
      if (b + 1 >= t.size() || t[b + 1].kind != Token::kName) {
        Fail(".macro needs a name");
      } else {
        macroName = t[b + 1].text;
        if (pass == 1) {
          Define(macroName, Kind::kMacro);
          macros[Lower(macroName)];
        }
        inMacro = true;
        // In the first walk the body has not been seen yet and the parameter list comes out empty.
        // The second walk, whose text is kept, writes all of them.
        const MacroInfo& m = macros[Lower(macroName)];
        std::string params;
        for (int i = 0; i < m.params; ++i) params += (i ? ", " : "") + paramPrefix + std::to_string(i);
        stmt = Use(macroName) + " MACRO (" + params + ")";
        if (b + 2 < t.size()) AddNote("the text after the macro's name is left out");
      }
    } else {
      const bool isSeg = b < t.size() && t[b].kind == Token::kDirective &&
                         (t[b].text == "dseg" || t[b].text == "eseg" || t[b].text == "cseg");
      if (isSeg) usesSegments = true;
      if (isSeg && t[b].text == "eseg") usesEeprom = true;
      stmt = Statement(t, b, t.size());
    }
    if (!mixedLabel.empty()) {
      // The definition goes before the statement, so that $ still means the address at which the
      // label stood.
      stmt = mixedLabel + (stmt.empty() ? "" : "\n" + stmt);
      mixedLabel.clear();
    }
    std::string s = indent + label;
    if (!stmt.empty()) {
      // statements of more lines than one (a device file's definitions)
      // continue at the first one's column
      const size_t nl = stmt.find('\n');
      // A label at the left edge is padded so that its statement starts at column 8: "loop:" is
      // followed by three spaces. A longer or indented label gets one space.
      if (!label.empty()) s += (indent.empty() && label.size() < 8) ? std::string(8 - label.size(), ' ') : " ";
      else if (indent.empty() && (nl != std::string::npos || !IsDefinition(stmt))) s += "        ";
      const std::string column(s.size(), ' ');
      for (size_t i = 0; i < stmt.size(); ++i) {
        s += stmt[i];
        if (stmt[i] == '\n') s += column;
      }
    }
    if (!comment.empty()) {
      // The comment returns to its column in the source if the converted line is a single line and
      // ends before it; otherwise one space separates the two.
      const size_t col = cs == std::string::npos ? 0 : cs;
      if (s.find('\n') == std::string::npos && s.size() < col) s += std::string(col - s.size(), ' ');
      else if (!s.empty()) s += " ";
      s += comment;
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
  }

  // Tells the statements that ConvertLine leaves at the left edge, because they begin with the
  // name they define. The spaces in the patterns keep a name that merely contains EQU from
  // matching.
  static bool IsDefinition(const std::string& stmt) {
    return stmt.find(" EQU ") != std::string::npos || stmt.find(" REG ") != std::string::npos ||
           stmt.find(" MACRO ") != std::string::npos || stmt.find(" = ") != std::string::npos;
  }

  // Returns false only when the input is not a regular file. Trouble inside the source is recorded
  // in the notes, so a caller has to ask Failed as well.
  bool Run() {
    std::error_code ec;
    if (!fs::is_regular_file(opt.input, ec)) return false;
    // names with a p0-style spelling would be taken by the macro parameters
    for (pass = 1; pass <= 2; ++pass) {
      // State of the walk starts afresh each time, while symbols, macros and device data are kept;
      // the second walk depends on them.
      seg = Seg::kCode;
      inMacro = false;
      devOrder = 0;
      noted.clear();
      if (pass == 2) {
        // a device name that a used device name is defined by is used too
        for (bool more = true; more;) {
          more = false;
          for (auto& [k, sym] : symbols) {
            if (!sym.device || !sym.used || sym.inKrvFile) continue;
            std::vector<Token> t;
            std::string err;
            Tokenize(sym.devValue, t, err);
            for (const Token& tok : t)
              if (tok.kind == Token::kName)
                if (Symbol* d = Find(tok.text); d && d->device && !d->used) d->used = more = true;
          }
        }
        // The keys are in lower case, so a P0 in the program counts too. This has to happen before
        // the second walk, which writes the parameter names.
        for (int i = 0; i < 10; ++i)
          if (symbols.count(paramPrefix + std::to_string(i))) paramPrefix = "_p";
      }
      ConvertFile(opt.input, fs::path(opt.input).filename().string(), MainOutput());
    }
    return true;
  }
};

Converter::Converter(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}
// Defined here, where Impl is complete, because std::unique_ptr needs the full type to delete it.
Converter::~Converter() = default;
// Meant to be called once per Converter: a second call would add its files and notes to those of
// the first.
bool Converter::Run() { return impl_->Run(); }
// The references returned here and by Notes point into the converter, so they must not outlive it.
const std::vector<ConvertedFile>& Converter::Files() const { return impl_->files; }
const std::vector<Note>& Converter::Notes() const { return impl_->notes; }
// True once a note marks something that could not be converted; notes that merely inform do not
// count, and before Run there are none.
bool Converter::Failed() const {
  for (const Note& n : impl_->notes)
    if (n.failed) return true;
  return false;
}

}  // namespace krv::port
