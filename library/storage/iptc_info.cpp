/*
 * Keeps a picture's IPTC texts in one array whose slot is the field id minus 416, so the accessors
 * test the id against 416 to 433 before they index it. Read and Write walk the array in the same
 * order, which makes the slot order part of the stored layout.
 */
#include "library/storage/iptc_info.h"

#include "library/storage/storage_io.h"

void CIptcInfo::Clear() {
  Free();
  m_app13Start = 0;
  m_app13End = 0;
}

void CIptcInfo::Free() {
  for (auto& text : m_texts) text.reset();
}

void CIptcInfo::Assign(const CIptcInfo& other) {
  if (this == &other) return;
  m_texts = other.m_texts;
  m_app13Start = other.m_app13Start;
  m_app13End = other.m_app13End;
}

bool CIptcInfo::Read(CStorageReader& reader) {
  // Slots read before a failure stay filled, so CMediaFileInfo::Read fills a fresh record and
  // keeps it only on true.
  for (auto& text : m_texts) {
    if (!reader.ReadCountedString(text)) return false;
  }
  return true;
}

void CIptcInfo::Write(CStorageWriter& writer) const {
  for (const auto& text : m_texts) {
    writer.WriteCountedString(text ? &*text : nullptr);
  }
}

bool CIptcInfo::GetText(int id, std::string& text) const {
  if (id < kFirstFieldId || id > kLastFieldId) return false;
  const auto& held = m_texts[static_cast<std::size_t>(id - kFirstFieldId)];
  text = held ? *held : std::string();
  return true;
}

void CIptcInfo::SetText(int id, const char* text) {
  if (id < kFirstFieldId || id > kLastFieldId) return;
  auto& held = m_texts[static_cast<std::size_t>(id - kFirstFieldId)];
  if (text == nullptr) {
    held.reset();
  } else {
    held = std::string(text);
  }
}

const std::optional<std::string>* CIptcInfo::Text(int id) const {
  if (id < kFirstFieldId || id > kLastFieldId) return nullptr;
  return &m_texts[static_cast<std::size_t>(id - kFirstFieldId)];
}
