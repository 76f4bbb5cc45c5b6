#include "libs/teletext/core/text_page.h"

#include <cstring>
#include <new>

// A stored version: the record and its own cell buffer.
struct STextpageCopy {
  tTextpage record{};
  BYTE cells[kTextpageDataBytes]{};
};

namespace {

constexpr int kSubpageMask = 0xFF;

// A new zeroed version with the incoming header, an empty mask and no link
// table; none when memory runs out.
std::unique_ptr<STextpageCopy> NewCopy(const tTextpage& header) {
  std::unique_ptr<STextpageCopy> copy(new (std::nothrow) STextpageCopy);
  if (!copy) return nullptr;
  copy->record = header;
  copy->record.data = copy->cells;
  copy->record.cellLinks = nullptr;
  copy->record.rowMask = 0;
  return copy;
}

// Merges an incoming version into a stored one: the rows of its mask (all
// bytes for a complete page, rows 0-23 present), then its header, keeping
// the stored buffer and the stored subpage maximum; the masks are united
// within the 25 rows. Completeness is tested on rows 0-23 alone: row 24 is
// set in every page the decoder opens, so a plain "0xFFFFFF or more" would
// take every version whole and lose the rows of earlier ones.
void Merge(STextpageCopy& stored, const tTextpage& incoming) {
  if ((incoming.rowMask & kRowMaskComplete) == kRowMaskComplete) {
    std::memcpy(stored.cells, incoming.data, kTextpageDataBytes);
  } else {
    for (int row = 0; row < kTextpageRows; ++row) {
      if ((incoming.rowMask >> row) & 1u) {
        std::memcpy(stored.cells + row * kTextpageColumns, incoming.data + row * kTextpageColumns, kTextpageColumns);
      }
    }
  }
  const DWORD mask = (stored.record.rowMask | incoming.rowMask) & kRowMaskAll;
  const std::int32_t maxSubpage = stored.record.maxSubpage;
  stored.record = incoming;
  stored.record.data = stored.cells;
  stored.record.cellLinks = nullptr;
  stored.record.rowMask = mask;
  stored.record.maxSubpage = maxSubpage;
}

}  // namespace

// ---- CTextSubpage ------------------------------------------------------------------------------

CTextSubpage::CTextSubpage(int subpage) : m_nSubpage(static_cast<BYTE>(subpage & kSubpageMask)) {}

CTextSubpage::~CTextSubpage() { Clear(); }

tTextpage* CTextSubpage::GetPage() const { return m_pPage ? &m_pPage->record : nullptr; }

void CTextSubpage::SetLinks(CTextSubpage* previous, CTextSubpage* next) {
  if (previous) m_pPrevious = previous;
  if (next) m_pNext = next;
}

void CTextSubpage::Clear() {
  // Iteratively, so that a long chain does not recurse.
  CTextSubpage* element = m_pNext;
  m_pNext = nullptr;
  while (element) {
    CTextSubpage* next = element->m_pNext;
    element->m_pNext = nullptr;
    delete element;
    element = next;
  }
  m_pPage.reset();
}

CTextSubpage* CTextSubpage::GetData(int subpage) {
  for (CTextSubpage* element = m_pPrevious ? this : m_pNext; element; element = element->m_pNext) {
    if (subpage < element->m_nSubpage) return nullptr;  // sorted: absent
    if (subpage == element->m_nSubpage) return element->m_pPage ? element : nullptr;
  }
  return nullptr;
}

tTextpage* CTextSubpage::Add(const tTextpage& record) {
  const int subpage = record.subcode & kSubpageMask;
  if (!record.data || subpage == 0) return nullptr;
  // From the sentinel (or this element) to the first element not below
  // the subpage number.
  CTextSubpage* previous = m_pPrevious ? m_pPrevious : this;
  CTextSubpage* element = m_pPrevious ? this : m_pNext;
  while (element && element->m_nSubpage < subpage) {
    previous = element;
    element = element->m_pNext;
  }
  if (element && element->m_nSubpage == subpage) return element->Store(record);
  std::unique_ptr<CTextSubpage> inserted(new (std::nothrow) CTextSubpage(subpage));
  if (!inserted) return nullptr;
  tTextpage* stored = inserted->Store(record);
  if (!stored) return nullptr;
  inserted->m_pPrevious = previous;
  inserted->m_pNext = element;
  if (element) element->m_pPrevious = inserted.get();
  previous->m_pNext = inserted.release();
  return stored;
}

tTextpage* CTextSubpage::Store(const tTextpage& record) {
  if (!m_pPage) {
    m_pPage = NewCopy(record);
    if (!m_pPage) return nullptr;
  }
  Merge(*m_pPage, record);
  return &m_pPage->record;
}

// ---- CTextPage ---------------------------------------------------------------------------------

CTextPage::CTextPage() = default;

CTextPage::CTextPage(const tTextpage& record, CTextPage* previous)
    : m_nMagazine(record.magazine), m_nPage(record.page), m_pPrevious(previous) {}

CTextPage::~CTextPage() { Clear(); }

tTextpage* CTextPage::GetPage() const { return m_pPage ? &m_pPage->record : nullptr; }

void CTextPage::SetLinks(CTextPage* previous, CTextPage* next) {
  if (previous) m_pPrevious = previous;
  if (next) m_pNext = next;
}

void CTextPage::Clear() {
  CTextPage* element = m_pNext;
  m_pNext = nullptr;
  while (element) {
    CTextPage* next = element->m_pNext;
    element->m_pNext = nullptr;
    delete element;
    element = next;
  }
  m_pCurSubpage = nullptr;
  m_pSubpages.reset();
  m_pPage.reset();
  m_bSingle = false;
  m_nMaxSubpage = 0;
  m_nCurSubpage = 0;
}

tTextpage* CTextPage::Add(tTextpage* record) {
  if (!record || !record->data || record->page < 0 || record->page > 0x99 || (record->page & 0x0F) >= 10) {
    return nullptr;
  }
  // Walk from the first element (this one unless it is the sentinel) to
  // the first element whose page byte is not below the record's.
  CTextPage* previous = m_pPrevious ? m_pPrevious : this;
  CTextPage* element = m_pPrevious ? this : m_pNext;
  while (element && element->m_nPage < record->page) {
    previous = element;
    element = element->m_pNext;
  }
  if (element && element->m_nPage == record->page) return element->Store(record);
  std::unique_ptr<CTextPage> inserted(new (std::nothrow) CTextPage(*record, previous));
  if (!inserted) return nullptr;
  tTextpage* stored = inserted->Store(record);
  if (!stored) return nullptr;
  inserted->m_pNext = element;
  if (element) element->m_pPrevious = inserted.get();
  previous->m_pNext = inserted.release();
  return stored;
}

tTextpage* CTextPage::Store(tTextpage* record) {
  if (record->subcode == -1 && m_bSingle) return GetPage();
  if (!m_pPage) {
    m_pPage = NewCopy(*record);
    if (!m_pPage) return nullptr;
  }
  // A subpage version needs its element too; make the sentinel first so
  // that running out of memory leaves the chain as it was.
  if (record->subcode > 0 && !m_pSubpages) {
    m_pSubpages.reset(new (std::nothrow) CTextSubpage);
    if (!m_pSubpages) return nullptr;
  }
  Merge(*m_pPage, *record);
  if (record->subcode == 0) m_bSingle = true;
  if (record->subcode <= 0) return &m_pPage->record;
  record->subcode &= kSubpageMask;
  tTextpage* stored = m_pSubpages->Add(*record);
  if (!stored) return nullptr;
  if (record->subcode > m_nMaxSubpage) {
    m_nMaxSubpage = record->subcode;
    m_pPage->record.maxSubpage = m_nMaxSubpage;
  }
  return stored;
}

tTextpage* CTextPage::GetData(int /*magazine*/, int page, int subpage) {
  for (CTextPage* element = m_pPrevious ? this : m_pNext; element; element = element->m_pNext) {
    if (page < element->m_nPage) return nullptr;  // sorted: absent
    if (page == element->m_nPage) {
      if (subpage == 0) return element->GetPage();
      return element->SubpageData(subpage);
    }
  }
  return nullptr;
}

tTextpage* CTextPage::SubpageData(int subpage) {
  if (!m_pSubpages) return nullptr;
  CTextSubpage* first = m_pSubpages->GetNext();
  if (subpage > 0) {
    m_nCurSubpage = subpage;
    m_pCurSubpage = m_pSubpages->GetData(subpage);
    return m_pCurSubpage ? m_pCurSubpage->GetPage() : nullptr;
  }
  if (!first) return nullptr;
  if (subpage == -1) {
    m_pCurSubpage = (m_pCurSubpage && m_pCurSubpage->GetNext()) ? m_pCurSubpage->GetNext() : first;
  } else if (subpage == -2) {
    if (!m_pCurSubpage || m_pCurSubpage == first) {
      CTextSubpage* last = first;
      while (last->GetNext()) last = last->GetNext();
      m_pCurSubpage = last;
    } else {
      m_pCurSubpage = m_pCurSubpage->GetPrevious();
    }
  } else {
    return nullptr;
  }
  tTextpage* page = m_pCurSubpage->GetPage();
  if (page) m_nCurSubpage = page->subcode;
  return page;
}

CTextPage* CTextPage::Search(const char* text, bool skip) {
  if (!text || !*text) return nullptr;
  const std::size_t length = std::strlen(text);
  for (CTextPage* element = skip ? m_pNext : this; element; element = element->m_pNext) {
    const tTextpage* page = element->GetPage();
    if (!page) continue;
    std::size_t matched = 0;
    for (int at = kTextpageColumns; at < kTextpageDataBytes; ++at) {
      if ((page->data[at] & 0x5F) == (static_cast<BYTE>(text[matched]) & 0x5F)) {
        if (++matched == length) return element;
      } else {
        matched = 0;
      }
    }
  }
  return nullptr;
}
