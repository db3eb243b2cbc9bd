#include "source/sources.h"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "diag/diagnostics.h"
#include "driver/run_ahead.h"

namespace krv {

namespace {

void AppendLatin1(std::string& out, uint32_t cp) { out.push_back(cp <= 0xFF ? static_cast<char>(cp) : '?'); }

std::string DecodeUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0, n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
    uint32_t cp = c & (0x3F >> extra);
    bool ok = extra > 0 && i + extra < n;
    for (int k = 1; ok && k <= extra; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      ok = (cc & 0xC0) == 0x80;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok) {  // a malformed sequence is one unknown character
      out.push_back('?');
      ++i;
      continue;
    }
    AppendLatin1(out, cp);
    i += extra + 1;
  }
  return out;
}

std::string DecodeUtf16(std::string_view s, bool bigEndian) {
  std::string out;
  out.reserve(s.size() / 2);
  for (size_t i = 0; i + 1 < s.size(); i += 2) {
    unsigned char a = static_cast<unsigned char>(s[i]), b = static_cast<unsigned char>(s[i + 1]);
    uint32_t unit = bigEndian ? (a << 8 | b) : (b << 8 | a);
    // A surrogate pair is one character, and lies above 0xFF anyway.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < s.size()) {
      unsigned char c = static_cast<unsigned char>(s[i + 2]), d = static_cast<unsigned char>(s[i + 3]);
      uint32_t low = bigEndian ? (c << 8 | d) : (d << 8 | c);
      if (low >= 0xDC00 && low <= 0xDFFF) i += 2;
    }
    AppendLatin1(out, unit);
  }
  return out;
}

}  // namespace

std::string DecodeSourceText(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return DecodeUtf8(bytes.substr(3));
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") return DecodeUtf16(bytes.substr(2), false);
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") return DecodeUtf16(bytes.substr(2), true);
  return std::string(bytes);
}

bool HasByteOrderMark(std::string_view b) {
  return b.substr(0, 3) == "\xEF\xBB\xBF" || b.substr(0, 2) == "\xFF\xFE" || b.substr(0, 2) == "\xFE\xFF";
}

void DecodeSourceTextInPlace(TextBuffer& bytes) {
  const std::string_view raw(bytes.data(), bytes.size());
  if (!HasByteOrderMark(raw)) return;
  const std::string text = DecodeSourceText(raw);
  TextBuffer decoded;
  decoded.reserve(text.size() + kLinePadding);
  decoded.assign(text.data(), text.size());
  bytes.swap(decoded);
}

namespace {

// The table of line starts, written through a pointer. Growing by doubling
// would hold the old and the new table at once, several times the size of a
// text of empty lines: a large text has its line ends counted first, a
// smaller one starts with room for lines of eight bytes on average, and
// should its lines be shorter, counts the line ends left once and takes
// exactly the room they need (the old table is then at most a few MiB).
class LineTable {
 public:
  static constexpr size_t kCountFrom = size_t{64} << 20;
  LineTable(std::string_view text, bool feedsOnly) : text_(text), feedsOnly_(feedsOnly) {
    out_ = end_ = nullptr;
    if (text.size() >= kCountFrom) {
      Grow(0);
    } else {
      starts_.resize(text.size() / 8 + 2);
      out_ = starts_.data();
      end_ = out_ + starts_.size();
    }
  }
  void Add(size_t at) {
    if (out_ == end_) [[unlikely]] Grow(at);
    *out_++ = static_cast<uint32_t>(at);
  }
  // Add for the byte after each set bit of `hits` (from `base`).
  void AddAfter(size_t base, uint64_t hits) {
    if (end_ - out_ < 64) [[unlikely]] {
      for (; hits; hits &= hits - 1) Add(base + static_cast<size_t>(std::countr_zero(hits)) + 1);
      return;
    }
    uint32_t* out = out_;
    for (; hits; hits &= hits - 1) *out++ = static_cast<uint32_t>(base + static_cast<size_t>(std::countr_zero(hits)) + 1);
    out_ = out;
  }
  LineStarts Take() {
    starts_.resize(static_cast<size_t>(out_ - starts_.data()));
    return std::move(starts_);
  }

 private:
  // How often `c` occurs in [from, to). Sixteen bytes are compared at a time
  // where the compiler has vectors: a search per line, as below, costs about
  // thirty instructions for each of them, the most of a very large source's
  // reading besides the passes.
  static size_t Occurrences(const char* from, const char* to, char c) {
    size_t n = 0;
#if defined(__GNUC__)
    using Bytes = unsigned char __attribute__((vector_size(16)));
    Bytes wanted;
    for (int k = 0; k < 16; ++k) wanted[k] = static_cast<unsigned char>(c);
    while (to - from >= 16) {
      // Each lane counts to at most 255 before the lanes are added up.
      const size_t blocks = std::min<size_t>(static_cast<size_t>(to - from) / 16, 255);
      Bytes counts{};
      for (size_t b = 0; b < blocks; ++b, from += 16) {
        Bytes v;
        std::memcpy(&v, from, 16);
        counts -= reinterpret_cast<Bytes>(v == wanted);  // a match is all ones: -1
      }
      for (int k = 0; k < 16; ++k) n += counts[k];
    }
#endif
    while (from < to) {
      const void* hit = std::memchr(from, c, static_cast<size_t>(to - from));
      if (!hit) break;
      ++n;
      from = static_cast<const char*>(hit) + 1;
    }
    return n;
  }
  [[gnu::noinline]] void Grow(size_t at) {
    const char* rest = text_.data() + at;
    const char* const stop = text_.data() + text_.size();
    size_t ends = Occurrences(rest, stop, '\n');
    if (!feedsOnly_) ends += Occurrences(rest, stop, '\r');
    const size_t used = static_cast<size_t>(out_ - starts_.data());
    starts_.reserve(used + ends + 2);  // exactly that much
    starts_.resize(used + ends + 2);
    out_ = starts_.data() + used;
    end_ = starts_.data() + starts_.size();
  }
  std::string_view text_;
  bool feedsOnly_;
  LineStarts starts_;
  uint32_t* out_;
  uint32_t* end_;
};

}  // namespace

LineStarts SplitLines(std::string_view text) {
  const char* const d = text.data();
  const size_t n = text.size();
  const bool feedsOnly = !std::memchr(d, '\r', n);
  LineTable starts(text, feedsOnly);
  if (feedsOnly) {
    // Line feeds only, the usual case: eight bytes are tested at a time.
    if (n > 0) starts.Add(0);
    auto lineAfter = [&](size_t at) {
      if (at + 1 < n) starts.Add(at + 1);
    };
    size_t i = 0;
#if defined(__SSE2__)
    // Sixty-four bytes at a time, with a mask of their line feeds. The blocks
    // stop before the last byte: a feed there starts no line, so a feed in a
    // block always does.
    const __m128i feeds = _mm_set1_epi8('\n');
    auto feedMask = [&](size_t at) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + at));
      return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, feeds))));
    };
    for (; i + 65 <= n; i += 64)
      starts.AddAfter(i, feedMask(i) | feedMask(i + 16) << 16 | feedMask(i + 32) << 32 | feedMask(i + 48) << 48);
#endif
    if constexpr (std::endian::native == std::endian::little) {
      constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full, kFeeds = 0x0A0A0A0A0A0A0A0Aull;
      for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, d + i, 8);
        const uint64_t x = w ^ kFeeds;  // a zero byte where w holds a line feed
        // The top bit of each byte that is zero, exactly (no borrow between bytes).
        uint64_t hits = ~(((x & kLow7) + kLow7) | x | kLow7);
        while (hits) {
          lineAfter(i + static_cast<size_t>(std::countr_zero(hits) >> 3));
          hits &= hits - 1;
        }
      }
    }
    for (; i < n; ++i)
      if (d[i] == '\n') lineAfter(i);
  } else {
    size_t i = 0;
    while (i < n) {
      starts.Add(i);
      while (i < n && text[i] != '\n' && text[i] != '\r') ++i;
      if (i < n) {
        if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
        ++i;
      }
    }
  }
  starts.Add(n);
  return starts.Take();
}

std::string ShortNameOf(std::string_view name) {
  if (name.empty()) return "NEWFILE.ASM";
  auto cut = name.find_last_of("\\:");
  return std::string(cut == std::string_view::npos ? name : name.substr(cut + 1));
}

void SourceTable::ClearSources() {
  for (auto& s : slots_) s = TSource{};
}

int SourceTable::FindSourceByName(std::string_view resolved) const {
  for (int i = 0; i < kSlots; ++i)
    if (slots_[i].loaded && slots_[i].FileName == resolved) return i;
  return -1;
}

int SourceTable::FreeSourceSlot() const {
  for (int i = 0; i < kSlots; ++i)
    if (!slots_[i].loaded) return i;
  return -1;
}

namespace {
std::string Slashes(std::string_view name) {
  std::string s(name);
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}
std::string DirOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
}  // namespace

std::string SourceTable::ResolveName(std::string_view name, int includer) const {
  std::string path(name);
  if (path.empty() || files_.FileExists(path)) return path;
  path = Slashes(name);
  if (files_.FileExists(path)) return path;
  bool absolute = path[0] == '/';
  if (!absolute && includer >= 0 && includer < kSlots) {
    std::string dir = DirOf(slots_[includer].FileName);
    if (!dir.empty() && files_.FileExists(dir + path)) return dir + path;
  }
  std::string exeDir = files_.ExecutableDir();
  if (!exeDir.empty()) {
    if (!absolute && files_.FileExists(exeDir + path)) return exeDir + path;
    auto slash = path.rfind('/');
    std::string filePart = slash == std::string::npos ? path : path.substr(slash + 1);
    if (files_.FileExists(exeDir + filePart)) return exeDir + filePart;
    // The installed data directory beside bin/, which holds the device
    // definition files (PREFIX/bin/krv finds PREFIX/share/krv/m328p.inc).
    const std::string dataDir = exeDir + "../share/krv/";
    if (files_.FileExists(dataDir + filePart)) return dataDir + filePart;
  }
  return path;  // not found anywhere: read as empty text under its own name
}

int SourceTable::OpenSource(std::string_view name, int includer) {
  std::string resolved = ResolveName(name, includer);
  int slot = FindSourceByName(resolved);
  if (slot >= 0) return slot;
  // Loading is reported at once in any pass, and the next pass finds the
  // file loaded.
  runAhead_.Leave();
  slot = FreeSourceSlot();
  if (slot < 0) return -1;
  TSource& s = slots_[slot];
  s.loaded = true;
  s.FileName = resolved;
  s.ShortName = ShortNameOf(name);
  // Found as written, the name stays as written; found elsewhere (beside the
  // including file, beside krv) it is the path to where it was found.
  s.RefName = name.empty() ? s.ShortName : resolved == name ? std::string(name) : Slashes(resolved);
  const ReadStatus status = files_.ReadFile(resolved, s.OwnText, s.ReadError);
  // A first source that cannot be read is not assembled at all (the run
  // says why instead).
  if (status == ReadStatus::kRead || includer >= 0) diag_.ReportAssembling(s.ShortName);
  if (status == ReadStatus::kRead) {
    s.identified = files_.Identify(resolved, s.Id);
    DecodeSourceTextInPlace(s.OwnText);
    s.LineStart = SplitLines(std::string_view(s.OwnText.data(), s.OwnText.size()));
    if (recordItems && s.OwnText.size() <= ItemCache::kMaxText)
      s.Items.Prepare(s.OwnText.size(), static_cast<size_t>(s.LineCount()), readAhead, lineEndShortcut);
  } else {
    s.OwnText.clear();
    s.LineStart.assign(1, 0);
    s.missing = status == ReadStatus::kMissing;
    s.unreadable = status == ReadStatus::kUnreadable;
  }
  const size_t size = s.OwnText.size();
  s.OwnText.append(kLinePadding, '\0');
  s.Text = std::string_view(s.OwnText.data(), size);
  return slot;
}

void SourceTable::Activate(int index, int slot) {
  active[index].source = &slots_[slot];
  active[index].ShortName = slots_[slot].ShortName;
  active[index].RefName = slots_[slot].RefName;
}

void SourceTable::ReleaseMacroEntry(int index) {
  if (index <= 0) return;
  macroStack[index].ReturnPos = SavedPlace{};
  macroStack[index].paramCount = 0;
}

void SourceTable::ReleaseMacroStack() {
  while (macroDepth > 0) ReleaseMacroEntry(macroDepth--);
}

void SourceTable::ResetParserState() {
  scope_.argumentDepth = 0;
  scope_.activeMacro = 0;
  macroDepth = 0;
  position_.itemText = {};
  position_.activeSource = 0;
  includeDepth = 0;
  if (argumentStack.Made())
    for (int i = 0; i <= argumentHigh; ++i) argumentStack[i] = ArgumentReturn{};
  if (macroStack.Made()) {
    for (int i = 0; i <= macroHigh; ++i) {
      macroStack[i].ReturnPos = SavedPlace{};
      macroStack[i].paramCount = 0;
    }
  }
  argumentHigh = macroHigh = 0;
}

void SourceTable::ResetParser() {
  ReleaseMacroStack();
  ResetParserState();
}

void SourceTable::ResetReading() {
  ResetParser();
  position_.lineText = {};
  position_.itemLineText = {};
  position_.expectedRecord = &kNoRecord;
  for (auto& e : active) e = TActiveSource{};
  for (auto& r : includeStack) r = IncludeEntry{};
}

}  // namespace krv
