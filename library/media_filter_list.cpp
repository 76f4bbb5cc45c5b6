/*
 * Holds named filters, each a tag field with a wanted value, and tests media items against the
 * current one. A missing or incomplete filter lets everything through.
 */
#include "library/media_filter_list.h"

#include "library/storage/media_record.h"
#include "library/storage/media_table.h"
#include "library/storage/tag_table.h"

int CMediaFilterList::Add(const std::string& name, std::int32_t field, std::int32_t value) {
  auto filter = std::make_unique<CMediaFilter>();
  filter->m_name = CutTagName(name);
  filter->m_field = field;
  filter->m_value = value;
  // GetUpper is used here as the index after the last filter.
  const int index = m_filters.GetUpper();
  m_filters.SetAtGrow(filter.get(), index);
  // Let go only once the list has the pointer, so an exception while growing still frees the
  // filter.
  filter.release();
  return index;
}

void CMediaFilterList::RemoveAll() {
  m_filters.RemoveAll();
  m_current = -1;
}

const CMediaFilter* CMediaFilterList::GetCurrentFilter() const {
  if (m_current < 0 || m_current >= m_filters.GetUpper()) return nullptr;
  return m_filters.GetAt(m_current);
}

bool CMediaFilterList::Passes(const CTagTable* tags, const CMediaTable* media, int mediaIndex) const {
  const CMediaFilter* filter = GetCurrentFilter();
  if (filter == nullptr || filter->m_field == -1 || filter->m_value == -1) return true;
  const CTagField* field = tags != nullptr ? tags->GetField(filter->m_field) : nullptr;
  if (field == nullptr) return true;
  if (media == nullptr) return false;
  const std::int32_t value = media->GetFieldValue(mediaIndex, filter->m_field);
  // An item without a value in this field fails.
  if (value < 0 || value == kNoTagValue) return false;
  // Values below the wanted one in the field's tree pass too.
  return value == filter->m_value || field->IsValueUnder(value, filter->m_value) == 1;
}
