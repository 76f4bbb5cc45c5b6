#pragma once
// CDVDVideoCopyEngine: the disc copy server's engine for DVD-Video sources
// (a disc, a folder holding VIDEO_TS, the VIDEO_TS folder itself, or a
// folder of loose title-set files written by the authoring tools).
//
// The source is analysed into the IFO model (CVmgIfo, one CVtsIfo per
// title set) through the source's disc control; the client marks titles,
// chapters and streams, and a copy lays the kept content out as a disc
// (sectors 0-1,023 for the file system, then the VMG and each title set in
// DVD-Video order) and writes it to a folder on a fixed disk or through the
// device servers to a disc. The copy runs on the engine's one copy thread,
// which reports only through WM_COPY_NOTIFY.
//
// The sources of this class are split by concern: dvdvideo_source.cpp (the
// analysis, the queries and marks, title names), dvdvideo_fitting.cpp
// (target sizes and quality levels), dvdvideo_layout.cpp (the layout and
// the sector operations) and dvdvideo_copy_run.cpp (starts, threads, stop).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "idl/disc_devices.h"
#include "idl/wistane.h"
#include "libs/copyengine/control/copy_engine.h"
#include "libs/copyengine/control/copy_notifier.h"
#include "libs/copyengine/control/copy_thread.h"
#include "libs/copyengine/dvdvideo/chapter_key_list.h"
#include "libs/copyengine/dvdvideo/dvd_copy_records.h"
#include "libs/copyengine/dvdvideo/source_file_reader.h"
#include "libs/copyengine/dvdvideo/vob_part_writer.h"
#include "dvdformat/ifo/title_set_folder.h"
#include "dvdformat/ifo/vmg_ifo.h"
#include "dvdformat/ifo/vts_ifo.h"
#include "platform/com/com_ptr.h"

class CDVDVideoCopyEngine final : public CCopyEngine {
 public:
  static constexpr std::size_t kTitleInfoSize = CTitleSetFolder::kTitleInfoSize;
  static constexpr std::size_t kTitleRecordSize = CTitleSetFolder::kRecordSize;
  static constexpr std::uint32_t kReserveSectors = 32768;
  static constexpr std::uint32_t kPlainCapacity = 2293760;
  static constexpr std::uint32_t kDualLayerCapacity = 4173824;
  static constexpr std::uint32_t kOptionCapacity = 2366480;
  static constexpr std::uint32_t kFileSystemSectors = 1024;
  static constexpr std::uint32_t kImagePartSectors = 524032;

  CDVDVideoCopyEngine();
  // A test's own poster instead of the host program's.
  explicit CDVDVideoCopyEngine(CopyNotifyPoster poster);
  ~CDVDVideoCopyEngine() override;

  HRESULT SetSource(BSTR path) override;
  HRESULT SetTarget(BSTR path) override;
  HRESULT SetDiscVolumeName(BSTR name) override;
  HRESULT SetStagingDirectory(BSTR path) override;
  HRESULT GetDiscType(ULONG* type) override;
  HRESULT GetDiscVersion(ULONG* version) override;
  HRESULT GetReserved9(ULONG* value) override;
  HRESULT GetDiscVolumeName(BSTR* name) override;
  HRESULT GetVolumeInfo(ULONG* volumeCount, ULONG* volumeNumber) override;
  HRESULT GetDiscLayout(ULONG* value) override;
  HRESULT GetTitleCount(ULONG* count) override;
  HRESULT GetChapterCount(ULONG title, ULONG* count) override;
  HRESULT GetAngleCount(ULONG title, ULONG* count) override;
  HRESULT GetReserved16(ULONG* value) override;
  HRESULT GetTotalSize(ULONGLONG* bytes) override;
  HRESULT GetVideoAttributes(ULONG title, CopyVideoAttributes* attributes) override;
  HRESULT GetAudioStreams(ULONG title, ULONG* count, CopyAudioStream* streams) override;
  HRESULT GetSubPictureStreams(ULONG title, ULONG* count, CopySubPictureStream* streams) override;
  HRESULT GetTitleDuration(ULONG title, ULONGLONG* milliseconds) override;
  HRESULT GetTitleSize(ULONG title, ULONGLONG* bytes) override;
  HRESULT GetChapterDuration(ULONG title, ULONG chapter, ULONGLONG* milliseconds) override;
  HRESULT GetChapterSize(ULONG title, ULONG chapter, ULONGLONG* bytes) override;
  HRESULT MarkTitle(ULONG title, BOOL state) override;
  HRESULT DeleteTitle(ULONG title) override;
  HRESULT MarkChapter(ULONG title, ULONG chapter, BOOL state) override;
  HRESULT MarkAngle(ULONG title, ULONG angle, BOOL state) override;
  HRESULT MarkAudioStream(ULONG title, ULONG audio, BOOL state) override;
  HRESULT MarkSubPictureStream(ULONG title, ULONG subPicture, BOOL state) override;
  HRESULT GetTitleName(ULONG title, BSTR* name) override;
  HRESULT GetChapterName(ULONG title, ULONG chapter, BSTR* name) override;
  HRESULT SetTitleName(ULONG title, BSTR name) override;
  HRESULT Reset(BOOL state) override;
  HRESULT Start() override;
  HRESULT StartEx() override;
  HRESULT Resume() override;
  HRESULT Stop() override;
  HRESULT Parse() override;
  HRESULT GetMenuSize(ULONGLONG* first, ULONGLONG* bytes) override;
  HRESULT SetTitleQuality(ULONG title, ULONG quality) override;
  HRESULT GetTitleQuality(ULONG title, ULONG* quality) override;
  HRESULT ResetTitleQuality() override;
  HRESULT EnablePreview(BOOL enable, HWND window) override;
  HRESULT GetTitleSetSizes(ULONG titleSet, ULONGLONG* source, ULONGLONG* target) override;
  HRESULT GetTitlePlaybackType(ULONG title, CopyPlaybackType* playbackType) override;

  // ---- size fitting ----
  std::uint32_t CapacitySectors() const;
  std::uint64_t TitleTargetBytes(int set) const;
  std::uint64_t MenuTargetBytes(int set, std::uint64_t allMenuBytes) const;
  // The level of a target / source ratio (1-6).
  static int QualityOfRatio(double ratio);
  // trunc(factor × sectors); 0 for a level outside 1-6.
  static std::uint32_t QualitySectors(int level, std::uint32_t sectors);

  // ---- layout (sectors of the target disc) ----
  void ComputeLayout(bool markDropped, bool remap);
  int FirstPlayTitle();
  std::uint32_t VmgIfoSectors();
  std::uint32_t VmgMenuStart();
  std::uint32_t VmgMenuSectors() const;
  std::uint32_t VmgBackupStart();
  std::uint32_t TitleSetStart(int set) const;
  std::uint32_t TitleSetIfoSectors(int set) const;
  std::uint32_t TitleSetMenuStart(int set) const;
  std::uint32_t TitleSetMenuSectors(int set) const;
  std::uint32_t TitleVobStart(int set) const;
  std::uint32_t TitleVobSectors(int set) const;
  std::uint32_t TitleSetBackupStart(int set) const;
  // The layout's content at `sector`, at most `bytes`, from one file.
  std::uint32_t ReadLayoutSectors(std::uint32_t sector, std::uint32_t bytes, std::uint8_t* buffer, bool fromStaging);
  // Produces the layout at `sector` through the part writers; the bytes of
  // layout covered. A writer that took fewer bytes than given sets the
  // stage failure (WriteFailed).
  std::uint32_t StageSector(std::uint32_t sector);
  // Stages the whole layout sector by sector through the part writers
  // until a stop or a failed write, posting `progress` with each new
  // percentage and the sectors done; the layout's sectors.
  std::uint32_t StageLayout(CopyNotifyCode progress);
  bool WriteFailed() const { return writeFailed_; }

  // What every start does before its thread runs: the source's disc
  // control opened, its VOB readers, the menu test (options in
  // `menuMask` remove the menus) and the copy's selection taken. Public
  // for the layout fuzz target, which reads the layout without a thread.
  bool OpenSourceForCopy(ULONG menuMask);
  // Closes the readers and the disc control.
  void CloseSourceReaders();

  // ---- split over two discs ----
  // Sets the model's keep flags for the disc about to be built.
  void PlanDiscSplit();
  // The kind of clip that stands in a dropped cell of title set `set` whose
  // first source sector is `sourceSector` (`data`: that sector, or null).
  int ChooseWarningClip(const std::uint8_t* data, int set, std::uint32_t sourceSector) const;
  std::int32_t SplitSector() const { return splitSector_; }
  std::uint32_t SplitChapter() const { return splitChapter_; }
  // A disc capacity other than the media's, with its own reserve, for
  // tests and benchmarks that split or shrink megabytes instead of
  // gigabytes (0: the media's, with the reserve of 32,768 sectors).
  void OverrideCapacity(std::uint32_t sectors, std::uint32_t reserve = 0) {
    capacityOverride_ = sectors;
    reserveSectors_ = sectors != 0 ? reserve : kReserveSectors;
  }

  // ---- the title-list menu of a folder of loose title sets ----
  // Composes the menu of the folder's titles into the source folder's
  // VIDEO_TS.VOB and adds it to the VMG model; E_COPY_BAD_INDEX unless the
  // source is such a folder with title information and option 0x08 is
  // clear.
  HRESULT BuildTitleListMenu();
  // Deletes the generated VIDEO_TS.VOB and takes the menu out of the model.
  HRESULT DeleteTitleListMenu();
  bool GeneratedMenu() const { return generatedMenu_; }

  // True once Stop asked the copy thread to end (for tests that hold a
  // run at a notice until the stop is in force).
  bool CopyStopRequested() const { return StopRequested(); }

  // The model, for tests.
  CVmgIfo* Vmg() const { return vmg_.get(); }
  CVtsIfo* TitleSet(int set) const;
  int TitleSetCount() const { return static_cast<int>(titleSets_.size()); }
  const CChapterKeyList& KeptChapters() const { return keptChapters_; }
  const std::string& SourceVideoTsPath() const { return sourceVideoTsPath_; }
  bool HasVideoRm() const { return hasVideoRm_; }
  std::uint32_t DiscCount() const { return discCount_; }

 private:
  struct TargetSize {
    std::uint32_t sectors = 0;
    std::uint32_t fixed = 0;
  };

  // Source analysis.
  HRESULT Analyse();
  HRESULT ReadWholeFile(IDiscControl* disc, const std::string& path, std::vector<std::uint8_t>* out);
  void ReleaseSource();
  bool CloseTargetWriters(bool keep);
  int FileNumberOf(int set) const;
  // The title's set (1..n) and number inside it; false when out of range.
  bool TitleSetOf(ULONG title, int* set, int* titleInSet) const;
  const std::uint8_t* TitleRecord(ULONG title) const;
  std::uint32_t MenuSourceSectors(bool honourOptions) const;

  // Fitting.
  bool RefitTargetSizes();
  // The warning clip in the place of the dropped cell starting at the
  // source sector `cellFirst`, fitted to its first VOBU.
  void StandInClip(CSourceFileReader* reader, int set, std::uint32_t cellFirst, std::uint8_t* out) const;

  // Copy run.
  void TakeSelection();
  // The model's keep flags back to the selection after a split planned
  // them per disc.
  void RestoreSelection();
  bool ThreadRunning();
  bool OpenSourceReaders();
  void ApplyMenuTest(ULONG mask);
  bool TargetMediumAcceptable();
  bool TargetIsFolder() const;
  // The 4n+3 writers of a copy in `base`/VIDEO_TS; with a transcoder the
  // VOB writers shrink (and the IFO files wait for WriteIfoFiles).
  bool CreateFolderWriters(const std::string& base, IWistaneTranscoder* transcoder = nullptr);
  bool WriteIfoFiles();
  void ShrinkToFolderThread();
  void ShrinkToDiscThread();
  void Post(CopyNotifyCode code, std::uint32_t value = 0) const { notifier_.Post(m_notifyWindow, code, value); }
  // The last notice of a copy thread, after its generated menu is gone.
  void EndCopyThread(CopyNotifyCode outcome);
  std::string DiscLabel(std::uint32_t disc) const;
  bool StopRequested() const { return copyControl_.load() == 1; }
  void CopyToFolderThread();
  // The collection run (option 0x08 to a folder): the kept title sets
  // appended to "MDVD/VIDEO_TS" of the target, their records to its title
  // information.
  void CollectTitlesThread();
  std::string CollectionFolder() const;
  // The collection's next title-set file number and record number, and its
  // title information into `info`; false when the folder cannot be read.
  bool ReadCollection(int* nextSet, int* nextRecord, std::uint8_t* info) const;
  void CopyToDiscThread();
  void ParseThread();
  std::uint32_t LayoutEndSector();
  // Fills the image control with the layout's file table; the end sector.
  bool BuildFileTable(IImageControl* image, std::uint32_t* size);
  bool WaitForDisc();
  bool EraseIfRewritable(IDeviceControl* control, const std::string& label);
  HRESULT CloseAndWait(IDeviceWriterSlots* writer, std::uint32_t medium, std::uint32_t size);
  // Writes the layout's sectors [first, end) to `writer` in blocks of 128
  // sectors; `written` follows each write with the sector reached.
  // SUCCEEDED, STOPPED (a stop asked between blocks) or FAILED (a read
  // that gave nothing, a refused write).
  CopyNotifyCode WriteLayoutBlocks(IDeviceWriter* writer, std::uint32_t first, std::uint32_t end, bool fromStaging,
                                   const std::function<void(std::uint32_t)>& written);

  CCopyNotifier notifier_;
  CCopyThread copyThread_;
  CCopyThread parseThread_;
  CComPtr<IDiscControl> discControl_;
  CComPtr<IWistaneTranscoder> transcoder_;
  std::string sourcePath_;  // the source as given, with a trailing separator
  std::string targetPath_;
  std::string stagingPath_;
  std::string sourceVideoTsPath_;  // inside the source: "VIDEO_TS/" or ""
  std::atomic<std::uint32_t> copyControl_{1};
  std::atomic<std::uint32_t> parseControl_{1};
  std::int32_t splitSector_ = -1;
  std::uint32_t splitChapter_ = 0;
  std::uint32_t discCount_ = 1;
  std::uint32_t splitDiscIndex_ = 1;
  std::uint32_t capacitySectors_ = kPlainCapacity;
  DiscInfoRecord sourceDiscInfo_{};
  std::unique_ptr<CVmgIfo> vmg_;
  std::vector<std::unique_ptr<CVtsIfo>> titleSets_;
  bool sameDriveCopy_ = false;
  bool generatedMenu_ = false;
  std::vector<std::unique_ptr<CSourceFileReader>> sourceReaders_;
  std::vector<std::unique_ptr<CVobPartWriter>> partWriters_;
  std::unique_ptr<CTitleSetFolder> titleSetFolder_;
  CChapterKeyList discOneChapters_;
  CChapterKeyList keptChapters_;
  // The chapters a copy copies: those of keptChapters the model keeps when
  // the copy starts (a chapter dropped after it was kept stays dropped).
  CChapterKeyList selection_;
  std::vector<std::uint8_t> titleInfo_ = std::vector<std::uint8_t>(kTitleInfoSize, 0);
  TargetSize targetSizes_[100]{};
  std::uint16_t lastWrittenTitle_ = 0;
  bool previewEnabled_ = false;
  HWND previewWindow_ = nullptr;
  bool hasVideoRm_ = false;
  bool writeFailed_ = false;
  std::uint32_t capacityOverride_ = 0;
  std::uint32_t reserveSectors_ = kReserveSectors;
  // The IFO sizes the last layout placed (the rebuilt files'), which the
  // sector accessors answer once a layout was computed: the source's sizes
  // differ when menus were removed or a menu was generated.
  std::uint32_t layoutVmgIfoSectors_ = 0;
  std::vector<std::uint32_t> layoutSetIfoSectors_;
};
