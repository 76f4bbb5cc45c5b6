// The programme chain.

#include "libs/teletext/guide/epg_programming.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "libs/teletext/guide/epg_records.h"

namespace {

// The end of a programme as a packed time: its start date with its stop
// time, the next day when the stop lies before the start.
DWORD EndOf(DWORD start, WORD stop) {
  DWORD end = (start & 0xFFFF0000u) | stop;
  if (stop < static_cast<WORD>(start)) end += 0x10000u;
  return end;
}

// What a guide text's byte becomes when it is cleaned: control characters
// a space, the German national characters their code page 1252 forms,
// every other byte itself.
constexpr std::array<char, 256> MakeCleanMap() {
  std::array<char, 256> map{};
  for (int c = 0; c < 256; ++c) map[static_cast<std::size_t>(c)] = static_cast<char>(c < 32 ? ' ' : c);
  constexpr std::pair<char, unsigned char> kNational[] = {{'~', 0xDF}, {'}', 0xFC}, {'|', 0xF6}, {'{', 0xE4},
                                                          {']', 0xDC}, {'\\', 0xD6}, {'[', 0xC4}};
  for (const auto& [from, to] : kNational) map[static_cast<unsigned char>(from)] = static_cast<char>(to);
  return map;
}
constexpr std::array<char, 256> kCleanMap = MakeCleanMap();

// At most `length` characters of `source` (up to a NUL) into `out`: as
// they are when `raw`, else cleaned (control
// characters to spaces, leading spaces dropped, runs of spaces made one,
// national characters mapped). The count written.
std::size_t CopyText(char* out, const char* source, std::size_t length, bool raw) {
  std::size_t written = 0;
  if (raw) {
    for (; written < length && source[written]; ++written) out[written] = source[written];
    return written;
  }
  bool lastSpace = true;
  for (std::size_t in = 0; in < length && source[in]; ++in) {
    const char c = kCleanMap[static_cast<unsigned char>(source[in])];
    if (c == ' ') {
      if (lastSpace) continue;
      lastSpace = true;
    } else {
      lastSpace = false;
    }
    out[written++] = c;
  }
  return written;
}

// The longest " (marks)" an info line adds to its title, with its NUL.
constexpr std::size_t kInfoMarksBytes = 48;

// "Title (marks,age+)" into `out` (the title's characters and
// kInfoMarksBytes); the count written, without the NUL.
std::size_t FormatInfo(char* out, const char* title, std::size_t titleChars, DWORD flags, BYTE age) {
  std::memcpy(out, title, titleChars);
  char* at = out + titleChars;
  char* const marksAt = at + 2;
  char* mark = marksAt;
  auto put = [&mark](const char* text) {
    while (*text) *mark++ = *text++;
  };
  if (flags & kProgBeginsBefore) put("<<,");
  if (flags & kProgEndsAfter) put(">>,");
  if (flags & kProgStereo) {
    put("ST,");
  } else if (flags & kProgTwoChannel) {
    put("DT,");
  } else if (flags & kProgSurround) {
    put("SU,");
  }
  static constexpr std::pair<DWORD, const char*> kMarks[] = {
      {kProgWideScreen, "WS,"}, {kProgPalPlus, "P+,"}, {kProgDigital, "DI,"}, {kProgEncrypted, "VS,"},
      {kProgLive, "LV,"},       {kProgRepeat, "WH,"},  {kProgSubtitles, "UT,"}};
  for (const auto& [flag, text] : kMarks) {
    if (flags & flag) put(text);
  }
  if (age) {
    char digits[4];
    int count = 0;
    for (unsigned value = age; value; value /= 10) digits[count++] = static_cast<char>('0' + value % 10);
    while (count) *mark++ = digits[--count];
    put("+,");
  }
  if (mark == marksAt) return titleChars;
  at[0] = ' ';
  at[1] = '(';
  mark[-1] = ')';
  return static_cast<std::size_t>(mark - out);
}

}  // namespace

CEPGProgramming::~CEPGProgramming() {
  m_cell.reset();
  m_data.cell = nullptr;
  Done();
}

WORD CEPGProgramming::GetCNI() const { return m_cni; }

CEPGProgramming* CEPGProgramming::GetNext() const { return m_next.get(); }

tProgramming* CEPGProgramming::GetData() { return IsHead() ? nullptr : &m_data; }

CEPGProgramming* CEPGProgramming::Find(DWORD from, DWORD to, BYTE* count, CEPGProgramming** first) {
  CEPGProgramming* found = nullptr;
  unsigned matches = 0;
  for (CEPGProgramming* node = IsHead() ? m_next.get() : this; node; node = node->m_next.get()) {
    if (node->m_data.start == 0) continue;
    if (node->m_data.start > to) break;  // sorted by start
    if (EndOf(node->m_data.start, node->m_data.stop) < from) continue;
    if (!found) found = node;
    ++matches;
  }
  if (count) *count = static_cast<BYTE>(std::min(matches, 255u));
  if (first) *first = found;
  return found;
}

HRESULT CEPGProgramming::Done() {
  // The chain is released from the front, one node at a time, so that a
  // long chain does not nest one destructor in the next.
  std::unique_ptr<CEPGProgramming> next = std::move(m_next);
  while (next) {
    std::unique_ptr<CEPGProgramming> after = std::move(next->m_next);
    next.reset();
    next = std::move(after);
  }
  ReleaseBuffers();
  return S_OK;
}

HRESULT CEPGProgramming::Update(CEPGProgramming* previous, std::unique_ptr<CEPGProgramming> next) {
  if (previous) m_previous = previous;
  if (next) m_next = std::move(next);
  return S_OK;
}

CEPGProgramming* CEPGProgramming::Add(const tPI* pi, bool raw) { return Add(pi, HeadMark(), nullptr, raw); }

CEPGProgramming* CEPGProgramming::Add(const tPI* pi, CEPGProgramming* previous, CEPGProgramming* next, bool raw) {
  if (!pi) return nullptr;
  CEPGProgramming* node = this;
  if (IsHead()) {
    if (!m_next) {
      EpgTrace("CEPGProgramming::Add - Chain is broken! Dummy entry has no m_pNext.");
      return nullptr;
    }
    node = m_next.get();
  } else if (previous == HeadMark()) {
    if (m_next) {
      EpgTrace("CEPGProgramming::Add - Chain is broken! Dummy entry already has m_pNext.");
      return nullptr;
    }
    ReleaseBuffers();
    m_data = tProgramming{};
    m_previous = HeadMark();
    m_next = std::make_unique<CEPGProgramming>();
    m_next->m_previous = this;
    node = m_next.get();
  } else if (previous) {
    // A node handed the call directly takes the previous link it is given;
    // the next link stays the node it owns.
    m_previous = previous;
  }
  (void)next;

  // Walk to the place of the programme.
  for (;;) {
    tProgramming& data = node->m_data;
    if (data.start == 0) return node->Fill(*pi, node->m_previous, raw);
    if (pi->start == data.start && pi->stop == data.stop) {
      node->ReleaseBuffers();
      return node->Fill(*pi, node->m_previous, raw);
    }
    if (pi->start < data.start) return node->InsertBefore(*pi, raw);
    if (!node->m_next) {
      node->m_next = std::make_unique<CEPGProgramming>();
      node->m_next->m_previous = node;
    }
    node = node->m_next.get();
  }
}

CEPGProgramming* CEPGProgramming::InsertBefore(const tPI& pi, bool raw) {
  CEPGProgramming* owner = m_previous;
  if (!owner || owner == HeadMark() || owner->m_next.get() != this) {
    // Only a node owned by the node before it can have one put in between.
    EpgTrace("CEPGProgramming::Add - Chain is broken! Insert item did not find a previous item");
    return nullptr;
  }
  auto fresh = std::make_unique<CEPGProgramming>();
  CEPGProgramming* result = fresh->Fill(pi, owner, raw);
  fresh->m_next = std::move(owner->m_next);
  m_previous = fresh.get();
  owner->m_next = std::move(fresh);
  return result;
}

CEPGProgramming* CEPGProgramming::Fill(const tPI& pi, CEPGProgramming* previous, bool raw) {
  const DWORD oldFlags = m_data.displayFlags;
  m_data.start = pi.start;
  m_data.stop = pi.stop;
  m_data.displayFlags = AddFlags(pi.featureFlags) | (oldFlags & kProgKeptOnRefill);
  m_data.minimumAge = AgeOfRating(pi.parentalRating);

  // The texts as NewString makes them and the info line as MakeInfo does,
  // in one allocation.
  const bool hasTitle = pi.titleLength && pi.title;
  const bool hasShort = pi.shortInfoLength && pi.shortInfo;
  const bool hasLong = pi.longInfoLength && pi.longInfo;
  const std::size_t titleBytes = hasTitle ? std::size_t{pi.titleLength} + 1 : 0;
  const std::size_t shortBytes = hasShort ? std::size_t{pi.shortInfoLength} + 1 : 0;
  const std::size_t longBytes = hasLong ? std::size_t{pi.longInfoLength} + 1 : 0;
  const std::size_t infoBytes = hasTitle ? titleBytes + kInfoMarksBytes : 0;
  const std::size_t total = titleBytes + shortBytes + longBytes + infoBytes;
  m_texts = total ? std::make_unique_for_overwrite<char[]>(total) : nullptr;
  char* at = m_texts.get();
  char* title = nullptr;
  char* shortInfo = nullptr;
  char* longInfo = nullptr;
  char* info = nullptr;
  // Each text is zero behind its characters up to its length + 1 (the
  // file keeps `length` bytes of it).
  auto copy = [raw](char* out, const char* source, std::size_t length) {
    const std::size_t chars = CopyText(out, source, length, raw);
    std::memset(out + chars, 0, length + 1 - chars);
    return chars;
  };
  std::size_t titleChars = 0;
  if (hasTitle) {
    title = at;
    titleChars = copy(title, pi.title, pi.titleLength);
    at += titleBytes;
  }
  if (hasShort) {
    shortInfo = at;
    copy(shortInfo, pi.shortInfo, pi.shortInfoLength);
    at += shortBytes;
  }
  if (hasLong) {
    longInfo = at;
    copy(longInfo, pi.longInfo, pi.longInfoLength);
    at += longBytes;
  }
  m_data.title = title;
  m_data.shortInfo = shortInfo;
  m_data.longInfo = longInfo;
  m_data.titleLength = pi.titleLength;
  m_data.shortInfoLength = pi.shortInfoLength;
  m_data.longInfoLength = pi.longInfoLength;
  if (hasTitle) {
    info = at;
    info[FormatInfo(info, title, titleChars, m_data.displayFlags, m_data.minimumAge)] = '\0';
  }
  m_data.info = info;
  m_pi = pi;
  m_pi.reserved68 = nullptr;
  m_pi.title = title;
  m_pi.info = info;
  m_pi.shortInfo = shortInfo;
  m_pi.longInfo = longInfo;
  m_data.pi = &m_pi;
  m_data.firstTheme = pi.themes[0];
  m_previous = previous;
  if (oldFlags & kProgFilled) return nullptr;
  m_data.displayFlags |= kProgFilled;
  return this;
}

DWORD CEPGProgramming::AddFlags(WORD features) const {
  DWORD flags = 0;
  switch (features & 3) {
    case 1: flags |= kProgTwoChannel; break;
    case 2: flags |= kProgStereo; break;
    case 3: flags |= kProgSurround; break;
    default: break;
  }
  static constexpr DWORD kBits[] = {kProgWideScreen, kProgPalPlus, kProgDigital, kProgEncrypted,
                                    kProgLive,       kProgRepeat,  kProgSubtitles};
  for (int bit = 2; bit <= 8; ++bit) {
    if (features & (1u << bit)) flags |= kBits[bit - 2];
  }
  return flags;
}

BYTE CEPGProgramming::AgeOfRating(BYTE rating) {
  static constexpr BYTE kAges[16] = {0, 0, 4, 6, 8, 10, 12, 14, 16, 0, 0, 0, 0, 0, 0, 0};
  return kAges[rating & 0x0F];
}

std::unique_ptr<char[]> CEPGProgramming::MakeInfo(const tProgramming& data, DWORD flags, BYTE age, bool) const {
  if (!data.title) return nullptr;
  const std::size_t titleChars = std::strlen(data.title);
  const auto line = std::make_unique<char[]>(titleChars + kInfoMarksBytes);
  const std::size_t chars = FormatInfo(line.get(), data.title, titleChars, flags, age);
  auto text = std::make_unique<char[]>(chars + 1);
  std::memcpy(text.get(), line.get(), chars);
  return text;
}

HRESULT CEPGProgramming::StringConvert(char* text, char from, char to) const {
  if (!text || !*text) return S_FALSE;
  for (char* c = text; *c; ++c) {
    if (*c == from) *c = to;
  }
  return S_OK;
}

void CEPGProgramming::ReleaseBuffers() {
  m_texts.reset();
  m_tooltip.reset();
  m_data.title = m_data.shortInfo = m_data.longInfo = m_data.info = m_data.tooltip = nullptr;
  m_data.pi = nullptr;
}

std::unique_ptr<char[]> CEPGProgramming::NewString(std::size_t length, const char* source, bool raw) const {
  if (length == 0 || !source) return nullptr;
  auto text = std::make_unique<char[]>(length + 1);  // zero-filled
  CopyText(text.get(), source, length, raw);
  return text;
}

void CEPGProgramming::SetCell(std::unique_ptr<RECT> cell) {
  m_cell = std::move(cell);
  m_data.cell = m_cell.get();
}

void CEPGProgramming::SetTooltip(std::unique_ptr<char[]> tooltip) {
  m_tooltip = std::move(tooltip);
  m_data.tooltip = m_tooltip.get();
}
