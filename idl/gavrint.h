/*
 * Fixes the binary contract between the channel-table server and its clients, and holds no running
 * code. Control runs from IGavrint, whose GetChannelInfoMgr takes a signal type and yields an
 * IChannelInfoMgr, to the IChannelInfo objects which that manager creates, finds and orders.
 * Tuning data travels in _StationTuneInfo, whose last two members describe a raw block. The
 * gavrint_block offsets say where the fields of such a block lie for each signal type. Values,
 * field order and method order are all compiled into callers, so changing one breaks clients that
 * are already built.
 */
#pragma once
// The channel-table server: its class, library and interface ids, the
// enumerations and the tuning record its interfaces carry, and the layouts
// of the per-signal-type information blocks. No type library file is
// shipped; these declarations are the contract with outside clients.

#include <cstddef>
#include <cstdint>

#include "platform/com/bstr.h"
#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/win/types.h"

constexpr CLSID CLSID_Gavrint = MakeGuid("{D4FDC473-B225-4746-9983-065F8F21D798}");
constexpr GUID LIBID_GAVRINTLib = MakeGuid("{B63ADC9E-1200-4E8C-95F7-BC44EB0CDD14}");
constexpr char kGavrintClassName[] = "Gavrint Class";
constexpr char kGavrintProgId[] = "Gavrint.Gavrint.1";
constexpr char kGavrintVersionIndependentProgId[] = "Gavrint.Gavrint";
constexpr char kGavrintProjectName[] = "Gavrint";  // string 100

// The DOM node and element ids a channel set is handed over with.
constexpr IID IID_IXMLDOMNode = MakeGuid("{2933BF80-7B36-11D2-B20E-00C04F983E60}");
constexpr IID IID_IXMLDOMElement = MakeGuid("{2933BF86-7B36-11D2-B20E-00C04F983E60}");

// The fixed 32-bit type keeps this at four bytes inside _StationTuneInfo. Notes on the block
// layouts below give these values in decimal: 16 and 32 are 0x10 and 0x20 (ATSC), 64 is 0x40 and
// 80 is 0x50 (DVB).
enum InputSignalType : std::int32_t {
  InputSignalUnknown = 0,
  InputSignalAnalogAntenna = 1,
  InputSignalAnalogCable = 2,
  InputSignalAnalogComposite = 3,
  InputSignalAnalogSVideo = 4,
  InputSignalFMRadio = 5,
  InputSignalAMRadio = 6,
  InputSignalATSCAntenna = 0x10,
  InputSignalATSCCable = 0x20,
  InputSignalDVBCable = 0x30,
  InputSignalDVBSatellite = 0x40,
  InputSignalDVBTerrestrial = 0x50,
  InputSignalDVBHandheld = 0x60,
  InputSignalISDBCable = 0x70,
  InputSignalISDBSatellite = 0x80,
  InputSignalISDBTerrestrial = 0x90,
};

// The values work as bit masks: analog and digital TV together are 1 | 2 = 3. ServiceDataBroadcast
// and ServiceOthers each span four bits, so a bitwise test matches any one of them while an
// equality test does not. ServiceUnknown is 0, so no mask matches it bitwise, not even ServiceAll.
// The type is unsigned because 0xFFFFFFFF does not fit a signed 32-bit one.
enum EServiceType : std::uint32_t {
  ServiceUnknown = 0,
  ServiceAnalogTV = 1,
  ServiceDigitalTV = 2,
  ServiceDigitalAudio = 4,
  ServiceDigitalRadio = 8,
  ServiceDataBroadcast = 0xF0,
  ServiceOthers = 0xF0000000,
  ServiceAll = 0xFFFFFFFF,
};

enum ESortType : std::int32_t {
  SortNone = 0,
  SortChannelByNo = 1,
  SortChannelBySrvType = 4,
};

// The tuning record: field order kept, with a real pointer (40 bytes on
// this platform, not a file layout).
struct _StationTuneInfo {
  InputSignalType InputSignal;
  std::int32_t lCountry;
  std::int32_t lPhysicalChannel;
  std::uint32_t dwFrequency;
  std::int32_t lOffsetFreq;
  std::int32_t lTSID;
  std::uint32_t cbInformation;
  // The record has no destructor or copy logic, so copying it copies only this pointer, and both
  // copies then refer to the same block.
  BYTE* pbInformation;
};
// Seven four-byte fields take 28 bytes, four bytes of padding align the pointer at 32, and its
// eight bytes end at 40.
static_assert(sizeof(_StationTuneInfo) == 40);

// Information block sizes and offsets (little-endian 32-bit fields unless
// noted).
namespace gavrint_block {
// Where a name runs to the end of a block, its room is the block size less the name offset: 100 -
// 20 = 80 for analog, 528 - 192 = 336 for ATSC.
constexpr std::size_t kAnalogSize = 100;
constexpr std::size_t kAtscSize = 528;
constexpr std::size_t kDvbSatelliteSize = 2624;
constexpr std::size_t kDvbTerrestrialSize = 2324;

constexpr std::size_t kStreamEntrySize = 10;      // type, -, pid (16), lang x3, -
// The last named field starts at 36, so the named fields end before the entry does; step through a
// table by 56, not by the end of the last field.
constexpr std::size_t kDataStreamEntrySize = 56;  // see the data stream fields below
// The limit for a stream index, whatever the 32-bit count field in the block holds. Entry 8 of the
// video table would start at 24 + 8 * 10 = 104, which is already the audio stream field.
constexpr std::size_t kStreamTableEntries = 8;
constexpr std::size_t kDsmccTableEntries = 16;

// Analog (1, 2).
constexpr std::size_t kAnalogVbiSrvFlag = 16;
constexpr std::size_t kAnalogName = 20;  // to the block's end (80 bytes)
// ATSC (16, 32).
constexpr std::size_t kAtscServiceType = 0;
constexpr std::size_t kAtscMajorChannel = 4;
constexpr std::size_t kAtscMinorChannel = 8;
constexpr std::size_t kAtscVideoStream = 16;
constexpr std::size_t kAtscNumVideo = 20;
constexpr std::size_t kAtscVideoTable = 24;
constexpr std::size_t kAtscAudioStream = 104;
constexpr std::size_t kAtscNumAudio = 108;
constexpr std::size_t kAtscAudioTable = 112;
constexpr std::size_t kAtscName = 192;  // to the block's end (336 bytes)
// DVB satellite (64): only the name is read.
constexpr std::size_t kDvbSatelliteName = 448;
// DVB terrestrial (80).
constexpr std::size_t kDvbServiceType = 0;
constexpr std::size_t kDvbServiceId = 4;
constexpr std::size_t kDvbPcrPid = 8;
constexpr std::size_t kDvbOnid = 12;
// From here to kDvbAudioTable the offsets equal the ATSC ones, so the stream tables can be read
// alike. Offsets 4 and 8 differ: ATSC keeps the channel numbers there.
constexpr std::size_t kDvbVideoStream = 16;
constexpr std::size_t kDvbNumVideo = 20;
constexpr std::size_t kDvbVideoTable = 24;
constexpr std::size_t kDvbAudioStream = 104;
constexpr std::size_t kDvbNumAudio = 108;
constexpr std::size_t kDvbAudioTable = 112;
constexpr std::size_t kDvbNetworkName = 192;  // 256 bytes
constexpr std::size_t kDvbNetworkNameSize = 256;
constexpr std::size_t kDvbName = 448;  // 340 bytes
constexpr std::size_t kDvbNameSize = 340;
constexpr std::size_t kDvbCa = 788;
constexpr std::size_t kDvbTeletextStream = 792;
constexpr std::size_t kDvbNumTeletext = 796;
constexpr std::size_t kDvbTeletextTable = 800;
constexpr std::size_t kDvbSubtitleStream = 880;
constexpr std::size_t kDvbNumSubtitle = 884;
constexpr std::size_t kDvbSubtitleTable = 888;
constexpr std::size_t kDvbDsmccStream = 968;
constexpr std::size_t kDvbNumDsmcc = 972;
constexpr std::size_t kDvbDsmccTable = 976;
// Follows the DSM-CC table directly; unlike the groups before it, this one has no stream field
// ahead of its count.
constexpr std::size_t kDvbNumMhpAit = 1872;
constexpr std::size_t kDvbMhpAitTable = 1876;
// Data stream entry fields.
constexpr std::size_t kDataType = 0;
// Relative to the start of an entry: the pid of DSM-CC entry 2 lies at 976 + 2 * 56 + 2 = 1090 in
// the block.
constexpr std::size_t kDataPid = 2;
constexpr std::size_t kDataLang = 4;
constexpr std::size_t kDataDesc = 8;
constexpr std::size_t kDataCarouselId = 12;
constexpr std::size_t kDataComponentTag = 16;
constexpr std::size_t kDataOrganizationId = 20;
// Shares one four-byte word with the next field, so a 32-bit read here would mix the two ids.
constexpr std::size_t kDataApplicationId = 24;    // 16 bits
constexpr std::size_t kDataDataBroadcastId = 26;  // 16 bits
constexpr std::size_t kDataAssociationTag = 28;
constexpr std::size_t kDataSdtIndex = 32;
constexpr std::size_t kDataFlags = 36;
// Checks that each 56-byte table ends where the next part begins: 976 + 16 * 56 = 1872 and 1876 +
// 8 * 56 = 2324.
static_assert(kDvbDsmccTable + kDsmccTableEntries * kDataStreamEntrySize == kDvbNumMhpAit);
static_assert(kDvbMhpAitTable + kStreamTableEntries * kDataStreamEntrySize == kDvbTerrestrialSize);
}  // namespace gavrint_block

// One channel. Slots 3-22 in this order.
struct IChannelInfo : IUnknown {
  // Callers reach methods by position after the three IUnknown slots, so inserting, removing or
  // reordering one redirects every later call.
  virtual HRESULT GetSignalType(InputSignalType* pSignalType) = 0;
  virtual HRESULT SetSignalType(InputSignalType SignalType) = 0;
  virtual HRESULT GetServiceType(EServiceType* pServiceType) = 0;
  virtual HRESULT SetServiceType(EServiceType ServiceType) = 0;
  virtual HRESULT GetChannelNo(unsigned* pnChannelNo) = 0;
  virtual HRESULT SetChannelNo(unsigned nChannelNo) = 0;
  // Separate from the channel number: the manager's find and move calls work on the index, while
  // GetChannelInfoByNo takes the number.
  virtual HRESULT GetChannelIndex(unsigned* pnIndex) = 0;
  virtual HRESULT SetChannelIndex(unsigned nIndex) = 0;
  // Under the COM rules the caller frees a string received through an out parameter.
  virtual HRESULT GetChannelName(BSTR* pbstrName) = 0;
  virtual HRESULT SetChannelName(BSTR bstrName) = 0;
  virtual HRESULT GetChannelDspName(BSTR* pbstrName) = 0;
  virtual HRESULT SetChannelDspName(BSTR bstrName) = 0;
  virtual HRESULT GetStationInfo(_StationTuneInfo* pStationInfo) = 0;
  virtual HRESULT SetStationInfo(_StationTuneInfo* pStationInfo) = 0;
  virtual HRESULT GetFavor(unsigned* pnFavor) = 0;
  virtual HRESULT SetFavor(unsigned nFavor) = 0;
  virtual HRESULT GetLock(LONG* pbLock) = 0;
  virtual HRESULT SetLock(LONG bLock) = 0;
  virtual HRESULT GetDirty(LONG* pbDirty) = 0;
  virtual HRESULT SetDirty(LONG bDirty) = 0;
};
constexpr IID IID_IChannelInfo = MakeGuid("{3584EA46-F4B3-4D80-9D59-6372977C88A0}");
CORVALA_DECLARE_IID(IChannelInfo, IID_IChannelInfo);

// The channels of one signal type. Slots 3-23 in this order.
struct IChannelInfoMgr : IUnknown {
  virtual HRESULT Open() = 0;
  virtual HRESULT Close() = 0;
  virtual HRESULT Clear() = 0;
  // The riid tells which interface pUnknown is offered as, since IUnknown alone gives no access to
  // the data.
  virtual HRESULT Load(REFIID riid, IUnknown* pUnknown) = 0;
  virtual HRESULT Save(REFIID riid, IUnknown* pUnknown) = 0;
  virtual HRESULT GetSignalType(InputSignalType* pSignalType) = 0;
  virtual HRESULT SetSignalType(InputSignalType SignalType) = 0;
  virtual HRESULT CreateChannelInfo(IChannelInfo** ppChanInfo) = 0;
  virtual HRESULT AddChannelInfo(IChannelInfo* pChannelInfo) = 0;
  virtual HRESULT RemoveChannelInfo(IChannelInfo* pChannelInfo) = 0;
  virtual HRESULT GetChannelCount(unsigned long dwServiceTypeEnum, unsigned* pnCount) = 0;
  virtual HRESULT GetChannelInfoByNo(unsigned nChannelNo, IChannelInfo** ppChannelInfo) = 0;
  virtual HRESULT GetChannelInfoByIndex(unsigned nChannelIndex, IChannelInfo** ppChannelInfo) = 0;
  virtual HRESULT GetChannelInfoByStation(_StationTuneInfo* pStationInfo, IChannelInfo** ppChannelInfo) = 0;
  // Yields an index rather than an object; GetChannelInfoByIndex turns it into a channel.
  virtual HRESULT FindPreChannel(unsigned nChannelIndex, unsigned* pnPreChannelIndex, unsigned long dwServiceTypeEnum,
                                 LONG bAvailableOnly, LONG bLooping) = 0;
  virtual HRESULT FindNextChannel(unsigned nChannelIndex, unsigned* pnNextChannelIndex,
                                  unsigned long dwServiceTypeEnum, LONG bAvailableOnly, LONG bLooping) = 0;
  virtual HRESULT GetDirty(LONG* pbDirty) = 0;
  virtual HRESULT SetDirty(LONG bDirty) = 0;
  virtual HRESULT MoveChannel(unsigned nOldChannelIndex, unsigned nNewChannelIndex) = 0;
  virtual HRESULT SortChannel(ESortType SortType, LONG bAscending) = 0;
};
constexpr IID IID_IChannelInfoMgr = MakeGuid("{FF376EE5-B768-40CF-9F72-128DD130584A}");
CORVALA_DECLARE_IID(IChannelInfoMgr, IID_IChannelInfoMgr);

// The server object. Slots 3-8 in this order.
struct IGavrint : IUnknown {
  virtual HRESULT Open(BSTR bstrDir, unsigned long dwCountryCode) = 0;
  virtual HRESULT Close() = 0;
  virtual HRESULT IsOpened(LONG* pbOpened) = 0;
  virtual HRESULT GetChannelInfoMgr(InputSignalType SignalType, IChannelInfoMgr** ppChannelInfoMgr) = 0;
  // Takes no path; Open is the one call here that passes a directory.
  virtual HRESULT LoadChannelFromFile() = 0;
  virtual HRESULT SaveChannelToFile() = 0;
};
constexpr IID IID_IGavrint = MakeGuid("{D68DEB38-CC68-4BCF-9757-EDD6FF66F27E}");
CORVALA_DECLARE_IID(IGavrint, IID_IGavrint);
