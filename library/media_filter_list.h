#pragma once
// CMediaFilterList: the view filters of the library ("Show All Media",
// "Show Photos", ...), each a field and a tag value, and the current one.
// A media passes the current filter when its value of the filter's field is
// the filter's value or lies below it in the field's value tree.

#include <cstdint>
#include <string>

#include "imaging/core/owned_ptr_array.h"
#include "library/tree/media_tree.h"

struct CMediaFilter {
  virtual ~CMediaFilter() = default;
  std::string m_name;       // at most 255 bytes
  std::int32_t m_field = -1;  // -1: any field
  std::int32_t m_value = -1;  // -1: any value
};

class CMediaFilterList : public IMediaFilter {
 public:
  CMediaFilterList() = default;
  ~CMediaFilterList() override = default;
  CMediaFilterList(const CMediaFilterList&) = delete;
  CMediaFilterList& operator=(const CMediaFilterList&) = delete;

  // Appends a filter; its index.
  int Add(const std::string& name, std::int32_t field, std::int32_t value);
  int GetCount() const { return m_filters.GetCount(); }
  const CMediaFilter* GetFilter(int index) const { return m_filters.GetAt(index); }
  void RemoveAll();

  // -1 when none is chosen.
  std::int32_t GetCurrent() const { return m_current; }
  void SetCurrent(std::int32_t index) { m_current = index; }
  // The chosen filter, or null when the current index names none.
  const CMediaFilter* GetCurrentFilter() const;

  // Whether the media passes the current filter: always without a current
  // filter, for a filter of any field or value, and for a field the tag
  // table does not hold; otherwise when the media's value is the filter's
  // value or lies below it. A media without a value fails.
  bool Passes(const CTagTable* tags, const CMediaTable* media, int mediaIndex) const override;

 private:
  COwnedPtrArray<CMediaFilter> m_filters{1000};
  std::int32_t m_current = -1;
};
