#pragma once
// The burning engine as the DVD output step reaches it: an in-process
// object made by class id (CLSID_Tallyra) with one interface, ITallyra.
// It lists the recorders (88-byte records), reads the disc in a recorder,
// opens its tray, erases and reports the state of a running erase.
//
// The recorders come from the program's burn services (SetTallyraBurnServices):
// record 0 is the image recorder, then every recorder of the services that
// has a drive letter, then the disc image writer (letter 'A', which the
// drive model never hands out), whose disc is always a blank medium of the
// kind the current project type writes (SetImageProjectType).
//
// UI thread only (the services are UI-thread objects).

#include <cstdint>

#include "platform/com/guid.h"
#include "platform/com/unknown.h"

class IBurnServices;

inline constexpr CLSID CLSID_Tallyra = MakeGuid("{6D3C8068-3902-4A05-A109-437F8F3284B4}");

// One recorder as EnumRecorders fills it.
struct TallyraRecorderRecord {
    char driveLetter;          // byte 0; 0 for the image recorder
    std::uint8_t reserved0[3];
    std::uint32_t mediaMask;   // byte 4: media type bits it writes
    std::uint8_t reserved1[24];
    char model[17];            // byte 32, NUL-terminated
    char vendor[39];           // byte 49, NUL-terminated
};
static_assert(sizeof(TallyraRecorderRecord) == 88, "the engine's recorder record is 88 bytes");

inline constexpr int kTallyraMaxRecorders = 24;
inline constexpr char kTallyraImageWriterLetter = 'A';
inline constexpr const char* kTallyraImageWriterVendor = "Disc Image";
inline constexpr const char* kTallyraImageWriterModel = "Writer";

// GetStatus: the state of the last erase.
struct TallyraStatus {
    std::uint32_t flags;       // kTallyraRunning, kTallyraFinished, kTallyraFailed
    std::uint32_t done;
    std::uint32_t total;
    std::uint32_t reserved[5];
};
inline constexpr std::uint32_t kTallyraFinished = 0x1;
inline constexpr std::uint32_t kTallyraRunning = 0x10;
inline constexpr std::uint32_t kTallyraFailed = 0x20;

// DiscInfo: nine values. [0] the disc's media type bit, [1] the disc holds
// data, [2] the disc is closed, [3] used sectors, [4] capacity in sectors,
// [8] the layer count.
inline constexpr int kTallyraDiscValues = 9;
inline constexpr int kTallyraQuickErase = 16;
inline constexpr int kTallyraBeforeErase = 4;
inline constexpr int kTallyraAfterErase = 8;

class ITallyra : public IUnknown {
 public:
    virtual HRESULT Init() = 0;                                                           // 3
    virtual HRESULT Uninit() = 0;                                                         // 4
    virtual HRESULT GetStatus(TallyraStatus* status) = 0;                                 // 5
    virtual HRESULT EnumRecorders(int* count, TallyraRecorderRecord* records) = 0;        // 6
    virtual HRESULT Reserved7() = 0;                                                      // 7
    virtual HRESULT Open(char driveLetter) = 0;                                           // 8
    virtual HRESULT Close(char driveLetter) = 0;                                          // 9
    virtual HRESULT DiscInfo(char driveLetter, std::int32_t* values) = 0;                // 10
    virtual HRESULT Reserved11() = 0;                                                     // 11
    virtual HRESULT Reserved12() = 0;                                                     // 12
    virtual HRESULT Tray(char driveLetter, int open) = 0;                                 // 13
    virtual HRESULT Erase(char driveLetter, int mode) = 0;                                // 14
    virtual HRESULT Reserved15() = 0;                                                     // 15
    virtual HRESULT Notify(char driveLetter, int stage) = 0;                              // 16
    // The project type (1-5) whose blank medium the image writer holds:
    // DVD+R for 1 and 2, DVD-R for 3, CD-R for 4 and 5.
    virtual HRESULT SetImageProjectType(int projectType) = 0;                             // 17
};
CORVALA_DECLARE_IID(ITallyra, MakeGuid("{B1D24794-C2B8-4D9B-9567-FF840138FF05}"));

// Where the engine finds the recorders; null: the image recorder and the
// image writer alone.
void SetTallyraBurnServices(IBurnServices* services);
// Registers CLSID_Tallyra in this process (once; later calls do nothing).
void RegisterTallyraClass();
// The media type bit of the image writer's blank disc for a project type.
std::uint32_t TallyraImageMedium(int projectType);
