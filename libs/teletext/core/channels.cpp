// The channel table and the station identification.

#include "libs/teletext/core/channels.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "libs/teletext/core/ttx_settings.h"

namespace {

// The array also holds the literal's closing NUL, which is why the comparison names 16 bytes
// instead of using sizeof.
constexpr char kChannelsMagic[] = "VXN CHANNELS.DAT";  // 16 characters, no terminator in the file
constexpr char kChannelsChunk[] = "HDR.CHAN";
constexpr std::size_t kChannelsFixedBytes = 64;
constexpr std::size_t kChannelsChunkBytes = 32;

// Assembles the value byte by byte, independent of the machine's byte order and of alignment: 01
// 02 03 04 gives 0x04030201. The casts come before the shifts so that a high top byte does not
// shift into the sign of an int.
DWORD Le32(const BYTE* bytes) {
  return static_cast<DWORD>(bytes[0]) | (static_cast<DWORD>(bytes[1]) << 8) | (static_cast<DWORD>(bytes[2]) << 16) |
         (static_cast<DWORD>(bytes[3]) << 24);
}
WORD Le16(const BYTE* bytes) { return static_cast<WORD>(bytes[0] | (bytes[1] << 8)); }

// Closes the file on every way out.
struct SFileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Drops bit 7, the parity bit of a teletext character: 0xC1 becomes 0x41, "A".
int CharacterOf(BYTE byte) { return byte & 0x7F; }

// A character of the station word as a number: from "A" on its distance
// from "A", below that from "0".
int WordDigit(char c) {
  const int value = static_cast<unsigned char>(c);
  return value >= 'A' ? value - 'A' : value - '0';
}

}  // namespace

CChannels::CChannels() = default;

CChannels::~CChannels() {
  ClearChannelState();
  m_records.reset();
  m_recordCount = 0;
}

// ---- the table -----------------------------------------------------------------------------------

HRESULT CChannels::LoadChannels(const char* folder, DWORD* version, DWORD* date, WORD* count) {
  // A table already loaded is kept, and version, date and count are then left unwritten.
  if (m_recordCount != 0) return S_OK;
  // The folder is joined as it stands, so it must end with a separator; null or empty means the
  // current directory.
  const std::string path = std::string(folder && *folder ? folder : "./") + "Channels.dat";
  std::unique_ptr<std::FILE, SFileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    TtxTrace("CChannels::LoadChannels: cannot open %s", path.c_str());
    return E_FAIL;
  }
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return E_FAIL;
  const long long size = ftello(file.get());
  if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) return E_FAIL;
  if (size < static_cast<long long>(kChannelsFixedBytes)) {
    TtxTrace("CChannels::LoadChannels: %s is too short", path.c_str());
    return E_FAIL;
  }
  BYTE fixed[kChannelsFixedBytes];
  if (std::fread(fixed, 1, sizeof fixed, file.get()) != sizeof fixed) return E_FAIL;
  if (std::memcmp(fixed, kChannelsMagic, 16) != 0) {
    TtxTrace("CChannels::LoadChannels: %s is no channel table", path.c_str());
    return E_FAIL;
  }
  if (Le32(fixed + 32) != kChannelShortName || Le32(fixed + 36) != kChannelLongName) {
    TtxTrace("CChannels::LoadChannels: name lengths %u and %u", Le32(fixed + 32), Le32(fixed + 36));
    return E_FAIL;
  }
  const DWORD fileVersion = Le32(fixed + 20);
  // Both bits must be set: 0x01010000 passes, 0x00010000 does not.
  if ((fileVersion & 0x10000) == 0 || (fileVersion & 0x1000000) == 0) {
    TtxTrace("CChannels::LoadChannels: version 0x%08X", fileVersion);
    return E_FAIL;
  }
  // The range test comes first because the cast would cut a larger size to 32 bits and might then
  // match by chance.
  if (size > 0xFFFFFFFFll || Le32(fixed + 28) != static_cast<DWORD>(size)) {
    TtxTrace("CChannels::LoadChannels: stored size %u, file size %lld", Le32(fixed + 28), size);
    return E_FAIL;
  }
  // Only the low 16 bits count: a stored 0x10002 means 2 records.
  const WORD records = static_cast<WORD>(Le32(fixed + 40) & 0xFFFF);
  // Written before the chunk is checked, so the caller may find these filled in although the call
  // fails later.
  if (version) *version = fileVersion;
  if (date) *date = Le32(fixed + 44);
  if (count) *count = records;

  // The trailing parentheses zero the records, which the short-file case below relies on.
  std::unique_ptr<SChannelRecord[]> table(new (std::nothrow) SChannelRecord[records == 0 ? 1 : records]());
  if (!table) return E_FAIL;
  BYTE chunk[kChannelsChunkBytes];
  if (std::fread(chunk, 1, sizeof chunk, file.get()) != sizeof chunk ||
      std::memcmp(chunk, kChannelsChunk, sizeof kChannelsChunk - 1) != 0) {
    TtxTrace("CChannels::LoadChannels: no channel chunk in %s", path.c_str());
    return E_FAIL;
  }
  // Up to `records` records; those the file does not hold stay zero.
  BYTE bytes[kChannelRecordBytes];
  for (WORD i = 0; i < records; ++i) {
    // A file that ends early is still a success, and m_recordCount remains the announced number.
    if (std::fread(bytes, 1, sizeof bytes, file.get()) != sizeof bytes) break;
    SChannelRecord& record = table[i];
    // The four CNIs are 16-bit words at bytes 4, 6, 8 and 10, in the order of the source numbers
    // used by UpdateCNI.
    for (int source = 0; source < 4; ++source) record.cni[source] = Le16(bytes + 4 + 2 * source);
    record.channelId = Le16(bytes + 12);
    for (std::size_t k = 0; k < kChannelShortName; ++k) {
      record.shortName[k] = static_cast<char>(bytes[22 + k] ^ kChannelNameKey);
    }
    for (std::size_t k = 0; k < kChannelLongName; ++k) {
      record.longName[k] = static_cast<char>(bytes[32 + k] ^ kChannelNameKey);
    }
  }
  // An empty table succeeds but is not kept, so the next call reads the file again.
  if (records == 0) return S_OK;
  // The members change only here, after the last check, so a failed load leaves the object without
  // a table.
  m_records = std::move(table);
  m_recordCount = records;
  return S_OK;
}

// Blocks the calling thread for 20 ms, but only if a table is loaded; otherwise it answers S_FALSE
// at once.
HRESULT CChannels::ChannelSeekStart() {
  if (m_recordCount == 0) return S_FALSE;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return S_OK;
}

HRESULT CChannels::ChannelSeekStop() {
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return S_OK;
}

// The two directions are inverses: 28 becomes 139 and 139 becomes 28 again. The ranges within a
// direction do not overlap, so at most one line applies, and a number outside them gives 255.
BYTE CChannels::ConvertChannelNumber(bool forward, int n) {
  int result = 255;
  if (forward) {
    if (n == 1) result = 2;
    if (n == 3) result = 3;
    if (n == 4) result = 4;
    if (n >= 10 && n <= 19) result = n + 119;
    if (n >= 20 && n <= 27) result = n - 15;
    if (n >= 28 && n <= 58) result = n + 111;
    if (n >= 59 && n <= 79) result = n - 38;
  } else {
    if (n == 2) result = 1;
    if (n == 3) result = 3;
    if (n == 4) result = 4;
    if (n >= 129 && n <= 138) result = n - 119;
    if (n >= 5 && n <= 12) result = n + 15;
    if (n >= 139 && n <= 169) result = n - 111;
    if (n >= 21 && n <= 41) result = n + 38;
  }
  return static_cast<BYTE>(result);
}

// Hands the table over to the caller and leaves this object empty, after which LoadChannels will
// read the file again. On failure the arguments are untouched.
HRESULT CChannels::TakeChannelTable(std::unique_ptr<SChannelRecord[]>& records, WORD& count) {
  if (m_recordCount == 0 || !m_records) return E_FAIL;
  records = std::move(m_records);
  count = m_recordCount;
  m_recordCount = 0;
  // The matched record was one of them.
  m_matchedRecord = 0;
  return S_OK;
}

// ---- channel state -------------------------------------------------------------------------------

void CChannels::ResetChannel(bool final) {
  if (final) return;
  m_searching = true;
  // Takes effect only if AcceptCNI ends the search before the next HeaderTick; otherwise that tick
  // sets 5.
  m_headerCountdown = 10;
  m_headerCandidate[0] = 0;
  m_headerName[0] = 0;
  ClearChannelState();
}

void CChannels::ClearChannelState() {
  for (SCniSource& source : m_sources) source = SCniSource{};
  m_channelId = 0;
  m_matchedRecord = 0;
  m_confirmationsLeft = 2;
}

// Counts header rows and judges whether a CNI identified the station lately. After a reset the
// first call sets 5, the next four answer S_FALSE and the sixth gives the verdict. From then on a
// round lasts 10 calls: the fifth clears m_windowCni and the tenth judges, so only CNIs from the
// second half count. S_OK means one was seen, E_FAIL none.
HRESULT CChannels::HeaderTick() {
  if (m_searching) {
    m_headerCountdown = 5;
    m_searching = false;
    return S_FALSE;
  }
  const int n = --m_headerCountdown;
  if (n % 5 != 0) return S_FALSE;
  if (n != 0) {
    m_windowCni = 0;
    return S_FALSE;
  }
  m_headerCountdown = 10;
  return m_windowCni != 0 ? S_OK : E_FAIL;
}

HRESULT CChannels::CheckHeader(const BYTE* row) {
  if (!row) return E_FAIL;
  // E_FAIL is the go-ahead here: the header's name is consulted only when a round ended without a
  // CNI.
  if (HeaderTick() != E_FAIL) return E_FAIL;
  if (NameFromHeader(row) != S_OK) return E_FAIL;
  m_searching = false;
  return S_OK;
}

HRESULT CChannels::NameFromHeader(const BYTE* row) {
  if (!row) return S_FALSE;
  // Bytes 8-39 are the 32 displayed characters; 6 and 7 carry control
  // bits, so the word never starts before 8.
  constexpr int kFirstDisplayed = 8;
  constexpr int kRowEnd = kTextpageColumns;
  // Starts inside the word, at 13 if byte 9 is blank, and the loop below walks back to the blank
  // before it.
  int at = CharacterOf(row[9]) <= ' ' ? 13 : 9;
  while (at >= kFirstDisplayed && CharacterOf(row[at]) > ' ') --at;
  const int start = at + 1;
  // To the first space or control character from the word's sixth
  // character on, 30 characters at most, and never past the row.
  const int limit = std::min(start + 30, kRowEnd);
  int end = limit;
  // The first five characters are taken even if blank, so "ZDF TEXT" is read whole; the cut at
  // TEXT and the trimming below reduce it to "ZDF".
  for (int i = start + 5; i < limit; ++i) {
    if (CharacterOf(row[i]) <= ' ') {
      end = i;
      break;
    }
  }
  char word[32] = {};
  int length = 0;
  for (int i = start; i < end; ++i) {
    char c = static_cast<char>(CharacterOf(row[i]));
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    word[length++] = c;
  }
  word[length] = 0;
  if (char* text = std::strstr(word, "TEXT")) *text = 0;
  length = static_cast<int>(std::strlen(word));
  // Everything up to and including "0" in character order goes, so spaces and punctuation are
  // dropped along with zeros. At the end of the word "*" and "+" are spared.
  int lead = 0;
  while (lead < length && word[lead] <= '0') ++lead;
  std::memmove(word, word + lead, static_cast<std::size_t>(length - lead) + 1);
  length -= lead;
  while (length > 0 && word[length - 1] <= '0' && word[length - 1] != '*' && word[length - 1] != '+') {
    word[--length] = 0;
  }

  // A different word starts the count afresh. The first sighting stores it, the second lowers the
  // count to 1 and the third to 0, which accepts it.
  if (std::strcmp(word, m_headerCandidate) != 0) {
    std::memcpy(m_headerCandidate, word, sizeof m_headerCandidate);
    m_confirmationsLeft = 2;
    return E_FAIL;
  }
  if (word[0] == 0) return E_FAIL;
  if (--m_confirmationsLeft != 0) return E_FAIL;
  // A name that is already known is not reported again.
  if (std::strcmp(word, m_headerName) == 0) return E_FAIL;
  std::memcpy(m_headerName, word, sizeof m_headerName);
  const int id = WordDigit(word[1]) * WordDigit(word[2]) * 1296 + WordDigit(word[0]);
  // Bit 15 keeps the id from being 0, which elsewhere stands for no channel. "ZDF" has the digits
  // 25, 3 and 5, so 3 * 5 * 1296 + 25 = 19465, or 0x4C09, and becomes 0xCC09.
  m_channelId = static_cast<WORD>(static_cast<unsigned>(id) | 0x8000u);
  return S_OK;
}

// Values below 0x100 and unknown sources are dropped with S_FALSE, yet a newly confirmed value
// also returns S_FALSE, so the result alone does not tell the two apart. E_FAIL means that no
// table is loaded.
HRESULT CChannels::UpdateCNI(int source, WORD value, int /*ignored*/) {
  if (value < 0x100 || source < 0 || source > 3) return S_FALSE;
  if (source == kCniPacketX26) return S_OK;
  if (m_recordCount == 0) return E_FAIL;
  SCniSource& cni = m_sources[source];
  if (value == cni.confirmed) return S_OK;
  // m_matchedRecord counts from 1, with 0 for none. A value that the matched record already lists
  // for this source brings no news and is not stored.
  if (m_matchedRecord != 0 && m_matchedRecord <= m_recordCount && value == m_records[m_matchedRecord - 1].cni[source]) {
    return S_OK;
  }
  // The first value of a source skips this and is confirmed at once. With 0x1234 confirmed, 0x1235
  // only becomes the candidate, and its next arrival confirms it.
  if (cni.confirmed != 0 && value != cni.candidate) {
    // A changed CNI must arrive twice in a row.
    cni.candidate = value;
    cni.repeats = 0;
    return S_OK;
  }
  cni.confirmed = value;
  cni.repeats = 0;
  Channel_Update();
  return S_FALSE;
}

HRESULT CChannels::AcceptCNI(int source, WORD value) {
  const HRESULT result = UpdateCNI(source, value, 0);
  m_searching = false;
  // Must follow UpdateCNI, which may have just changed m_channelId. Both S_OK and S_FALSE pass; if
  // no channel is known yet, the id is 0 and HeaderTick still sees no CNI.
  if (result >= 0) m_windowCni = m_channelId;
  return result;
}

// Takes the first record in table order that agrees with any one confirmed source. S_OK is
// returned only if the channel id changed.
HRESULT CChannels::Channel_Update() {
  if (m_recordCount == 0 || !m_records) return E_FAIL;
  if (std::all_of(std::begin(m_sources), std::end(m_sources), [](const SCniSource& s) { return s.confirmed == 0; })) {
    return E_FAIL;
  }
  for (WORD i = 0; i < m_recordCount; ++i) {
    const SChannelRecord& record = m_records[i];
    bool match = false;
    for (int source = 0; source < 4 && !match; ++source) {
      // An unconfirmed source is 0 and must not match the zeros in a record's unused fields.
      match = m_sources[source].confirmed != 0 && m_sources[source].confirmed == record.cni[source];
    }
    if (!match) continue;
    m_matchedRecord = static_cast<WORD>(i + 1);
    if (record.channelId != m_channelId) {
      m_channelId = record.channelId;
      return S_OK;
    }
    // The same channel again: the header word must be confirmed anew, and the current window is
    // emptied.
    m_confirmationsLeft = 2;
    m_windowCni = 0;
    return E_FAIL;
  }
  return E_FAIL;
}

// Prefers the matched record over the header's name and returns the channel id, or 0 with an empty
// buffer if neither exists. Clearing the whole buffer first terminates the copies, which never
// exceed length - 1.
WORD CChannels::GetStationName(char* buffer, int length) {
  if (!buffer || length <= 0) return 0;
  std::memset(buffer, 0, static_cast<std::size_t>(length));
  const std::size_t room = static_cast<std::size_t>(length) - 1;
  if (m_matchedRecord != 0 && m_matchedRecord <= m_recordCount && m_records) {
    const SChannelRecord& record = m_records[m_matchedRecord - 1];
    // The names are read within their fields: a full one has no NUL.
    const std::size_t longLength = strnlen(record.longName, kChannelLongName);
    // The long name is used whole or not at all: with a length of 8, an 11-character name gives
    // way to the short one, cut to 7 characters if need be.
    if (longLength < static_cast<std::size_t>(length)) {
      std::memcpy(buffer, record.longName, longLength);
    } else {
      std::memcpy(buffer, record.shortName, std::min(strnlen(record.shortName, kChannelShortName), room));
    }
    return m_channelId;
  }
  if (m_headerName[0] == 0) return 0;
  std::memcpy(buffer, m_headerName, std::min(std::strlen(m_headerName), room));
  return m_channelId;
}

// A source out of range answers 0, the same as one without a confirmed CNI.
WORD CChannels::GetCNI(int source) const { return source >= 0 && source < 4 ? m_sources[source].confirmed : 0; }
