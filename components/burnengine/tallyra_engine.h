#pragma once
// CTallyraEngine: the burning engine object (CLSID_Tallyra) over libburn,
// libisofs and libisoburn. See tallyra.h for what it answers.
//
// Calls come from one thread (the program's UI thread); a write or erase
// runs on the engine's worker, which reports into a status record under a
// lock. The worker holds only shared state, so destroying the engine while
// a write hangs in the system leaves no thread writing into freed memory.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "components/burnengine/burn_media.h"
#include "components/burnengine/cd_image_plan.h"
#include "components/burnengine/data_disc_plan.h"
#include "components/burnengine/tallyra.h"
#include "platform/com/server.h"

struct Iso_Image;
struct EngineRun;

// Letters of the machine's drives: the letter ('D'..'Z') of a device node,
// 0 when it has none. Unset: letters from D: in the order libburn lists
// the drives.
void SetTallyraDriveLetterSource(std::function<int(const std::string& node)> source);

class CTallyraEngine final : public CComObjectBase<CTallyraEngine, ITallyra, ITallyraFailureInfo> {
 public:
  CTallyraEngine();
  ~CTallyraEngine() override;

  HRESULT Init() override;
  HRESULT Abort() override;
  HRESULT GetStatus(TallyraStatus* status) override;
  HRESULT EnumRecorders(int* count, TallyraRecorderRecord* records) override;
  HRESULT GetSpeeds(std::uint32_t key, int speedClass, int rewritable, int* kbPerX, int* count,
                    int* speeds) override;
  HRESULT Open(std::uint32_t key) override;
  HRESULT Close(std::uint32_t key) override;
  HRESULT DiscInfo(std::uint32_t key, std::int32_t* values) override;
  HRESULT Reserved11() override { return E_NOTIMPL; }
  HRESULT GetTracks(std::uint32_t key, int* count, TallyraTrackRecord* tracks) override;
  HRESULT Tray(std::uint32_t key, int mode) override;
  HRESULT Erase(std::uint32_t key, int mode) override;
  HRESULT Reserved15() override { return E_NOTIMPL; }
  HRESULT Notify(std::uint32_t key, int stage) override;
  HRESULT SetImageProjectType(int projectType) override;
  HRESULT ShowImageWriter(int show) override;
  HRESULT BurnImage(std::uint32_t key, BSTR imagePath, std::uint32_t flags) override;
  HRESULT Reserved20() override { return E_NOTIMPL; }
  HRESULT Reserved21() override { return E_NOTIMPL; }
  HRESULT Reserved22() override { return E_NOTIMPL; }
  HRESULT Reserved23() override { return E_NOTIMPL; }
  HRESULT Reserved24() override { return E_NOTIMPL; }
  HRESULT Reserved25() override { return E_NOTIMPL; }
  HRESULT Reserved26() override { return E_NOTIMPL; }
  HRESULT SetFileDate(int year, int month, int day, int hour, int minute, int second) override;
  HRESULT ImportOpen(std::uint32_t key, int trackCount, int* fileSystemCode) override;
  HRESULT ImportFirst(const TallyraDiscEntry* parent, TallyraDiscEntry* entry) override;
  HRESULT ImportNext(TallyraDiscEntry* entry) override;
  HRESULT ImportEnd(int failed) override;
  HRESULT BeginData(std::uint32_t key, BSTR volumeName, std::uint32_t fileSystem, int importedTracks,
                    BSTR workFolder) override;
  HRESULT BurnData(std::uint32_t flags, int speed, int* result) override;
  HRESULT WriteDataCdi(BSTR path, int* result) override;
  HRESULT WriteDataIso(BSTR path, int* result) override;
  HRESULT EndData() override;
  HRESULT AddDataFolder(BSTR discPath, BSTR alternateName) override;
  HRESULT AddDataFile(BSTR discPath, BSTR sourcePath, BSTR alternateName) override;
  HRESULT SetBootImage(BSTR imagePath, BSTR message, int emulation, int loadSegment, int sectorCount) override;
  HRESULT BeginAudio(std::uint32_t key) override;
  HRESULT BurnAudio(std::uint32_t flags, int speed) override;
  HRESULT WriteAudioImage(BSTR path, int* result) override;
  HRESULT EndAudio() override;
  HRESULT AddAudioTrack(BSTR sourcePath, int pauseFrames, int* result) override;
  HRESULT SetDiscCdText(BSTR title, BSTR artist, BSTR copyright, BSTR producer, BSTR code,
                        BSTR comment) override;
  HRESULT SetTrackCdText(int number, BSTR title, BSTR artist, BSTR extra) override;
  HRESULT Reserved47() override { return E_NOTIMPL; }
  HRESULT Reserved48() override { return E_NOTIMPL; }
  HRESULT Reserved49() override { return E_NOTIMPL; }
  HRESULT Reserved50() override { return E_NOTIMPL; }
  HRESULT Reserved51() override { return E_NOTIMPL; }
  HRESULT Reserved52() override { return E_NOTIMPL; }
  HRESULT Reserved53() override { return E_NOTIMPL; }
  HRESULT Reserved54() override { return E_NOTIMPL; }
  HRESULT Reserved55() override { return E_NOTIMPL; }
  HRESULT Reserved56() override { return E_NOTIMPL; }
  HRESULT BeginMixed(std::uint32_t key, BSTR volumeName, std::uint32_t fileSystem) override;
  HRESULT BurnMixed(std::uint32_t flags, int speed, int layout, int* result) override;
  HRESULT WriteMixedImage(BSTR path, int layout, int* result) override;
  HRESULT EndMixed() override;
  HRESULT AddMixedFolder(BSTR discPath, BSTR alternateName) override;
  HRESULT AddMixedFile(BSTR discPath, BSTR sourcePath, BSTR alternateName) override;
  HRESULT SetMixedDiscCdText(BSTR title, BSTR artist, BSTR copyright, BSTR producer, BSTR code,
                             BSTR comment) override;
  HRESULT SetMixedTrackCdText(int number, BSTR title, BSTR artist, BSTR extra) override;
  HRESULT AddMixedTrack(BSTR sourcePath, int pauseFrames, int* result) override;
  // ITallyraFailureInfo: the reason of the last run, when it failed.
  HRESULT GetFailureReason(BSTR* reason) override;

  // How long a write's blocks may stand still before it ends as failed
  // (60 s; tests shorten it).
  void SetStallTimeout(std::chrono::milliseconds timeout) { m_stallTimeout = timeout; }

  // One recorder of the list.
  struct Recorder {
    TallyraRecorderRecord record{};
    std::string address;  // libburn's: "/dev/sr0" or "stdio:/path"
    std::string path;     // a pseudo-drive's file
    bool pseudo = false;
    bool imageWriter = false;
    std::optional<BurnMedium> medium;  // a pseudo-drive's medium
    std::int32_t capacity = 0;
    // kImage: a read-only image disc at `path`; kImageWriter: the image
    // recorder writing each disc into the folder `path`.
    PseudoRecorderKind kind = PseudoRecorderKind::kStdio;
    bool IsImageDisc() const { return kind == PseudoRecorderKind::kImage; }
    bool IsImageFolder() const { return kind == PseudoRecorderKind::kImageWriter; }
  };

 private:
  // The recorder under `key`, the pseudo-drives listed afresh first (the
  // pointer holds until the next Find or listing).
  const Recorder* Find(std::uint32_t key);
  void ListRecorders();
  void AddPseudoRecorders(const std::vector<PseudoDrive>& pseudoDrives);
  void RefreshPseudoRecorders();
  // The disc of a recorder; false without one.
  bool ReadDisc(const Recorder& recorder, TallyraDiscRecord* disc, std::vector<TallyraTrackRecord>* tracks);
  // Starts `work` on the worker; false while another runs.
  bool StartRun(std::function<void(EngineRun&)> work);
  void JoinRun(std::chrono::milliseconds bound);
  HRESULT StartDataBurn(const Recorder& recorder, std::uint32_t flags);
  HRESULT StartCdBurn(std::uint32_t flags, int layout, bool withData);
  HRESULT StartUdfImage(const std::string& path, int* result);
  HRESULT StartCdImage(const std::string& path, int layout, bool withData, int* result);

  bool m_initialised = false;
  bool m_showImageWriter = true;
  int m_imageProjectType = 1;
  std::vector<Recorder> m_recorders;
  std::chrono::milliseconds m_stallTimeout{60000};

  std::shared_ptr<EngineRun> m_run;
  std::thread m_thread;

  // The data disc or data part being put together.
  std::optional<std::uint32_t> m_dataKey;
  DataDiscPlan m_plan;
  int m_importedTracks = 0;
  std::optional<std::time_t> m_date;
  // The audio CD or audio part being put together.
  std::optional<std::uint32_t> m_audioKey;
  CdImagePlan m_cd;

  // The import walk of a disc's last session.
  Iso_Image* m_import = nullptr;
  std::map<std::string, std::vector<TallyraDiscEntry>> m_importListing;
};
