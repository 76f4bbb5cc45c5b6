#pragma once
// The guide records' file forms and their owners. The records (tAI,
// tAINetwork, tPI in idl/teletext.h) carry real pointers in memory; their
// file forms are written and read field by field at fixed offsets, a
// reference slot holding 1 when its text or table is present and 0
// otherwise. The owners keep a record together with everything it points
// to, so that no text or table of a record is ever owned by a bare
// pointer.
//
// Also here: the guide's trace, which formats its text like every trace of
// the library and drops it, after showing it to an observer that tests may
// install.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "idl/teletext.h"
#include "platform/win/types.h"

constexpr std::size_t kAIFileBytes = 100;
constexpr std::size_t kAINetworkFileBytes = 84;
constexpr std::size_t kPIFileBytes = 88;
constexpr std::size_t kAIServiceNameAt = 36;      // in the file form
constexpr std::size_t kAINetworkTableAt = 32;     // the table's reference slot
constexpr std::size_t kAINetworkTextAt = 80;      // the optional text's slot
constexpr std::size_t kPITitleAt = 72;
constexpr std::size_t kPIInfoAt = 76;
constexpr std::size_t kPIShortInfoAt = 80;
constexpr std::size_t kPILongInfoAt = 84;

// ---- little-endian fields ------------------------------------------------------------------------
inline DWORD GetLE32(const BYTE* at) {
  return static_cast<DWORD>(at[0]) | static_cast<DWORD>(at[1]) << 8 | static_cast<DWORD>(at[2]) << 16 |
         static_cast<DWORD>(at[3]) << 24;
}
inline WORD GetLE16(const BYTE* at) { return static_cast<WORD>(at[0] | at[1] << 8); }
inline void PutLE32(BYTE* at, DWORD value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(value >> (8 * i));
}
inline void PutLE16(BYTE* at, WORD value) {
  at[0] = static_cast<BYTE>(value);
  at[1] = static_cast<BYTE>(value >> 8);
}

// ---- file forms ----------------------------------------------------------------------------------
// The 100-byte form of an application information: the table slot holds 1
// when `networks` is set.
void WriteAIFileForm(const tAI& ai, BYTE* out);
// Fills `ai` from the 100 bytes; the table reference is null.
void ReadAIFileForm(const BYTE* in, tAI& ai);

void WriteAINetworkFileForm(const tAINetwork& network, BYTE* out);
// The text reference is null.
void ReadAINetworkFileForm(const BYTE* in, tAINetwork& network);

void WritePIFileForm(const tPI& pi, BYTE* out);
// The four text references and bytes 68-71 are null.
void ReadPIFileForm(const BYTE* in, tPI& pi);

// A copy of `length` characters (or fewer, up to a NUL) as a zero-filled,
// NUL-terminated string of length + 1 bytes; null for no source.
std::unique_ptr<char[]> CopyGuideText(const char* source, std::size_t length);

// ---- owners --------------------------------------------------------------------------------------
// An application information with its network table and the networks'
// optional texts. `Get` stays valid while the owner lives; its `networks`
// and each network's `text` point into the owner.
class CAIRecord {
 public:
  CAIRecord() { Clear(); }
  CAIRecord(const CAIRecord&) = delete;
  CAIRecord& operator=(const CAIRecord&) = delete;

  // Back to a zeroed record without networks.
  void Clear();
  // A deep copy of `source` (its first `networkCount` networks when it has
  // a table, none without).
  void CopyFrom(const tAI& source);
  // Appends a copy of `network` (with its text); the count follows.
  void AppendNetwork(const tAINetwork& network);
  // Sets the networks' count to `count` zeroed entries.
  void ResizeNetworks(std::size_t count);

  tAI& Get() { return m_ai; }
  const tAI& Get() const { return m_ai; }
  std::size_t NetworkCount() const { return m_networks.size(); }
  tAINetwork& Network(std::size_t index) { return m_networks[index]; }
  const tAINetwork& Network(std::size_t index) const { return m_networks[index]; }

 private:
  void Relink();

  tAI m_ai{};
  std::vector<tAINetwork> m_networks;
  std::vector<std::unique_ptr<char[]>> m_texts;
};

// A programme information with its texts.
class CPIRecord {
 public:
  enum EText { kTitle, kInfo, kShortInfo, kLongInfo, kTextCount };

  CPIRecord() { Clear(); }
  CPIRecord(const CPIRecord&) = delete;
  CPIRecord& operator=(const CPIRecord&) = delete;

  void Clear();
  // A deep copy of `source`, texts included (each up to its NUL).
  void CopyFrom(const tPI& source);
  // Releases the four texts, keeping the fields.
  void ReleaseTexts();
  // Takes `text` (or none) as one of the record's texts.
  void SetText(EText which, std::unique_ptr<char[]> text);
  // Makes one of the record's texts a zero-filled string of `length`
  // characters (length + 1 bytes) and returns it for the caller to fill.
  // The storage of a released or replaced text is used again when it is
  // large enough, so a record refilled for every programme allocates only
  // while its texts grow.
  char* TextBuffer(EText which, std::size_t length);
  const char* Text(EText which) const { return m_present[which] ? m_texts[which].get() : nullptr; }

  tPI& Get() { return m_pi; }
  const tPI& Get() const { return m_pi; }

 private:
  void Relink();
  // True when `text` points into storage of this record.
  bool Owns(const char* text) const;

  tPI m_pi{};
  std::array<std::unique_ptr<char[]>, kTextCount> m_texts;
  std::array<std::size_t, kTextCount> m_capacity{};  // bytes known to be usable in each storage
  std::array<bool, kTextCount> m_present{};
};

// ---- traces --------------------------------------------------------------------------------------
// Formats a trace of the guide (at most 511 characters, as every trace of
// the library) when an observer is installed, shows it to the observer and
// drops it; without an observer nothing is formatted.
void EpgTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Receives every trace of the guide (tests). Null removes it. The observer
// is called on the thread that traces.
using EpgTraceObserver = void (*)(const char* text, void* context);
void SetEpgTraceObserver(EpgTraceObserver observer, void* context);
