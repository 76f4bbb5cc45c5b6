#pragma once
// The media sort predicates of the views: each holds the media table and
// one media index and answers whether its media sorts before another
// predicate's media. A predicate whose record or file information is
// missing (on either side) answers false. The views keep them in an ordered
// multiset and delete them through the virtual destructor.

#include <memory>

#include "library/storage/sort_orders.h"

class CMediaFileInfo;

class CMediaSortPredicate {
 public:
  CMediaSortPredicate(const CMediaTable* table, int index) : m_table(table), m_index(index) {}
  virtual ~CMediaSortPredicate() = default;
  // The base order: by media index.
  virtual bool Before(const CMediaSortPredicate& other) const { return m_index < other.m_index; }
  int GetIndex() const { return m_index; }

 protected:
  // Both file infos, or false when either is missing.
  bool Infos(const CMediaSortPredicate& other, const CMediaFileInfo*& mine, const CMediaFileInfo*& theirs) const;
  const CMediaTable* m_table;
  int m_index;
};

class CSortByName : public CMediaSortPredicate {
 public:
  using CMediaSortPredicate::CMediaSortPredicate;
  bool Before(const CMediaSortPredicate& other) const override;
};

class CSortByTime : public CMediaSortPredicate {
 public:
  using CMediaSortPredicate::CMediaSortPredicate;
  bool Before(const CMediaSortPredicate& other) const override;
};

class CSortBySize : public CMediaSortPredicate {
 public:
  using CMediaSortPredicate::CMediaSortPredicate;
  bool Before(const CMediaSortPredicate& other) const override;
};

class CSortByCreated : public CMediaSortPredicate {
 public:
  using CMediaSortPredicate::CMediaSortPredicate;
  bool Before(const CMediaSortPredicate& other) const override;
};

class CSortByModified : public CMediaSortPredicate {
 public:
  using CMediaSortPredicate::CMediaSortPredicate;
  bool Before(const CMediaSortPredicate& other) const override;
};

class CSortByResolution : public CMediaSortPredicate {
 public:
  using CMediaSortPredicate::CMediaSortPredicate;
  bool Before(const CMediaSortPredicate& other) const override;
};

class CSortByFieldText : public CMediaSortPredicate {
 public:
  CSortByFieldText(const CMediaTable* table, int index, const ILibrarySortServices* library, int field)
      : CMediaSortPredicate(table, index), m_library(library), m_field(field) {}
  bool Before(const CMediaSortPredicate& other) const override;

 private:
  const ILibrarySortServices* m_library;
  int m_field;
};

// The ordering of the views' multiset of owned predicates.
struct CMediaSortPredicateLess {
  bool operator()(const std::unique_ptr<CMediaSortPredicate>& a,
                  const std::unique_ptr<CMediaSortPredicate>& b) const {
    return a->Before(*b);
  }
};
