#pragma once
// CIptcInfo: the IPTC texts of a picture (record 2 of the IPTC block), kept
// with a media's file information under field ids 416 to 433.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

class CStorageReader;
class CStorageWriter;

class CIptcInfo {
 public:
  static constexpr int kFirstFieldId = 416;
  static constexpr int kLastFieldId = 433;
  static constexpr int kTextCount = kLastFieldId - kFirstFieldId + 1;  // 18

  // The IPTC record-2 data set of each field id, in id order: By-line,
  // By-line title, Credit, Source, Writer/editor, Caption/abstract,
  // Headline, Special instructions, Object name, Date created, City,
  // Province/state, Country name, Transmission reference, Category,
  // Supplemental categories, Keywords, Rights notice.
  static constexpr std::array<int, kTextCount> kDataSets = {80, 85, 110, 115, 122, 120, 105, 40, 5,
                                                            55, 90, 95, 101, 103, 15,  20,  25, 116};

  CIptcInfo() = default;
  CIptcInfo(const CIptcInfo& other) { Assign(other); }
  CIptcInfo& operator=(const CIptcInfo& other) {
    Assign(other);
    return *this;
  }

  // Every text none and both offsets 0.
  void Clear();
  // Frees the texts (they become none); the offsets stay.
  void Free();
  void Assign(const CIptcInfo& other);

  // The eighteen texts as counted strings in id order. Read answers false
  // for data cut short or a damaged string.
  bool Read(CStorageReader& reader);
  void Write(CStorageWriter& writer) const;

  // The text of a field id (empty for none); false and `text` untouched for
  // ids outside 416 to 433.
  bool GetText(int id, std::string& text) const;
  // Replaces the text with a copy (none for null); other ids are ignored.
  void SetText(int id, const char* text);
  // The text held for an id or null.
  const std::optional<std::string>* Text(int id) const;

  // Offsets of the APP13 payload start and segment end found by the last
  // read from a JPEG file (never stored in the library file).
  std::int32_t m_app13Start = 0;
  std::int32_t m_app13End = 0;

  bool operator==(const CIptcInfo& other) const { return m_texts == other.m_texts; }

 private:
  std::array<std::optional<std::string>, kTextCount> m_texts;
};
