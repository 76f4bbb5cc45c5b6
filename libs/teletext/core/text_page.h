#pragma once
// The page chains of a magazine: `CTextPage` elements sorted by page byte,
// each holding the latest merged version of its page and, for pages with
// subcodes, a chain of `CTextSubpage` elements sorted by subpage number.
// The first element of every chain is a sentinel that holds no page; the
// page store owns one sentinel per magazine.
//
// Every stored version has its own 1,000-byte cell buffer. A record handed
// to Add stays the caller's (apart from its subcode, see Add); stored
// pages never carry a link table, so no chain ever takes over or keeps a
// caller's `cellLinks`.

#include <memory>

#include "idl/teletext.h"

struct STextpageCopy;

class CTextSubpage {
 public:
  // A sentinel (subpage 0) or an element for one subpage number.
  explicit CTextSubpage(int subpage = 0);
  ~CTextSubpage();
  CTextSubpage(const CTextSubpage&) = delete;
  CTextSubpage& operator=(const CTextSubpage&) = delete;

  CTextSubpage* GetNext() const { return m_pNext; }
  CTextSubpage* GetPrevious() const { return m_pPrevious; }
  tTextpage* GetPage() const;
  int GetSubpage() const { return m_nSubpage; }
  // Sets each of the two neighbours that is given.
  void SetLinks(CTextSubpage* previous, CTextSubpage* next);
  // Deletes the rest of the chain and this element's record.
  void Clear();
  // The element of `subpage`, none when absent.
  CTextSubpage* GetData(int subpage);
  // Stores a copy of `record` under its subpage number (the low byte of
  // its subcode) and returns the stored record; none for a record without
  // data, for subpage 0 or when memory runs out.
  tTextpage* Add(const tTextpage& record);

 private:
  tTextpage* Store(const tTextpage& record);

  BYTE m_nSubpage;
  std::unique_ptr<STextpageCopy> m_pPage;
  CTextSubpage* m_pPrevious = nullptr;
  CTextSubpage* m_pNext = nullptr;  // owned
};

class CTextPage {
 public:
  // A sentinel.
  CTextPage();
  ~CTextPage();
  CTextPage(const CTextPage&) = delete;
  CTextPage& operator=(const CTextPage&) = delete;

  // The latest merged version of the page, none on a sentinel.
  tTextpage* GetPage() const;
  // Magazine * 256 + page byte.
  int GetPageNumber() const { return m_nMagazine * 256 + m_nPage; }
  CTextPage* GetNext() const { return m_pNext; }
  int GetMaxSubpage() const { return m_nMaxSubpage; }
  // Sets each of the two neighbours that is given.
  void SetLinks(CTextPage* previous, CTextPage* next);
  // Deletes the rest of the chain behind this element, its subpages and
  // its page.
  void Clear();

  // Stores a copy of `record` in the chain, keeping it sorted by page
  // byte: the rows of its mask are merged into the stored page (all 1,000
  // bytes for a mask of 0xFFFFFF or more), its header replaces the stored
  // one, the masks are united. A record with subcode -1 stores nothing
  // once a version with subcode 0 was stored. A subcode above 0 is cut
  // down to its low byte in the caller's record and the version also goes
  // to the subpage chain. Returns the stored record (the subpage's for a
  // subcode above 0); none for a record without data, a page byte above
  // 0x99 or with a units digit of 10 or more, a subpage number of 0, or
  // when memory runs out.
  tTextpage* Add(tTextpage* record);

  // Subpage 0: the merged page; n > 0: subpage n; -1: the next subpage in
  // order and -2 the previous one, wrapping at either end. None when the
  // page or subpage is absent.
  tTextpage* GetData(int magazine, int page, int subpage);

  // The first element (from this one, or from the next one with `skip`)
  // whose merged page holds `text` in rows 1-24, compared without case and
  // parity (both sides masked with 0x5F); none when there is none.
  CTextPage* Search(const char* text, bool skip);

 private:
  explicit CTextPage(const tTextpage& record, CTextPage* previous);
  tTextpage* Store(tTextpage* record);
  tTextpage* SubpageData(int subpage);

  bool m_bSingle = false;
  std::unique_ptr<STextpageCopy> m_pPage;
  int m_nMagazine = 0;
  int m_nPage = 0;
  int m_nMaxSubpage = 0;
  int m_nCurSubpage = 0;
  std::unique_ptr<CTextSubpage> m_pSubpages;  // sentinel of the subpage chain
  CTextSubpage* m_pCurSubpage = nullptr;
  CTextPage* m_pPrevious = nullptr;
  CTextPage* m_pNext = nullptr;  // owned
};
