/*
 * Walks a field's forest of values through the u16 links that each value stores. GetValue is the
 * gate for the lookups that take an index, so a bad index turns into null and then into an error
 * result instead of a wild access. A result of 0xFFFF is a link that leads nowhere, while -1 says
 * that the value asked about does not exist. Nothing here changes a link.
 */
#include "library/storage/tag_field.h"

#include "platform/win/text.h"

// A NUL inside the name ends it. Stepping back over continuation bytes lands on a lead byte, which
// resize drops: with a three-byte character at bytes 254 to 256, end goes from 255 to 254 and 254
// bytes stay.
std::string CutTagName(const std::string& name) {
  std::string cut = name.substr(0, name.find('\0'));
  if (cut.size() < kTagNameBytes) return cut;
  std::size_t end = kTagNameBytes - 1;
  while (end > 0 && (static_cast<unsigned char>(cut[end]) & 0xC0) == 0x80) --end;
  cut.resize(end);
  return cut;
}

CTagValue* CTagField::GetValue(int index) const {
  if (index < 0 || index >= kNoValue) return nullptr;
  return m_values.GetAt(index);
}

int CTagField::GetFirstChild(int value) const {
  if (value == -1 || value == kNoValue) return m_firstTop;
  const CTagValue* v = GetValue(value);
  return v != nullptr ? v->m_firstChild : -1;
}

int CTagField::GetNextSibling(int value) const {
  const CTagValue* v = GetValue(value);
  return v != nullptr ? v->m_next : -1;
}

int CTagField::GetValueParent(int value) const {
  const CTagValue* v = GetValue(value);
  return v != nullptr ? v->m_parent : -1;
}

std::vector<std::uint16_t> CTagField::Children(int parent) const {
  std::vector<std::uint16_t> chain;
  int current = GetFirstChild(parent);
  const int limit = m_values.GetCount();
  while (current >= 0 && current != kNoValue && static_cast<int>(chain.size()) <= limit) {
    const CTagValue* v = GetValue(current);
    if (v == nullptr) break;
    chain.push_back(static_cast<std::uint16_t>(current));
    current = v->m_next;
  }
  return chain;
}

int CTagField::GetLastChild(int parent) const {
  // Children gives an empty chain for a missing parent and for a childless one alike, so the
  // missing one is told apart first.
  if (parent != -1 && parent != kNoValue && GetValue(parent) == nullptr) return -1;
  const auto chain = Children(parent);
  return chain.empty() ? kNoValue : chain.back();
}

int CTagField::GetAncestor(int value, int n) const {
  int current = value;
  for (int i = 0; i < n && i <= m_values.GetCount(); ++i) {
    const CTagValue* v = GetValue(current);
    if (v == nullptr || v->m_parent == kNoValue) break;
    current = v->m_parent;
  }
  return current;
}

int CTagField::GetDepth(int value) const {
  const CTagValue* v = GetValue(value);
  if (v == nullptr) return -1;
  int depth = 0;
  while (v != nullptr && v->m_parent != kNoValue && depth <= m_values.GetCount()) {
    ++depth;
    v = GetValue(v->m_parent);
  }
  return depth;
}

int CTagField::IsValueUnder(int value, int other) const {
  const CTagValue* v = GetValue(value);
  for (int steps = 0; v != nullptr && v->m_parent != kNoValue && steps <= m_values.GetCount(); ++steps) {
    if (v->m_parent == other) return 1;
    v = GetValue(v->m_parent);
  }
  return 0;
}

int CTagField::FindValue(const std::string& name, int parent) const {
  for (int i = 0; i < m_values.GetUpper(); ++i) {
    const CTagValue* v = m_values.GetAt(i);
    if (v == nullptr) continue;
    // Top-level values are asked for with 0xFFFF here; -1 skips the test.
    if (parent != -1 && v->m_parent != static_cast<std::uint16_t>(parent)) continue;
    if (EqualsNoCase(v->m_name, name)) return i;
  }
  return -1;
}
