#pragma once
// The ordered containers behind the media tree's grouping and the views'
// sorting:
// - ordered multimaps pairing a key with an int32 item (equal keys allowed,
//   a new key after the equal ones), by key kind: tag values in field-value
//   order, 64-bit dates newest first, texts without regard to case, signed
//   numbers;
// - CSortedStringSet, a set of texts unique without regard to case;
// - the media sort predicates of the views (sort_predicates below).
//
// The field-value order reads two process-wide settings, the tag table and
// the sort field, set with SetGroupSortField before such a map is filled; a
// map takes them when its first key goes in. Under the Auto Categorize field
// the keys are media indexes, compared by their value and then by face
// count through the library's services (SetSortLibrary).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

class CMediaTable;
class CTagTable;

// What the orders need of the library object.
class ILibrarySortServices {
 public:
  virtual ~ILibrarySortServices() = default;
  virtual const CMediaTable* GetSortMediaTable() const = 0;
  // Below 0 when media a has fewer faces than media b.
  virtual int CompareFaceCount(int a, int b) const = 0;
  // The text of a field for a media; false when it has none.
  virtual bool GetFieldText(int media, int field, std::string& text) const = 0;
};

void SetGroupSortField(const CTagTable* tags, int field);
// The library of the process, or null.
void SetSortLibrary(const ILibrarySortServices* library);

// The settings a value-order map compares with.
struct CFieldValueOrder {
  const CTagTable* tags = nullptr;
  int field = -1;
  const ILibrarySortServices* library = nullptr;
  // Whether key a sorts before key b.
  bool Before(std::int32_t a, std::int32_t b) const;
  static CFieldValueOrder Current();
};

// A 64-bit unsigned key held as two halves, as the tree file stores it.
struct CDateKey {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
};

template <class Key, class Less>
class COrderedMultimap {
 public:
  explicit COrderedMultimap(Less less = Less()) : m_map(less) {}
  void Insert(const Key& key, std::int32_t item) { m_map.emplace(key, item); }
  // The first item (-1 when empty); `key` gets its key.
  std::int32_t First(Key* key = nullptr) {
    m_cursor = m_map.begin();
    return Current(key);
  }
  std::int32_t Next(Key* key = nullptr) {
    if (m_cursor == m_map.end()) return -1;
    ++m_cursor;
    return Current(key);
  }
  void Clear() {
    m_map.clear();
    m_cursor = m_map.end();
  }
  std::size_t GetCount() const { return m_map.size(); }

 protected:
  std::int32_t Current(Key* key) const {
    if (m_cursor == m_map.end()) return -1;
    if (key != nullptr) *key = m_cursor->first;
    return m_cursor->second;
  }
  std::multimap<Key, std::int32_t, Less> m_map;
  typename std::multimap<Key, std::int32_t, Less>::iterator m_cursor = m_map.end();
};

struct CValueOrderLess {
  // Shared with the map so that the settings taken at the first insert
  // reach the comparator.
  std::shared_ptr<CFieldValueOrder> order = std::make_shared<CFieldValueOrder>();
  bool operator()(std::int32_t a, std::int32_t b) const { return order->Before(a, b); }
};

struct CDateOrderLess {
  bool operator()(const CDateKey& x, const CDateKey& y) const {
    return x.high > y.high || (x.high == y.high && x.low > y.low);
  }
};

struct CNoCaseLess {
  using is_transparent = void;
  bool operator()(const std::string& a, const std::string& b) const;
};

class CValueOrderMap : public COrderedMultimap<std::int32_t, CValueOrderLess> {
 public:
  // The first insert into an empty map takes the current settings.
  void Insert(std::int32_t key, std::int32_t item);
};

using CDateOrderMap = COrderedMultimap<CDateKey, CDateOrderLess>;
using CTextOrderMap = COrderedMultimap<std::string, CNoCaseLess>;
using CNumberOrderMap = COrderedMultimap<std::int32_t, std::less<std::int32_t>>;

class CSortedStringSet {
 public:
  // Stores a copy unless a text equal without regard to case is present.
  void Insert(const std::string& text);
  // The first text (null when empty), then the next ones (null at the end).
  const std::string* First();
  const std::string* Next();
  void Clear();
  std::size_t GetCount() const { return m_set.size(); }

 private:
  std::set<std::string, CNoCaseLess> m_set;
  std::set<std::string, CNoCaseLess>::iterator m_cursor = m_set.end();
};
