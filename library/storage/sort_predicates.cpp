/*
 * Compares two media in ascending order by a property of their file information. The overrides
 * first fetch both records through Infos and then use a strict less-than, so with equal values
 * neither media comes before the other, as a multiset needs. The field text order uses the records
 * just to check that they exist and takes its texts from the library.
 */
#include "library/storage/sort_predicates.h"

#include "imaging/settings/path_helpers.h"
#include "library/storage/media_table.h"
#include "platform/win/text.h"

// Looks up each side in the table of its own predicate. On false one of the pointers may still be
// null, so callers must not use them.
bool CMediaSortPredicate::Infos(const CMediaSortPredicate& other, const CMediaFileInfo*& mine,
                                const CMediaFileInfo*& theirs) const {
  if (m_table == nullptr || other.m_table == nullptr) return false;
  mine = m_table->GetFileInfo(m_index);
  theirs = other.m_table->GetFileInfo(other.m_index);
  return mine != nullptr && theirs != nullptr;
}

bool CSortByName::Before(const CMediaSortPredicate& other) const {
  const CMediaFileInfo *a = nullptr, *b = nullptr;
  if (!Infos(other, a, b)) return false;
  return CompareNoCase(GetFileNamePart(a->m_path), GetFileNamePart(b->m_path)) < 0;
}

bool CSortByTime::Before(const CMediaSortPredicate& other) const {
  const CMediaFileInfo *a = nullptr, *b = nullptr;
  if (!Infos(other, a, b)) return false;
  return FileTimeToUInt64(a->m_time) < FileTimeToUInt64(b->m_time);
}

bool CSortBySize::Before(const CMediaSortPredicate& other) const {
  const CMediaFileInfo *a = nullptr, *b = nullptr;
  if (!Infos(other, a, b)) return false;
  return a->m_size < b->m_size;
}

bool CSortByCreated::Before(const CMediaSortPredicate& other) const {
  const CMediaFileInfo *a = nullptr, *b = nullptr;
  if (!Infos(other, a, b)) return false;
  return FileTimeToUInt64(a->m_created) < FileTimeToUInt64(b->m_created);
}

bool CSortByModified::Before(const CMediaSortPredicate& other) const {
  const CMediaFileInfo *a = nullptr, *b = nullptr;
  if (!Infos(other, a, b)) return false;
  return FileTimeToUInt64(a->m_modified) < FileTimeToUInt64(b->m_modified);
}

bool CSortByResolution::Before(const CMediaSortPredicate& other) const {
  const CMediaFileInfo *a = nullptr, *b = nullptr;
  if (!Infos(other, a, b)) return false;
  // Width decides and height breaks ties, not the pixel count: 800 x 2000 sorts before 1024 x 768.
  return a->m_width < b->m_width || (a->m_width == b->m_width && a->m_height < b->m_height);
}

bool CSortByFieldText::Before(const CMediaSortPredicate& other) const {
  const CMediaFileInfo *a = nullptr, *b = nullptr;
  if (!Infos(other, a, b) || m_library == nullptr) return false;
  std::string mine, theirs;
  // A media without text sorts after one that has it. The own side is tested first, so that two
  // without text answer false both ways.
  if (!m_library->GetFieldText(m_index, m_field, mine)) return false;
  if (!m_library->GetFieldText(other.GetIndex(), m_field, theirs)) return true;
  return CompareNoCase(mine, theirs) < 0;
}
