#pragma once
// The burning engine: an in-process object made by class id (CLSID_Tallyra)
// with one interface, ITallyra. It lists the recorders (88-byte records),
// reads the disc in a recorder, opens its tray, erases, writes data discs,
// audio CDs, mixed-mode and enhanced CDs to a disc or to an image file, and
// reads the directory of a disc's last session.
//
// Recorders: record 0 is the image recorder (no drive); then the machine's
// recorders (libburn drives on /dev/sr*), the pseudo-drives of
// CORVALA_EXTRA_RECORDERS (libburn stdio: drives on files, from Z: down),
// and, unless ShowImageWriter(0) was called, the disc image writer
// (letter 'A'), whose disc is always a blank medium of the kind the
// current DVD project type writes (SetImageProjectType).
//
// Every operation on one recorder takes its key: the first 32-bit field of
// its record, whose low byte is the drive letter. Writes and erases run on
// a worker thread; GetStatus reports their progress, Abort cancels.

#include <cstdint>
#include <string>

#include "platform/com/bstr.h"
#include "platform/com/guid.h"
#include "platform/com/unknown.h"

inline constexpr CLSID CLSID_Tallyra = MakeGuid("{6D3C8068-3902-4A05-A109-437F8F3284B4}");

// One recorder as EnumRecorders fills it (88 bytes).
struct TallyraRecorderRecord {
    std::uint32_t key;           // 0: low byte the drive letter ('A'..'Z'), 0 for the image recorder
    std::uint32_t capabilities;  // 4: media type bits it writes (0xE00: double-layer writer)
    std::int32_t ready;          // 8: set by the device manager
    std::uint8_t engine[20];     // 12: the engine's
    char product[17];            // 32: NUL-terminated when shorter than the field
    char vendor[39];             // 49: NUL-terminated when shorter than the field
};
static_assert(sizeof(TallyraRecorderRecord) == 88, "the engine's recorder record is 88 bytes");

// The disc in a recorder as DiscInfo fills it (nine ints, 36 bytes).
struct TallyraDiscRecord {
    std::int32_t medium;           // 0: one media type bit, 0 none
    std::int32_t holdsSession;     // 4: 1 when the disc holds a session
    std::int32_t state;            // 8: 0 blank, 1 appendable, 2 complete, 3 random writable, 4 unreadable
    std::int32_t volumeHash;       // 12: FNV-1a of the last session's primary volume descriptor, 0 blank
    std::int32_t trackCount;       // 16
    std::int32_t usedSectors;      // 20
    std::int32_t freeSectors;      // 24
    std::int32_t capacitySectors;  // 28: 2048-byte sectors
    std::int32_t layers;           // 32
};
static_assert(sizeof(TallyraDiscRecord) == 36, "the engine's disc record is 36 bytes");
inline constexpr int kTallyraDiscValues = 9;

// One track of a disc (24 bytes).
struct TallyraTrackRecord {
    std::int32_t start;    // 0: first sector
    std::int32_t session;  // 4: session number from 1
    std::int32_t mode;     // 8: 0 audio, 1 or 2 data
    std::int32_t sectors;  // 12
    std::int32_t number;   // 16: track number from 1
    std::int32_t reserved; // 20
};
static_assert(sizeof(TallyraTrackRecord) == 24, "the engine's track record is 24 bytes");
inline constexpr int kTallyraMaxTracks = 99;

// One directory entry of an imported session (1064 bytes).
struct TallyraDiscEntry {
    char path[512];     // 0: path of the entry on the disc
    char isoPath[512];  // 512: path under its ISO 9660 name
    std::int32_t kind;  // 1024: 1 folder, else file
    std::uint8_t engine[28];  // 1028: the engine's (the walk position)
    std::uint32_t sizeLow;    // 1056
    std::uint32_t sizeHigh;   // 1060
};
static_assert(sizeof(TallyraDiscEntry) == 1064, "the engine's directory entry is 1064 bytes");

inline constexpr int kTallyraMaxRecorders = 24;
inline constexpr char kTallyraImageWriterLetter = 'A';
inline constexpr const char* kTallyraImageWriterVendor = "Disc Image";
inline constexpr const char* kTallyraImageWriterModel = "Writer";

// GetStatus: nine ints.
struct TallyraStatus {
    std::uint32_t state;  // kTallyraBusy bits while running; kTallyraFailed, kTallyraAborted; else done
    std::uint32_t blocksWritten;
    std::uint32_t blocksTotal;
    std::uint32_t tracksWritten;
    std::uint32_t tracksSkipped;
    std::uint32_t tracksTotal;
    std::uint32_t sessionsWritten;
    std::uint32_t sessionsSkipped;
    std::uint32_t sessionsTotal;
};
static_assert(sizeof(TallyraStatus) == 36, "the engine's status is nine ints");
inline constexpr std::uint32_t kTallyraFinished = 0x1;
inline constexpr std::uint32_t kTallyraRunning = 0x10;
inline constexpr std::uint32_t kTallyraLeadIn = 0x11;
inline constexpr std::uint32_t kTallyraFinalising = 0x12;
inline constexpr std::uint32_t kTallyraWritingTrack = 0x14;
inline constexpr std::uint32_t kTallyraFailed = 0x20;
inline constexpr std::uint32_t kTallyraAborted = 0x40;

inline constexpr int kTallyraQuickErase = 16;
inline constexpr int kTallyraFullErase = 32;
inline constexpr int kTallyraBeforeErase = 4;
inline constexpr int kTallyraAfterErase = 8;

// Write flags of the burn calls.
inline constexpr std::uint32_t kTallyraSimulate = 0x1;
inline constexpr std::uint32_t kTallyraFinalize = 0x8;
inline constexpr std::uint32_t kTallyraCdText = 0x40;
inline constexpr std::uint32_t kTallyraSessionAtOnce = 256;
inline constexpr std::uint32_t kTallyraTrackAtOnce = 512;
inline constexpr std::uint32_t kTallyraDiscAtOnce = 1024;
inline constexpr std::uint32_t kTallyraOverburn = 0x800;

// File-system word of the data calls.
inline constexpr std::uint32_t kTallyraIso9660 = 0x1;
inline constexpr std::uint32_t kTallyraJoliet = 0x2;
inline constexpr std::uint32_t kTallyraUdf = 0x4;
inline constexpr std::uint32_t kTallyraMode2 = 0x20;

// The import's end of a directory.
inline constexpr HRESULT kTallyraNoMoreEntries = static_cast<HRESULT>(0x80041016);

// El Torito emulations.
inline constexpr int kTallyraBootNoEmulation = 0;
inline constexpr int kTallyraBootFloppy12 = 1;
inline constexpr int kTallyraBootFloppy144 = 2;
inline constexpr int kTallyraBootFloppy288 = 3;
inline constexpr int kTallyraBootHardDisk = 4;

// Mixed-mode and enhanced layouts.
inline constexpr int kTallyraLayoutEnhanced = 0;
inline constexpr int kTallyraLayoutMixed = 1;

class ITallyra : public IUnknown {
 public:
    virtual HRESULT Init() = 0;                                                             // 3
    virtual HRESULT Abort() = 0;                                                            // 4
    virtual HRESULT GetStatus(TallyraStatus* status) = 0;                                   // 5
    virtual HRESULT EnumRecorders(int* count, TallyraRecorderRecord* records) = 0;          // 6
    // Speeds of a medium class in x of `kbPerX`; count 0: medium not supported.
    virtual HRESULT GetSpeeds(std::uint32_t key, int speedClass, int rewritable, int* kbPerX, int* count,
                              int* speeds) = 0;                                             // 7
    virtual HRESULT Open(std::uint32_t key) = 0;                                            // 8
    virtual HRESULT Close(std::uint32_t key) = 0;                                           // 9
    // Fills nine ints laid out as TallyraDiscRecord.
    virtual HRESULT DiscInfo(std::uint32_t key, std::int32_t* values) = 0;                  // 10
    virtual HRESULT Reserved11() = 0;                                                       // 11
    virtual HRESULT GetTracks(std::uint32_t key, int* count, TallyraTrackRecord* tracks) = 0;  // 12
    virtual HRESULT Tray(std::uint32_t key, int mode) = 0;                                  // 13: 1 eject, 2 load
    virtual HRESULT Erase(std::uint32_t key, int mode) = 0;                                 // 14: 16 quick, 32 full
    virtual HRESULT Reserved15() = 0;                                                       // 15
    virtual HRESULT Notify(std::uint32_t key, int stage) = 0;                               // 16
    // The DVD project type (1-5) whose blank medium the image writer holds:
    // DVD+R for 1 and 2, DVD-R for 3, CD-R for 4 and 5.
    virtual HRESULT SetImageProjectType(int projectType) = 0;                               // 17
    // 0 leaves the image writer out of the recorder list.
    virtual HRESULT ShowImageWriter(int show) = 0;                                          // 18
    // Writes an image file as it stands (2048-byte sectors, e.g. an
    // authored DVD-Video image) to the disc of a recorder, from its start,
    // on the worker; flags as the burn calls (simulate, finalize).
    virtual HRESULT BurnImage(std::uint32_t key, BSTR imagePath, std::uint32_t flags) = 0;  // 19
    virtual HRESULT Reserved20() = 0;
    virtual HRESULT Reserved21() = 0;
    virtual HRESULT Reserved22() = 0;
    virtual HRESULT Reserved23() = 0;
    virtual HRESULT Reserved24() = 0;
    virtual HRESULT Reserved25() = 0;
    virtual HRESULT Reserved26() = 0;
    // The date of every file and folder written next; all zero: their own.
    virtual HRESULT SetFileDate(int year, int month, int day, int hour, int minute, int second) = 0;  // 27
    virtual HRESULT ImportOpen(std::uint32_t key, int trackCount, int* fileSystemCode) = 0;          // 28
    virtual HRESULT ImportFirst(const TallyraDiscEntry* parent, TallyraDiscEntry* entry) = 0;        // 29
    virtual HRESULT ImportNext(TallyraDiscEntry* entry) = 0;                                         // 30
    virtual HRESULT ImportEnd(int failed) = 0;                                                       // 31
    virtual HRESULT BeginData(std::uint32_t key, BSTR volumeName, std::uint32_t fileSystem, int importedTracks,
                              BSTR workFolder) = 0;                                                  // 32
    virtual HRESULT BurnData(std::uint32_t flags, int speed, int* result) = 0;                       // 33
    virtual HRESULT WriteDataCdi(BSTR path, int* result) = 0;                                        // 34
    virtual HRESULT WriteDataIso(BSTR path, int* result) = 0;                                        // 35
    virtual HRESULT EndData() = 0;                                                                   // 36
    virtual HRESULT AddDataFolder(BSTR discPath, BSTR alternateName) = 0;                            // 37
    virtual HRESULT AddDataFile(BSTR discPath, BSTR sourcePath, BSTR alternateName) = 0;             // 38
    virtual HRESULT SetBootImage(BSTR imagePath, BSTR message, int emulation, int loadSegment,
                                 int sectorCount) = 0;                                               // 39
    virtual HRESULT BeginAudio(std::uint32_t key) = 0;                                               // 40
    virtual HRESULT BurnAudio(std::uint32_t flags, int speed) = 0;                                   // 41
    virtual HRESULT WriteAudioImage(BSTR path, int* result) = 0;                                     // 42
    virtual HRESULT EndAudio() = 0;                                                                  // 43
    virtual HRESULT AddAudioTrack(BSTR sourcePath, int pauseFrames, int* result) = 0;                // 44
    virtual HRESULT SetDiscCdText(BSTR title, BSTR artist, BSTR copyright, BSTR producer, BSTR code,
                                  BSTR comment) = 0;                                                 // 45
    virtual HRESULT SetTrackCdText(int number, BSTR title, BSTR artist, BSTR extra) = 0;             // 46
    virtual HRESULT Reserved47() = 0;
    virtual HRESULT Reserved48() = 0;
    virtual HRESULT Reserved49() = 0;
    virtual HRESULT Reserved50() = 0;
    virtual HRESULT Reserved51() = 0;
    virtual HRESULT Reserved52() = 0;
    virtual HRESULT Reserved53() = 0;
    virtual HRESULT Reserved54() = 0;
    virtual HRESULT Reserved55() = 0;
    virtual HRESULT Reserved56() = 0;
    virtual HRESULT BeginMixed(std::uint32_t key, BSTR volumeName, std::uint32_t fileSystem) = 0;    // 57
    virtual HRESULT BurnMixed(std::uint32_t flags, int speed, int layout, int* result) = 0;          // 58
    virtual HRESULT WriteMixedImage(BSTR path, int layout, int* result) = 0;                         // 59
    virtual HRESULT EndMixed() = 0;                                                                  // 60
    virtual HRESULT AddMixedFolder(BSTR discPath, BSTR alternateName) = 0;                           // 61
    virtual HRESULT AddMixedFile(BSTR discPath, BSTR sourcePath, BSTR alternateName) = 0;            // 62
    virtual HRESULT SetMixedDiscCdText(BSTR title, BSTR artist, BSTR copyright, BSTR producer, BSTR code,
                                       BSTR comment) = 0;                                            // 63
    virtual HRESULT SetMixedTrackCdText(int number, BSTR title, BSTR artist, BSTR extra) = 0;        // 64
    virtual HRESULT AddMixedTrack(BSTR sourcePath, int pauseFrames, int* result) = 0;                // 65
};
CORVALA_DECLARE_IID(ITallyra, MakeGuid("{B1D24794-C2B8-4D9B-9567-FF840138FF05}"));

// The reason of the engine's last failure in words, asked for through
// QueryInterface beside ITallyra: the path of the file or the place on the
// disc to blame where there is one, a helper tool's own words where one
// refused. An engine without it gives no reason.
class ITallyraFailureInfo : public IUnknown {
 public:
  // The reason of the last write or erase, when it failed: S_OK with the
  // text (the caller frees it); S_FALSE and null when it did not fail or
  // gave no reason.
  virtual HRESULT GetFailureReason(BSTR* reason) = 0;
};
CORVALA_DECLARE_IID(ITallyraFailureInfo, MakeGuid("{F655F9ED-E032-43DB-8D25-E3A7D28C31B7}"));

// The reason of `engine`'s last failure in UTF-8; empty when it gives none.
inline std::string TallyraFailureReason(ITallyra* engine) {
  if (engine == nullptr) return {};
  ITallyraFailureInfo* info = nullptr;
  if (FAILED(engine->QueryInterface(IID_OF<ITallyraFailureInfo>(), reinterpret_cast<void**>(&info))) ||
      info == nullptr) {
    return {};
  }
  BSTR reason = nullptr;
  const HRESULT got = info->GetFailureReason(&reason);
  info->Release();
  std::string text = got == S_OK ? BstrToUtf8(reason) : std::string();
  SysFreeString(reason);
  return text;
}

// The system's own failure text with the engine's reason after it (the
// text alone when there is no reason).
inline std::string WithTallyraFailureReason(const std::string& text, const std::string& reason) {
  return reason.empty() ? text : text + "\n\n" + reason;
}

// Registers CLSID_Tallyra in this process (once; later calls do nothing).
void RegisterTallyraClass();
// The media type bit of the image writer's blank disc for a project type.
std::uint32_t TallyraImageMedium(int projectType);
// The drive letter of a recorder key.
inline char TallyraLetter(std::uint32_t key) { return static_cast<char>(key & 0xFF); }
