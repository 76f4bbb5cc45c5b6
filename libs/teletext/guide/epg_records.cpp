// The guide records' file forms, their owners and the guide's trace.

#include "libs/teletext/guide/epg_records.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "libs/teletext/core/ttx_settings.h"

// ---- file forms ----------------------------------------------------------------------------------

void WriteAIFileForm(const tAI& ai, BYTE* out) {
  // Cleared first so that a byte no field below covers goes out as 0 and not as what the caller's
  // buffer held.
  std::memset(out, 0, kAIFileBytes);
  std::memcpy(out, ai.reserved0, sizeof ai.reserved0);
  out[8] = ai.version;
  out[9] = ai.version2;
  // Six 16-bit counters take bytes 10 to 21: the last, i = 5, lands at 20, just before the network
  // count at 22.
  for (std::size_t i = 0; i < 6; ++i) PutLE16(out + 10 + 2 * i, ai.counters[i]);
  out[22] = ai.networkCount;
  out[23] = ai.thisNetwork;
  out[24] = ai.serviceNameLength;
  std::memcpy(out + 25, ai.reserved25, sizeof ai.reserved25);
  // Only the table's presence is kept here, since a pointer means nothing in a file; the entries
  // have a form of their own, WriteAINetworkFileForm.
  PutLE32(out + kAINetworkTableAt, ai.networks ? 1 : 0);
  std::memcpy(out + kAIServiceNameAt, ai.serviceName, kGuideTextChars);
}

// The network count is taken from the file while `networks` stays null, so the count alone does
// not allow indexing the table.
void ReadAIFileForm(const BYTE* in, tAI& ai) {
  ai = tAI{};
  std::memcpy(ai.reserved0, in, sizeof ai.reserved0);
  ai.version = in[8];
  ai.version2 = in[9];
  for (std::size_t i = 0; i < 6; ++i) ai.counters[i] = GetLE16(in + 10 + 2 * i);
  ai.networkCount = in[22];
  ai.thisNetwork = in[23];
  ai.serviceNameLength = in[24];
  std::memcpy(ai.reserved25, in + 25, sizeof ai.reserved25);
  std::memcpy(ai.serviceName, in + kAIServiceNameAt, kGuideTextChars);
  // A name that fills its whole field brings no terminator, so the last character is given up to
  // end the string.
  ai.serviceName[kGuideTextChars - 1] = 0;
}

void WriteAINetworkFileForm(const tAINetwork& network, BYTE* out) {
  std::memset(out, 0, kAINetworkFileBytes);
  PutLE32(out, network.cni);
  out[4] = network.localTimeOffset;
  out[5] = network.days;
  out[6] = network.nameLength;
  out[7] = network.alphabet;
  PutLE16(out + 8, network.firstBlock);
  PutLE16(out + 10, network.lastBlock);
  PutLE16(out + 12, network.secondLastBlock);
  PutLE16(out + 14, network.addInfo);
  std::memcpy(out + 16, network.name, kGuideTextChars);
  PutLE32(out + kAINetworkTextAt, network.text ? 1 : 0);
}

void ReadAINetworkFileForm(const BYTE* in, tAINetwork& network) {
  network = tAINetwork{};
  network.cni = GetLE32(in);
  network.localTimeOffset = in[4];
  network.days = in[5];
  network.nameLength = in[6];
  network.alphabet = in[7];
  network.firstBlock = GetLE16(in + 8);
  network.lastBlock = GetLE16(in + 10);
  network.secondLastBlock = GetLE16(in + 12);
  network.addInfo = GetLE16(in + 14);
  std::memcpy(network.name, in + 16, kGuideTextChars);
  network.name[kGuideTextChars - 1] = 0;
}

void WritePIFileForm(const tPI& pi, BYTE* out) {
  std::memset(out, 0, kPIFileBytes);
  PutLE16(out, pi.blockNumber);
  PutLE16(out + 2, pi.featureFlags);
  out[4] = pi.network;
  std::memcpy(out + 5, pi.reserved5, sizeof pi.reserved5);
  PutLE32(out + 8, pi.start);
  PutLE16(out + 12, pi.stop);
  std::memcpy(out + 14, pi.reserved14, sizeof pi.reserved14);
  PutLE32(out + 20, pi.label);
  out[24] = pi.parentalRating;
  out[25] = pi.editorialRating;
  out[26] = pi.themeCount;
  out[27] = pi.sortCount;
  out[28] = pi.descriptorCount;
  out[29] = pi.backgroundReuse;
  out[30] = pi.reserved30;
  out[31] = pi.titleLength;
  PutLE16(out + 32, pi.backgroundRef);
  out[34] = pi.reserved34;
  out[35] = pi.shortInfoLength;
  out[36] = pi.longInfoCoding;
  std::memcpy(out + 37, pi.reserved37, sizeof pi.reserved37);
  out[39] = pi.longInfoLength;
  std::memcpy(out + 40, pi.reserved40, sizeof pi.reserved40);
  std::memcpy(out + 49, pi.themes, sizeof pi.themes);
  std::memcpy(out + 53, pi.sortCriteria, sizeof pi.sortCriteria);
  std::memcpy(out + 57, pi.reserved57, sizeof pi.reserved57);
  PutLE32(out + 60, pi.cni);
  PutLE32(out + 64, pi.flags);
  // The slot at 68 is a pointer in memory; it is written as 0 whatever the record holds.
  PutLE32(out + 68, 0);
  PutLE32(out + kPITitleAt, pi.title ? 1 : 0);
  PutLE32(out + kPIInfoAt, pi.info ? 1 : 0);
  PutLE32(out + kPIShortInfoAt, pi.shortInfo ? 1 : 0);
  PutLE32(out + kPILongInfoAt, pi.longInfo ? 1 : 0);
}

// The reference slots are not carried over: a caller that needs to know which texts were present
// must look at kPITitleAt and its neighbours in `in`. The length fields are read as stored, so a
// nonzero titleLength can stand beside a null title.
void ReadPIFileForm(const BYTE* in, tPI& pi) {
  pi = tPI{};
  pi.blockNumber = GetLE16(in);
  pi.featureFlags = GetLE16(in + 2);
  pi.network = in[4];
  std::memcpy(pi.reserved5, in + 5, sizeof pi.reserved5);
  pi.start = GetLE32(in + 8);
  pi.stop = GetLE16(in + 12);
  std::memcpy(pi.reserved14, in + 14, sizeof pi.reserved14);
  pi.label = GetLE32(in + 20);
  pi.parentalRating = in[24];
  pi.editorialRating = in[25];
  pi.themeCount = in[26];
  pi.sortCount = in[27];
  pi.descriptorCount = in[28];
  pi.backgroundReuse = in[29];
  pi.reserved30 = in[30];
  pi.titleLength = in[31];
  pi.backgroundRef = GetLE16(in + 32);
  pi.reserved34 = in[34];
  pi.shortInfoLength = in[35];
  pi.longInfoCoding = in[36];
  std::memcpy(pi.reserved37, in + 37, sizeof pi.reserved37);
  pi.longInfoLength = in[39];
  std::memcpy(pi.reserved40, in + 40, sizeof pi.reserved40);
  std::memcpy(pi.themes, in + 49, sizeof pi.themes);
  std::memcpy(pi.sortCriteria, in + 53, sizeof pi.sortCriteria);
  std::memcpy(pi.reserved57, in + 57, sizeof pi.reserved57);
  pi.cni = GetLE32(in + 60);
  pi.flags = GetLE32(in + 64);
}

// The copy stops at a NUL but the size follows `length`: "ab" with length 5 gives 6 bytes, the
// last four zero. A length of 0 gives an empty string, not null.
std::unique_ptr<char[]> CopyGuideText(const char* source, std::size_t length) {
  if (!source) return nullptr;
  auto text = std::make_unique<char[]>(length + 1);  // zero-filled
  for (std::size_t i = 0; i < length && source[i]; ++i) text[i] = source[i];
  return text;
}

// ---- CAIRecord -----------------------------------------------------------------------------------

void CAIRecord::Clear() {
  m_ai = tAI{};
  m_networks.clear();
  m_texts.clear();
}

// Growing the vector can move its entries, so the table pointer is taken anew after every change.
// The loop needs one slot in m_texts per network, and it replaces text pointers copied from
// elsewhere with the record's own.
void CAIRecord::Relink() {
  m_ai.networks = m_networks.empty() ? nullptr : m_networks.data();
  for (std::size_t i = 0; i < m_networks.size(); ++i) m_networks[i].text = m_texts[i].get();
}

void CAIRecord::CopyFrom(const tAI& source) {
  if (&source == &m_ai) return;
  // This copy is shallow: its `networks` still refers to the source's table, which must stay alive
  // until the loop has copied the entries.
  const tAI copy = source;
  Clear();
  m_ai = copy;
  if (copy.networks) {
    for (std::size_t i = 0; i < copy.networkCount; ++i) AppendNetwork(copy.networks[i]);
  }
  // Corrects the count copied from the source: one that says 3 networks but has no table ends with
  // 0 here.
  m_ai.networkCount = static_cast<BYTE>(m_networks.size());
  Relink();
}

void CAIRecord::AppendNetwork(const tAINetwork& network) {
  const tAINetwork copy = network;  // `network` may lie in the table
  std::unique_ptr<char[]> text;
  if (copy.text) text = CopyGuideText(copy.text, std::strlen(copy.text));
  m_networks.push_back(copy);
  // Pushed even when null, so that the text at an index always belongs to the network at the same
  // index.
  m_texts.push_back(std::move(text));
  m_ai.networkCount = static_cast<BYTE>(m_networks.size());
  Relink();
}

void CAIRecord::ResizeNetworks(std::size_t count) {
  // Existing entries are discarded, not kept up to the new size. The texts are cleared before
  // resizing because old ones would otherwise be linked to the zeroed entries.
  m_networks.assign(count, tAINetwork{});
  m_texts.clear();
  m_texts.resize(count);
  m_ai.networkCount = static_cast<BYTE>(count);
  Relink();
}

// ---- CPIRecord -----------------------------------------------------------------------------------

void CPIRecord::Clear() {
  // Only the fields and presence marks are reset; the text storage stays allocated for TextBuffer
  // to use again.
  m_pi = tPI{};
  m_present.fill(false);
  Relink();
}

// Text() gives null for a text not marked present, so storage kept from an earlier programme does
// not show through the record.
void CPIRecord::Relink() {
  m_pi.reserved68 = nullptr;
  m_pi.title = Text(kTitle) ? m_texts[kTitle].get() : nullptr;
  m_pi.info = Text(kInfo) ? m_texts[kInfo].get() : nullptr;
  m_pi.shortInfo = Text(kShortInfo) ? m_texts[kShortInfo].get() : nullptr;
  m_pi.longInfo = Text(kLongInfo) ? m_texts[kLongInfo].get() : nullptr;
}

// Tests the whole known capacity of each storage, released ones included, because those bytes too
// may be reused. Addresses are compared as integers since ordering pointers into unrelated arrays
// is not defined by the language.
bool CPIRecord::Owns(const char* text) const {
  if (!text) return false;
  const auto at = reinterpret_cast<std::uintptr_t>(text);
  for (std::size_t i = 0; i < kTextCount; ++i) {
    const auto begin = reinterpret_cast<std::uintptr_t>(m_texts[i].get());
    if (m_texts[i] && at >= begin && at < begin + m_capacity[i]) return true;
  }
  return false;
}

char* CPIRecord::TextBuffer(EText which, std::size_t length) {
  // With 32 bytes in hand, a length of 20 clears and reuses the first 21, while a length of 40
  // allocates 41. Reallocating ends the life of a pointer returned earlier for the same text.
  if (!m_texts[which] || m_capacity[which] < length + 1) {
    m_texts[which] = std::make_unique<char[]>(length + 1);  // zero-filled
    m_capacity[which] = length + 1;
  } else {
    std::memset(m_texts[which].get(), 0, length + 1);
  }
  m_present[which] = true;
  Relink();
  return m_texts[which].get();
}

void CPIRecord::CopyFrom(const tPI& source) {
  if (&source == &m_pi) return;
  const char* const texts[kTextCount] = {source.title, source.info, source.shortInfo, source.longInfo};
  // TextBuffer zeroes or replaces storage before the characters are copied in, which would destroy
  // a source text lying there.
  if (Owns(source.title) || Owns(source.info) || Owns(source.shortInfo) || Owns(source.longInfo)) {
    // Texts of this record: copied aside before any storage is reused.
    auto copy = [](const char* text) { return text ? CopyGuideText(text, std::strlen(text)) : nullptr; };
    std::array<std::unique_ptr<char[]>, kTextCount> copies = {copy(texts[0]), copy(texts[1]), copy(texts[2]),
                                                              copy(texts[3])};
    m_pi = source;
    for (std::size_t i = 0; i < kTextCount; ++i) SetText(static_cast<EText>(i), std::move(copies[i]));
    return;
  }
  m_pi = source;
  for (std::size_t i = 0; i < kTextCount; ++i) {
    if (!texts[i]) {
      m_present[i] = false;
      continue;
    }
    // The length comes from the text itself, not from the record's length fields; the terminator
    // is already in the zeroed buffer.
    const std::size_t length = std::strlen(texts[i]);
    std::memcpy(TextBuffer(static_cast<EText>(i), length), texts[i], length);
  }
  // Needed after the loop because TextBuffer relinks while later marks are still old: with a new
  // title but no long information, the title's call links the previous long text, and only this
  // call removes it.
  Relink();
}

void CPIRecord::ReleaseTexts() {
  // The length fields keep their values, so after this the pointers, not the lengths, tell whether
  // a text exists.
  m_present.fill(false);
  Relink();
}

void CPIRecord::SetText(EText which, std::unique_ptr<char[]> text) {
  if (text) {
    // The array's real size is not known here, so only the string and its NUL count as usable: a
    // 50-byte array holding "News" is entered as 5. The text must therefore be NUL-terminated.
    m_capacity[which] = std::strlen(text.get()) + 1;
    m_texts[which] = std::move(text);
    m_present[which] = true;
  } else {
    m_present[which] = false;
  }
  Relink();
}

// ---- traces --------------------------------------------------------------------------------------

namespace {
// Guards the observer and its context as a pair, so a trace does not combine one observer with
// another's context.
std::mutex g_traceLock;
EpgTraceObserver g_traceObserver = nullptr;
void* g_traceContext = nullptr;
}  // namespace

void EpgTrace(const char* format, ...) {
  if (!format) return;
  // Held during the observer's call as well. The mutex is not recursive, so an observer must not
  // trace or change the observer itself; in return, once SetEpgTraceObserver returns, the former
  // observer is no longer running.
  std::lock_guard<std::mutex> lock(g_traceLock);
  // Without an observer the text would be dropped (the library writes no
  // trace output): it is not formatted.
  if (!g_traceObserver) return;
  // Longer text is cut to fit, with its NUL, by vsnprintf. The buffer is on the stack, so an
  // observer that keeps the text must copy it.
  char text[kTraceChars + 1];
  va_list arguments;
  va_start(arguments, format);
  const int written = std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  if (written < 0) text[0] = 0;
  g_traceObserver(text, g_traceContext);
}

void SetEpgTraceObserver(EpgTraceObserver observer, void* context) {
  std::lock_guard<std::mutex> lock(g_traceLock);
  g_traceObserver = observer;
  g_traceContext = observer ? context : nullptr;
}
