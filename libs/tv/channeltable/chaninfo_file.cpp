/*
 * Turns tuner channels into XML elements and back, and moves the whole tree between memory and
 * disk. A caller opens or loads the document, asks for a country, then for a channel set under it,
 * then for a Channel element, and hands that element with a channel object to the reader or
 * writer. Between the two sits a byte block laid out by signal type; static tables map attribute
 * names to its offsets, and both directions walk the same tables. Changes stay in the shared
 * pugixml document until it is saved.
 */
#include "libs/tv/channeltable/chaninfo_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "libs/tv/channeltable/channel_info.h"
#include "libs/tv/channeltable/country_table.h"
#include "platform/com/bstr.h"
#include "platform/com/task_memory.h"

namespace {

constexpr char kDeclaration[] = "version='1.0' encoding='utf-8'";
constexpr std::size_t kDisplayNameField = 260;

std::string Decimal(std::int32_t value) { return std::to_string(value); }

// Undoes the signed text that WriteInt gives an unsigned value: 3000000000 is stored as
// -1294967296, ReadInt returns that number, and the cast brings back 3000000000.
std::uint32_t ReadU(const pugi::xml_node& node, const char* name) {
  return static_cast<std::uint32_t>(chaninfo::ReadInt(node, name));
}

// Reuses an attribute that exists, so rewriting an element neither doubles an attribute nor
// changes their order.
void SetText(pugi::xml_node& node, const char* name, const std::string& text) {
  pugi::xml_attribute attribute = node.attribute(name);
  if (!attribute) attribute = node.append_attribute(name);
  attribute.set_value(text.c_str());
}

// Inserts `child` (a new element named `tag`) before the first sibling of
// that name whose `key` is greater, else at the end.
template <class Greater>
pugi::xml_node InsertOrdered(pugi::xml_node parent, const char* tag, Greater greater) {
  // Relies on the siblings being in ascending order, since it stops at the first greater one.
  // Equal keys do not stop it: with 1, 3, 5 present, a second 3 lands between 3 and 5.
  for (pugi::xml_node sibling = parent.child(tag); sibling; sibling = sibling.next_sibling(tag)) {
    if (greater(sibling)) return parent.insert_child_before(tag, sibling);
  }
  return parent.append_child(tag);
}

// Compares text and not numbers, so "07" is no match for 7. A missing attribute reads as an empty
// string and matches no decimal text. With no match the result is an empty handle.
pugi::xml_node FindByAttribute(const pugi::xml_node& parent, const char* tag, const char* name,
                               const std::string& text) {
  for (pugi::xml_node child = parent.child(tag); child; child = child.next_sibling(tag)) {
    if (std::strcmp(child.attribute(name).value(), text.c_str()) == 0) return child;
  }
  return {};
}

// These four helpers go through memcpy because an offset in the byte block need not be aligned for
// its type. Values are in the machine's own byte order, and the offset must lie inside the block.
std::int32_t Get32(const BYTE* block, std::size_t at) {
  std::int32_t v;
  std::memcpy(&v, block + at, 4);
  return v;
}
void Put32(BYTE* block, std::size_t at, std::int32_t v) { std::memcpy(block + at, &v, 4); }
std::uint16_t Get16(const BYTE* block, std::size_t at) {
  std::uint16_t v;
  std::memcpy(&v, block + at, 2);
  return v;
}
void Put16(BYTE* block, std::size_t at, std::uint16_t v) { std::memcpy(block + at, &v, 2); }

// Packs bytes 4 to 6 of an entry four bits apart: 1, 2, 3 give 1 + 32 + 768 = 801, which
// UnpackLang splits into 1, 2, 3 again. The round trip holds for bytes from 0 to 15, because each
// is masked to four bits on the way back.
std::int32_t PackLang(const BYTE* entry) { return entry[4] | (entry[5] << 4) | (entry[6] << 8); }
void UnpackLang(BYTE* entry, std::int32_t v) {
  entry[4] = static_cast<BYTE>(v & 0x0F);
  entry[5] = static_cast<BYTE>((v >> 4) & 0x0F);
  entry[6] = static_cast<BYTE>((v >> 8) & 0x0F);
}

struct SStreamTable {
  const char* tag;
  std::size_t table;
  std::size_t countAt;  // offset of the count field
  std::size_t capacity;
  // True for the longer entry layout with the kData fields; it selects the entry size as well as
  // the extra attributes.
  bool data;
};

constexpr SStreamTable kAtscTables[] = {
    {"VideoStream", gavrint_block::kAtscVideoTable, gavrint_block::kAtscNumVideo, 8, false},
    {"AudioStream", gavrint_block::kAtscAudioTable, gavrint_block::kAtscNumAudio, 8, false},
};
// Each capacity must agree with the one for the same count field in kDvbStreamAttributes, or the
// written count and the number of elements could differ.
constexpr SStreamTable kDvbTables[] = {
    {"VideoStream", gavrint_block::kDvbVideoTable, gavrint_block::kDvbNumVideo, 8, false},
    {"AudioStream", gavrint_block::kDvbAudioTable, gavrint_block::kDvbNumAudio, 8, false},
    {"TeletextStream", gavrint_block::kDvbTeletextTable, gavrint_block::kDvbNumTeletext, 8, false},
    {"SubtitleStream", gavrint_block::kDvbSubtitleTable, gavrint_block::kDvbNumSubtitle, 8, false},
    {"DsmccStream", gavrint_block::kDvbDsmccTable, gavrint_block::kDvbNumDsmcc, 16, true},
    {"MhpAitStream", gavrint_block::kDvbMhpAitTable, gavrint_block::kDvbNumMhpAit, 8, true},
};

struct SBlockAttribute {
  const char* name;
  std::size_t at;
  std::uint32_t capacity = 0;  // count fields: written no higher than their table
};
constexpr SBlockAttribute kAtscStreamAttributes[] = {
    {"videoStream", gavrint_block::kAtscVideoStream},
    {"numOfVideoStreams", gavrint_block::kAtscNumVideo, 8},
    {"audioStream", gavrint_block::kAtscAudioStream},
    {"numOfAudioStreams", gavrint_block::kAtscNumAudio, 8},
};
constexpr SBlockAttribute kDvbStreamAttributes[] = {
    {"videoStream", gavrint_block::kDvbVideoStream},
    {"numOfVideoStreams", gavrint_block::kDvbNumVideo, 8},
    {"audioStream", gavrint_block::kDvbAudioStream},
    {"numOfAudioStreams", gavrint_block::kDvbNumAudio, 8},
    {"teletextStream", gavrint_block::kDvbTeletextStream},
    {"numOfTeletextStreams", gavrint_block::kDvbNumTeletext, 8},
    {"subtitleStream", gavrint_block::kDvbSubtitleStream},
    {"numOfSubtitleStreams", gavrint_block::kDvbNumSubtitle, 8},
    {"dsmccStream", gavrint_block::kDvbDsmccStream},
    {"numOfDsmccStreams", gavrint_block::kDvbNumDsmcc, 16},
    {"numOfMhpAitStreams", gavrint_block::kDvbNumMhpAit, 8},
};

// Compares as unsigned, so a negative count is cut as well: -1 becomes 4294967295, is above 8 and
// is written as 8. WriteStreamTable cuts its own count the same way, which keeps the attribute in
// step with the elements.
std::int32_t Capped(const SBlockAttribute& a, const BYTE* block) {
  const std::int32_t v = Get32(block, a.at);
  if (a.capacity && static_cast<std::uint32_t>(v) > a.capacity) return static_cast<std::int32_t>(a.capacity);
  return v;
}

// Writes `count` entries (cut to the table) as elements; E_INVALIDARG and
// nothing written for none.
HRESULT WriteStreamTable(pugi::xml_node streams, const SStreamTable& t, const BYTE* block) {
  std::uint32_t count = static_cast<std::uint32_t>(Get32(block, t.countAt));
  if (count > t.capacity) count = static_cast<std::uint32_t>(t.capacity);
  if (count == 0) return E_INVALIDARG;
  const std::size_t entrySize = t.data ? gavrint_block::kDataStreamEntrySize : gavrint_block::kStreamEntrySize;
  for (std::uint32_t i = 0; i < count; ++i) {
    const BYTE* e = block + t.table + i * entrySize;
    pugi::xml_node element = streams.append_child(t.tag);
    if (!element) continue;
    chaninfo::WriteInt(element, "type", e[0]);
    chaninfo::WriteInt(element, "pid", Get16(e, 2));
    if (t.data) {
      using namespace gavrint_block;
      chaninfo::WriteInt(element, "desc", e[kDataDesc]);
      chaninfo::WriteInt(element, "carouselID", Get32(e, kDataCarouselId));
      chaninfo::WriteInt(element, "componentTag", Get32(e, kDataComponentTag));
      chaninfo::WriteInt(element, "organizationID", Get32(e, kDataOrganizationId));
      chaninfo::WriteInt(element, "applicationID", Get16(e, kDataApplicationId));
      chaninfo::WriteInt(element, "dataBroadcastID", Get16(e, kDataDataBroadcastId));
      chaninfo::WriteInt(element, "associationTag", Get32(e, kDataAssociationTag));
      chaninfo::WriteInt(element, "sdtIndex", Get32(e, kDataSdtIndex));
      chaninfo::WriteInt(element, "flags", Get32(e, kDataFlags));
    }
    chaninfo::WriteInt(element, "lang", PackLang(e));
  }
  return S_OK;
}

// Fills the table from the elements in document order, never past its
// entries.
void ReadStreamTable(const pugi::xml_node& streams, const SStreamTable& t, BYTE* block) {
  // The count field is left alone, since ReadChannel fills it from the numOf attribute. If the
  // file says 3 but holds 2 elements, the third entry stays zero because the block was cleared
  // beforehand.
  const std::size_t entrySize = t.data ? gavrint_block::kDataStreamEntrySize : gavrint_block::kStreamEntrySize;
  std::size_t i = 0;
  for (pugi::xml_node element = streams.child(t.tag); element && i < t.capacity;
       element = element.next_sibling(t.tag), ++i) {
    BYTE* e = block + t.table + i * entrySize;
    // The casts keep the low bits of a number that is too large: a type of 300 is stored as 44,
    // and a pid of 70000 as 4464.
    e[0] = static_cast<BYTE>(chaninfo::ReadInt(element, "type"));
    Put16(e, 2, static_cast<std::uint16_t>(chaninfo::ReadInt(element, "pid")));
    if (t.data) {
      using namespace gavrint_block;
      e[kDataDesc] = static_cast<BYTE>(chaninfo::ReadInt(element, "desc"));
      Put32(e, kDataCarouselId, chaninfo::ReadInt(element, "carouselID"));
      Put32(e, kDataComponentTag, chaninfo::ReadInt(element, "componentTag"));
      Put32(e, kDataOrganizationId, chaninfo::ReadInt(element, "organizationID"));
      Put16(e, kDataApplicationId, static_cast<std::uint16_t>(chaninfo::ReadInt(element, "applicationID")));
      Put16(e, kDataDataBroadcastId, static_cast<std::uint16_t>(chaninfo::ReadInt(element, "dataBroadcastID")));
      Put32(e, kDataAssociationTag, chaninfo::ReadInt(element, "associationTag"));
      Put32(e, kDataSdtIndex, chaninfo::ReadInt(element, "sdtIndex"));
      Put32(e, kDataFlags, chaninfo::ReadInt(element, "flags"));
    }
    if (element.attribute("lang")) UnpackLang(e, chaninfo::ReadInt(element, "lang"));
  }
}

enum class EKind { kAnalog, kAtsc, kDvbT, kNone };

// Picks the block layout for ReadChannel and WriteChannel. Types that end in kNone, DVB cable and
// DVB satellite among them, make both return E_NOTIMPL before they touch the element.
EKind KindOf(InputSignalType type) {
  switch (type) {
    case InputSignalAnalogAntenna:
    case InputSignalAnalogCable:
      return EKind::kAnalog;
    case InputSignalATSCAntenna:
    case InputSignalATSCCable:
      return EKind::kAtsc;
    case InputSignalDVBTerrestrial:
      return EKind::kDvbT;
    default:
      return EKind::kNone;
  }
}

// The display name as the reader keeps it (its field of 260 bytes): a
// name read from bytes that were not UTF-8 grows when written as UTF-8,
// and would be cut at another place by each load.
std::string DisplayName(IChannelInfo* channel) {
  BSTR name = nullptr;
  std::string text;
  if (SUCCEEDED(channel->GetChannelDspName(&name))) text = BstrToUtf8(name);
  SysFreeString(name);
  BYTE field[kDisplayNameField] = {};
  // Leaves at most 259 bytes, as one is kept for the terminator. ReadChannel uses the same field
  // size, so a name that has passed through here is not cut again on load.
  CopyTextField(field, sizeof field, text);
  return TextField(field, sizeof field);
}

}  // namespace

// ---- the document -------------------------------------------------------------------

HRESULT CChanInfoDocument::Open(const std::string& path) {
  // The old document is let go first, so a failed allocation leaves the object closed, though with
  // the new path.
  m_document.reset();
  m_path = path;
  try {
    m_document = std::make_shared<pugi::xml_document>();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  MakeFresh();
  return S_OK;
}

// Needs m_document to be set. The reset also drops the nodes that a failed parse may have left
// behind when Load calls this. The processing instruction goes in first because nodes are saved in
// document order.
void CChanInfoDocument::MakeFresh() {
  m_document->reset();
  pugi::xml_node pi = m_document->append_child(pugi::node_pi);
  pi.set_name("xml");
  pi.set_value(kDeclaration);
  m_document->append_child("CHANNELTABLE");
}

HRESULT CChanInfoDocument::Load() {
  if (!m_document) return E_FAIL;
  // A new document object: nodes handed out from the old one stay valid
  // (they keep it alive) while pointing at nothing the server still uses.
  try {
    m_document = std::make_shared<pugi::xml_document>();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // The file's own declaration is not kept: every saved file starts with
  // the same processing instruction, whatever it was read from.
  const pugi::xml_parse_result result = m_document->load_file(m_path.c_str(), pugi::parse_default);
  // Both branches end in S_OK, so success does not mean that a file was read. The root element is
  // accepted under any name. parse_default skips comments and processing instructions, so those in
  // an edited file are gone after the next save.
  if (!result || !m_document->document_element()) {
    MakeFresh();
  } else {
    pugi::xml_node pi = m_document->prepend_child(pugi::node_pi);
    pi.set_name("xml");
    pi.set_value(kDeclaration);
  }
  return S_OK;
}

HRESULT CChanInfoDocument::Save() {
  if (!m_document) return E_FAIL;
  pugi::xml_node root = m_document->document_element();
  if (!root) return E_FAIL;
  // The next country is fetched before the removal, because a removed node can no longer lead to
  // its siblings. Empty countries arise when CountryElement makes one and no channel set follows.
  for (pugi::xml_node country = root.child("Country"); country;) {
    pugi::xml_node next = country.next_sibling("Country");
    if (!country.child("ChannelSet")) root.remove_child(country);
    country = next;
  }
  // A failed write leaves the old file whole.
  const std::string temporary = m_path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return E_FAIL;
    // The header added by MakeFresh or Load is a processing instruction, not a declaration node,
    // so without format_no_declaration pugixml would write a second one before it.
    m_document->save(out, "\t", pugi::format_default | pugi::format_no_declaration, pugi::encoding_utf8);
    out.flush();
    // Tested after the flush, since a full disk may show up only when buffered data is written
    // out. The error_code overload keeps a failed removal from throwing in place of the E_FAIL.
    if (!out) {
      std::error_code ec;
      std::filesystem::remove(temporary, ec);
      return E_FAIL;
    }
  }
  // The stream was closed at the end of the inner block, so the temporary file is complete before
  // it takes over the name.
  if (std::rename(temporary.c_str(), m_path.c_str()) != 0) {
    std::error_code ec;
    std::filesystem::remove(temporary, ec);
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CChanInfoDocument::CountryElement(unsigned long code, pugi::xml_node* country) {
  if (!country) return E_POINTER;
  *country = {};
  if (!m_document) return E_FAIL;
  pugi::xml_node root = m_document->document_element();
  if (!root) return E_FAIL;
  // The lookup uses signed text but the order is unsigned. Code 4294967295 is searched and stored
  // as "-1", yet ReadU turns that back into 4294967295, so the element goes after one with code
  // 886.
  const auto signedCode = static_cast<std::int32_t>(code);
  pugi::xml_node found = FindByAttribute(root, "Country", "countrycode", Decimal(signedCode));
  if (!found) {
    found = InsertOrdered(root, "Country", [&](const pugi::xml_node& sibling) {
      return ReadU(sibling, "countrycode") > static_cast<std::uint32_t>(code);
    });
    if (!found) return E_FAIL;
    char name[260] = {};
    CountryNameOf(signedCode, name);
    SetText(found, "name", name);
    chaninfo::WriteInt(found, "countrycode", signedCode);
  }
  *country = found;
  return S_OK;
}

namespace chaninfo {

const char* ChannelSetName(InputSignalType type) {
  switch (type) {
    case InputSignalAnalogAntenna: return "Antenna";
    case InputSignalAnalogCable: return "Cable";
    case InputSignalATSCAntenna: return "ATSC-Antenna";
    case InputSignalATSCCable: return "ATSC-Cable";
    case InputSignalDVBCable: return "DVB-Cable";
    case InputSignalDVBSatellite: return "DVB-Satellite";
    case InputSignalDVBTerrestrial: return "DVB-Terrestiral";
    default: return "";
  }
}

// Goes through 64 bits and keeps the low 32, so the texts 4294967295 and -1 both give -1. Anything
// after the digits is ignored: "12abc" gives 12.
std::int32_t ReadInt(const pugi::xml_node& node, const char* name) {
  const char* text = node.attribute(name).value();
  errno = 0;
  return static_cast<std::int32_t>(std::strtoll(text, nullptr, 10));
}

void WriteInt(pugi::xml_node& node, const char* name, std::int32_t value) { SetText(node, name, Decimal(value)); }

// Sets are found by number; the type name is just written along. With make false an absent set
// gives E_FAIL and the tree stays unchanged.
HRESULT ChannelSet(pugi::xml_node country, InputSignalType type, bool make, pugi::xml_node* set) {
  if (!country) return E_POINTER;
  if (!set) return E_FAIL;
  *set = FindByAttribute(country, "ChannelSet", "inputSignalType", Decimal(type));
  if (!*set && make) {
    *set = InsertOrdered(country, "ChannelSet",
                         [&](const pugi::xml_node& sibling) { return ReadInt(sibling, "inputSignalType") > type; });
    if (*set) {
      SetText(*set, "type", ChannelSetName(type));
      WriteInt(*set, "inputSignalType", type);
    }
  }
  return *set ? S_OK : E_FAIL;
}

std::size_t ChannelCount(const pugi::xml_node& set) {
  std::size_t n = 0;
  for (pugi::xml_node c = set.child("Channel"); c; c = c.next_sibling("Channel")) ++n;
  return n;
}

// Counts from 0 and walks from the first element on each call. A position past the end gives an
// empty handle.
pugi::xml_node ChannelAt(const pugi::xml_node& set, std::size_t position) {
  pugi::xml_node c = set.child("Channel");
  for (std::size_t i = 0; c && i < position; ++i) c = c.next_sibling("Channel");
  return c;
}

// Takes a snapshot: changes made to the set by other means are not noticed. Build a new index
// after RemoveAllChannels, or ElementFor would return handles to removed nodes.
CChannelElementIndex::CChannelElementIndex(pugi::xml_node set) : m_set(set) {
  for (pugi::xml_node c = set.child("Channel"); c; c = c.next_sibling("Channel")) {
    m_byText.emplace(c.attribute("index").value(), c);  // the first of a text wins
    // The highest index is numeric while the lookup is textual. An element with index "07" is
    // filed under "07" and counts as 7, so asking for 7 finds no match and makes a new element.
    const std::uint32_t index = ReadU(c, "index");
    if (!m_any || index > m_highest) m_highest = index;
    m_any = true;
  }
}

// With 1 and 5 present, asking for 3 inserts before 5, while asking for 9 appends and raises the
// highest to 9. Write the index attribute before asking for another element: until then ReadU sees
// 0 there, so a request for 2 would walk past the new 3 and land after it.
pugi::xml_node CChannelElementIndex::ElementFor(unsigned index) {
  const std::string text = Decimal(static_cast<std::int32_t>(index));
  const auto found = m_byText.find(text);
  if (found != m_byText.end()) return found->second;
  // No element's index is greater than the highest: append without a walk.
  pugi::xml_node made = (m_any && m_highest > index)
                            ? InsertOrdered(m_set, "Channel",
                                            [&](const pugi::xml_node& sibling) { return ReadU(sibling, "index") > index; })
                            : m_set.append_child("Channel");
  if (!made) return made;
  // The new element has no index attribute yet: the writer sets it.
  m_byText.emplace(text, made);
  if (!m_any || index > m_highest) m_highest = index;
  m_any = true;
  return made;
}

void RemoveAllChannels(pugi::xml_node set) {
  while (pugi::xml_node c = set.child("Channel")) set.remove_child(c);
}

// The channel's own signal type, not the file, decides how the element is read, so it must be set
// beforehand. The attributes are gathered in a temporary block that reaches the channel through
// one SetStationInfo call.
HRESULT ReadChannel(const pugi::xml_node& element, IChannelInfo* channel) {
  if (!channel) return E_POINTER;
  InputSignalType type = InputSignalUnknown;
  HRESULT hr = channel->GetSignalType(&type);
  if (FAILED(hr)) return hr;
  const EKind kind = KindOf(type);
  if (kind == EKind::kNone) return E_NOTIMPL;
  if (!element || element.type() != pugi::node_element) return E_FAIL;
  const std::size_t size = BlockSizeOf(type);
  auto* block = static_cast<BYTE*>(CoTaskMemAlloc(size));
  if (!block) return E_FAIL;
  std::memset(block, 0, size);

  // The results of these setters are not checked: CChannelInfo::SetChannelIndex stores the value
  // and answers E_NOTIMPL, so a check would end the read here.
  channel->SetChannelIndex(ReadU(element, "index"));
  channel->SetFavor(ReadU(element, "favor"));
  channel->SetLock(ReadInt(element, "lock"));
  BYTE display[kDisplayNameField] = {};
  CopyTextField(display, sizeof display, element.attribute("nameDisplay").value());
  {
    CComBSTR name(TextField(display, sizeof display));
    // Null clears the channel's old display name. This has to come before SetStationInfo, because
    // CChannelInfo fills an empty display name there from the name in the block.
    channel->SetChannelDspName(name.Length() ? static_cast<BSTR>(name) : nullptr);
  }

  _StationTuneInfo record{};
  record.cbInformation = static_cast<std::uint32_t>(size);
  record.pbInformation = block;
  record.lPhysicalChannel = ReadInt(element, "physicalChannel");
  std::size_t nameAt = 0, nameSize = 0;
  NameFieldOf(type, &nameAt, &nameSize);
  CopyTextField(block + nameAt, nameSize, element.attribute("name").value());
  using namespace gavrint_block;
  if (kind == EKind::kAnalog) {
    record.dwFrequency = ReadU(element, "freq");
    Put32(block, kAnalogVbiSrvFlag, ReadInt(element, "vbiSrvFlag"));
  } else {
    record.InputSignal = type;
    pugi::xml_node streams = element.child("ElementStreams");
    // A pugixml node is a handle, so the cast is enough to add a child. Reading can thus change
    // the tree: a digital channel without streams gains an empty ElementStreams, whose attributes
    // read as 0.
    if (!streams) streams = const_cast<pugi::xml_node&>(element).append_child("ElementStreams");
    if (kind == EKind::kAtsc) {
      Put32(block, kAtscMajorChannel, ReadInt(element, "majorChannel"));
      Put32(block, kAtscMinorChannel, ReadInt(element, "minorChannel"));
      Put32(block, kAtscServiceType, ReadInt(element, "serviceType"));
      // Counts are stored as the file gives them, even above the table's capacity, so code that
      // walks a table by its count needs a limit of its own.
      for (const SBlockAttribute& a : kAtscStreamAttributes) Put32(block, a.at, ReadInt(streams, a.name));
      for (const SStreamTable& t : kAtscTables) ReadStreamTable(streams, t, block);
    } else {
      CopyTextField(block + kDvbNetworkName, kDvbNetworkNameSize, element.attribute("networkName").value());
      record.dwFrequency = ReadU(element, "freq");
      record.lOffsetFreq = ReadInt(element, "freqOffset");
      Put32(block, kDvbServiceType, ReadInt(element, "serviceType"));
      Put32(block, kDvbServiceId, ReadInt(element, "serviceID"));
      Put32(block, kDvbPcrPid, ReadInt(element, "PcrPID"));
      record.lTSID = ReadInt(element, "TSID");
      Put32(block, kDvbOnid, ReadInt(element, "ONID"));
      Put32(block, kDvbCa, ReadInt(element, "CA"));
      for (const SBlockAttribute& a : kDvbStreamAttributes) Put32(block, a.at, ReadInt(streams, a.name));
      for (const SStreamTable& t : kDvbTables) ReadStreamTable(streams, t, block);
    }
  }
  hr = channel->SetStationInfo(&record);
  // CChannelInfo keeps a copy, so this block is still owned here and is freed on success and
  // failure alike.
  CoTaskMemFree(block);
  return hr;
}

HRESULT WriteChannel(pugi::xml_node element, IChannelInfo* channel) {
  if (!channel || !element) return E_POINTER;
  InputSignalType type = InputSignalUnknown;
  HRESULT hr = channel->GetSignalType(&type);
  if (FAILED(hr)) return hr;
  const EKind kind = KindOf(type);
  if (kind == EKind::kNone) return E_NOTIMPL;
  _StationTuneInfo record{};
  hr = channel->GetStationInfo(&record);
  if (FAILED(hr)) return hr;
  // CChannelInfo::GetStationInfo answers S_OK even when it could not build a block, so the pointer
  // is the real test.
  if (!record.pbInformation) return E_FAIL;
  // The block is a copy owned by this function, so each exit from here on has to free it.
  // CChannelInfo allocates it at the full size for the type, padded with zeros, which keeps the
  // reads below inside it.
  BYTE* block = record.pbInformation;
  unsigned index = 0, favor = 0;
  LONG lock = 0;
  if (FAILED(hr = channel->GetChannelIndex(&index)) || FAILED(hr = channel->GetFavor(&favor)) ||
      FAILED(hr = channel->GetLock(&lock))) {
    CoTaskMemFree(block);
    return hr;
  }
  std::size_t nameAt = 0, nameSize = 0;
  NameFieldOf(type, &nameAt, &nameSize);
  SetText(element, "name", TextField(block + nameAt, nameSize));
  SetText(element, "nameDisplay", DisplayName(channel));
  WriteInt(element, "index", static_cast<std::int32_t>(index));
  WriteInt(element, "physicalChannel", record.lPhysicalChannel);
  using namespace gavrint_block;
  // Analog channels end here without stream data; an ElementStreams already in the element is left
  // as it is.
  if (kind == EKind::kAnalog) {
    WriteInt(element, "freq", static_cast<std::int32_t>(record.dwFrequency));
    WriteInt(element, "vbiSrvFlag", Get32(block, kAnalogVbiSrvFlag));
    WriteInt(element, "favor", static_cast<std::int32_t>(favor));
    WriteInt(element, "lock", lock);
    CoTaskMemFree(block);
    return S_OK;
  }
  if (kind == EKind::kAtsc) {
    WriteInt(element, "majorChannel", Get32(block, kAtscMajorChannel));
    WriteInt(element, "minorChannel", Get32(block, kAtscMinorChannel));
    WriteInt(element, "serviceType", Get32(block, kAtscServiceType));
  } else {
    SetText(element, "networkName", TextField(block + kDvbNetworkName, kDvbNetworkNameSize));
    WriteInt(element, "freq", static_cast<std::int32_t>(record.dwFrequency));
    WriteInt(element, "freqOffset", record.lOffsetFreq);
    WriteInt(element, "serviceType", Get32(block, kDvbServiceType));
    WriteInt(element, "serviceID", Get32(block, kDvbServiceId));
    WriteInt(element, "PcrPID", Get32(block, kDvbPcrPid));
    WriteInt(element, "TSID", record.lTSID);
    WriteInt(element, "ONID", Get32(block, kDvbOnid));
    WriteInt(element, "CA", Get32(block, kDvbCa));
  }
  WriteInt(element, "favor", static_cast<std::int32_t>(favor));
  WriteInt(element, "lock", lock);
  while (pugi::xml_node old = element.child("ElementStreams")) element.remove_child(old);
  // Made anew instead of reused, because WriteStreamTable appends: streams from an earlier save
  // would otherwise stay in front of the current ones.
  pugi::xml_node streams = element.append_child("ElementStreams");
  if (!streams) {
    CoTaskMemFree(block);
    return E_FAIL;
  }
  hr = S_OK;
  if (kind == EKind::kAtsc) {
    for (const SBlockAttribute& a : kAtscStreamAttributes) WriteInt(streams, a.name, Capped(a, block));
    for (const SStreamTable& t : kAtscTables) hr = WriteStreamTable(streams, t, block);
  } else {
    for (const SBlockAttribute& a : kDvbStreamAttributes) WriteInt(streams, a.name, Capped(a, block));
    for (const SStreamTable& t : kDvbTables) hr = WriteStreamTable(streams, t, block);
  }
  CoTaskMemFree(block);
  return hr;
}

}  // namespace chaninfo
