/*
 * Moves three DVD title tables between their byte form and arrays of fixed-size entries. Parse
 * checks the sizes and offsets it relies on before it changes a member, so a refused table leaves
 * the earlier contents in place. Write lays the held entries out again with counts and end
 * addresses worked out afresh, while the static Build methods bypass the object and fill a table
 * straight from a CTitleSource. Both append to the caller's buffer, which may move as it grows, so
 * positions are kept as offsets from its start, and both return the table's length in bytes.
 */
#include "dvdformat/ifo/title_tables.h"

#include <cstring>

#include "dvdformat/ifo/pgc_source.h"

// ---- TT_SRPT -------------------------------------------------------------------

bool CTtSrpt::Parse(IfoSpan table) {
  if (!table.Has(0, 8)) return false;
  const std::size_t count = IfoGet16(table.data);
  // The entry count alone decides how many bytes must be there; the end address in the header is
  // not consulted.
  if (!table.Has(8, 12 * count)) return false;
  std::memcpy(header_.data(), table.data, 8);
  entries_.resize(count);
  for (std::size_t i = 0; i < count; ++i) std::memcpy(entries_[i].data(), table.data + 8 + 12 * i, 12);
  return true;
}

std::size_t CTtSrpt::Write(IfoBytes& out) const {
  const std::size_t start = IfoGrow(out, 8);
  IfoPut16(out.data() + start, static_cast<std::uint32_t>(entries_.size()));
  // An end address names the table's last byte, counted from the table's own start: two titles
  // take 32 bytes and store 31.
  IfoPut32(out.data() + start + 4, static_cast<std::uint32_t>(12 * entries_.size() + 7));
  for (const auto& e : entries_) IfoAppend(out, e.data(), 12);
  return 12 * entries_.size() + 8;
}

std::size_t CTtSrpt::Build(IfoBytes& out, CTitleSource& source) {
  const int count = source.GetTitleCount();
  // Room for the whole table is made at once, so nothing grows the buffer while the entries are
  // filled through raw pointers.
  const std::size_t start = IfoGrow(out, 8 + 12 * static_cast<std::size_t>(count));
  IfoPut16(out.data() + start, static_cast<std::uint32_t>(count));
  IfoPut32(out.data() + start + 4, static_cast<std::uint32_t>(12 * count + 7));
  for (int t = 1; t <= count; ++t) {
    std::uint8_t* e = out.data() + start + 8 + 12 * (t - 1);
    e[0] = source.GetTitleType(t);
    e[1] = static_cast<std::uint8_t>(source.GetAngleCount(t));
    IfoPut16(e + 2, static_cast<std::uint32_t>(source.GetChapterCount(t) & 0xFF));
    const int set = source.GetTitleSetOfTitle(t);
    e[6] = static_cast<std::uint8_t>(set);
    e[7] = static_cast<std::uint8_t>(source.GetTitleInSet(t));
    IfoPut32(e + 8, source.GetTitleSetStart(set));
  }
  return 12 * static_cast<std::size_t>(count) + 8;
}

void CTtSrpt::SetTitleSetStart(int set, std::uint32_t sector) {
  for (auto& e : entries_) {
    // Each title carries its own copy of its set's start sector, so the loop goes on past the
    // first match.
    if (e[6] == set) IfoPut32(e.data() + 8, sector);
  }
}

// ---- VTS_PTT_SRPT ----------------------------------------------------------------

bool CPttSrpt::Parse(IfoSpan table) {
  if (!table.Has(0, 8)) return false;
  const std::size_t titles = IfoGet16(table.data);
  const std::uint32_t end = IfoGet32(table.data + 4);
  // Ruling out an end address short of the offset list also keeps the unsigned subtraction on the
  // next line from wrapping.
  if (titles == 0 || std::size_t{end} + 1 < 8 + 4 * titles || !table.Has(0, std::size_t{end} + 1)) return false;
  // Two titles with an end address of 35 leave (35 - 8 - 7) / 4 = 5 chapter entries.
  const std::size_t chapters = (end - 4 * titles - 7) / 4;
  std::vector<std::size_t> offsets(titles);
  for (std::size_t t = 0; t < titles; ++t) {
    offsets[t] = IfoGet32(table.data + 8 + 4 * t);
    const bool aligned = offsets[t] >= 8 + 4 * titles && (offsets[t] - 8 - 4 * titles) % 4 == 0;
    // Offsets may repeat but not fall, as a title's length is the distance to the next offset; a
    // repeated offset gives a title without chapters.
    if (!aligned || offsets[t] > std::size_t{end} + 1 || (t > 0 && offsets[t] < offsets[t - 1])) return false;
  }
  std::memcpy(header_.data(), table.data, 8);
  firstChapter_.resize(titles);
  chapterCount_.resize(titles);
  for (std::size_t t = 0; t < titles; ++t) {
    const std::size_t next = t + 1 < titles ? offsets[t + 1] : std::size_t{end} + 1;
    // With two titles and offsets 16 and 28, the first title starts at index 0 with three chapters
    // and the second at index 3.
    firstChapter_[t] = (offsets[t] - 4 * titles - 8) / 4;
    chapterCount_[t] = (next - offsets[t]) / 4;
    if (firstChapter_[t] + chapterCount_[t] > chapters) chapterCount_[t] = chapters - std::min(chapters, firstChapter_[t]);
  }
  chapters_.resize(chapters);
  for (std::size_t c = 0; c < chapters; ++c) std::memcpy(chapters_[c].data(), table.data + 8 + 4 * titles + 4 * c, 4);
  // A newly parsed table starts with no chapter dropped, whatever was marked before.
  dropped_.assign(chapters, 0);
  return true;
}

int CPttSrpt::GetChapterCount(int title) const {
  return title >= 1 && title <= GetTitleCount() ? static_cast<int>(chapterCount_[title - 1]) : 0;
}

const std::uint8_t* CPttSrpt::Chapter(int title, int chapter) const {
  // GetChapterCount answers 0 for an unknown title, so this one test covers both arguments, and
  // the methods built on Chapter inherit it.
  if (chapter < 1 || chapter > GetChapterCount(title)) return nullptr;
  return chapters_[firstChapter_[title - 1] + chapter - 1].data();
}

int CPttSrpt::GetPgcNumber(int title, int chapter) const {
  const std::uint8_t* c = Chapter(title, chapter);
  return c != nullptr ? IfoGet16(c) : 0;
}

int CPttSrpt::GetProgramNumber(int title, int chapter) const {
  const std::uint8_t* c = Chapter(title, chapter);
  return c != nullptr ? c[3] : 0;
}

bool CPttSrpt::SetDropped(int title, int chapter, bool dropped) {
  if (Chapter(title, chapter) == nullptr) return false;
  // Only the flag changes. The chapter entry stays, so the drop can be undone and the numbering
  // holds.
  dropped_[firstChapter_[title - 1] + chapter - 1] = dropped ? 1 : 0;
  return true;
}

bool CPttSrpt::IsDropped(int title, int chapter) const {
  return Chapter(title, chapter) != nullptr && dropped_[firstChapter_[title - 1] + chapter - 1] != 0;
}

bool CPttSrpt::HasKeptChapter(int title) const {
  for (int c = 1; c <= GetChapterCount(title); ++c) {
    if (!IsDropped(title, c)) return true;
  }
  return false;
}

std::size_t CPttSrpt::Write(IfoBytes& out) const {
  std::vector<int> kept;
  for (int t = 1; t <= GetTitleCount(); ++t) {
    // A title goes only when it has no kept chapter, and the titles after it then move up by one.
    // With title 2 of three gone, title 3 is written as the second.
    if (HasKeptChapter(t)) kept.push_back(t);
  }
  const std::size_t start = IfoGrow(out, 8);
  // The table is never written empty: one title with one chapter remains, taken from the first
  // entry or zeros. That makes 8 + 4 + 4 = 16 bytes, with the chapter at offset 12.
  if (kept.empty()) {
    IfoPut16(out.data() + start, 1);
    IfoPut32(out.data() + start + 4, 15);
    IfoAppend32(out, 12);
    std::array<std::uint8_t, 4> first{};
    if (!chapters_.empty()) first = chapters_[0];
    IfoAppend(out, first.data(), 4);
    return 16;
  }
  IfoGrow(out, 4 * kept.size());
  std::size_t offset = 8 + 4 * kept.size();
  for (std::size_t j = 0; j < kept.size(); ++j) {
    IfoPut32(out.data() + start + 8 + 4 * j, static_cast<std::uint32_t>(offset));
    const int t = kept[j];
    // A kept title is written with all its chapters, dropped ones included, so chapter numbers
    // within it do not shift.
    for (int c = 1; c <= GetChapterCount(t); ++c) IfoAppend(out, Chapter(t, c), 4);
    offset += 4 * static_cast<std::size_t>(GetChapterCount(t));
  }
  IfoPut16(out.data() + start, static_cast<std::uint32_t>(kept.size()));
  IfoPut32(out.data() + start + 4, static_cast<std::uint32_t>(out.size() - start - 1));
  return out.size() - start;
}

// ---- VTS_ATRT --------------------------------------------------------------------

bool CVtsAtrt::Parse(IfoSpan table) {
  if (!table.Has(0, 8)) return false;
  const std::size_t count = IfoGet16(table.data);
  if (!table.Has(8, 4 * count)) return false;
  std::vector<std::array<std::uint8_t, kRecordSize>> records(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t offset = IfoGet32(table.data + 8 + 4 * i);
    // Records are found through their offsets and may lie anywhere in the table; Write packs them
    // one after another.
    if (!table.Has(offset, kRecordSize)) return false;
    std::memcpy(records[i].data(), table.data + offset, kRecordSize);
  }
  std::memcpy(header_.data(), table.data, 8);
  records_ = std::move(records);
  return true;
}

std::size_t CVtsAtrt::Write(IfoBytes& out) const {
  const std::size_t n = records_.size();
  const std::size_t start = IfoGrow(out, 8 + 4 * n);
  // The stored header goes in first to carry over bytes 2 and 3; the count and end address are
  // then overwritten.
  std::memcpy(out.data() + start, header_.data(), 8);
  IfoPut16(out.data() + start, static_cast<std::uint32_t>(n));
  // A set costs 780 bytes, 4 for its offset and 776 for its record. Two sets give offsets 16 and
  // 792 and an end address of 1567.
  IfoPut32(out.data() + start + 4, static_cast<std::uint32_t>(780 * n + 7));
  for (std::size_t i = 0; i < n; ++i) {
    IfoPut32(out.data() + start + 8 + 4 * i, static_cast<std::uint32_t>(8 + 4 * n + kRecordSize * i));
    IfoAppend(out, records_[i].data(), kRecordSize);
  }
  return 780 * n + 8;
}

std::size_t CVtsAtrt::Build(IfoBytes& out, CTitleSource& source) {
  const int count = source.GetTitleSetCount();
  const std::size_t n = count < 0 ? 0 : static_cast<std::size_t>(count);
  const std::size_t start = IfoGrow(out, 8 + 4 * n + kRecordSize * n);
  std::uint8_t* h = out.data() + start;
  IfoPut16(h, static_cast<std::uint32_t>(n));
  IfoPut32(h + 4, static_cast<std::uint32_t>(780 * n + 7));
  for (std::size_t i = 0; i < n; ++i) {
    IfoPut32(h + 8 + 4 * i, static_cast<std::uint32_t>(4 * n + 8 + kRecordSize * i));
    std::uint8_t* record = h + 8 + 4 * n + kRecordSize * i;
    // The record opens with its own end address, and the 768 attribute bytes from offset 8 fill it
    // exactly.
    IfoPut32(record, kRecordSize - 1);
    source.GetTitleSetAttributes(static_cast<int>(i) + 1, record + 8);
  }
  return 780 * n + 8;
}

bool CVtsAtrt::ClearMenuAttributes(int set) {
  if (set < 1 || set > GetCount()) return false;
  std::uint8_t* r = records_[set - 1].data();
  // Clears the menu's video, audio and sub-picture attributes; the title attributes further on in
  // the record stay.
  std::memset(r + 8, 0, 2);
  std::memset(r + 10, 0, 2);
  std::memset(r + 12, 0, 8);
  std::memset(r + 92, 0, 2);
  std::memset(r + 94, 0, 6);
  return true;
}
