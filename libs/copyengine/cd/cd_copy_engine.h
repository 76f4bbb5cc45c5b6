#pragma once
// CCDCopyEngine: the engine of audio and mixed-mode CDs. SetSource reads
// the disc's table of contents and CD-Text through the CD device library
// and offers its audio tracks as titles; Start rips the selected tracks
// into files of a new staging folder (WAV, WMA or MP3 by the option) and
// hands the folder to the audio CD copy control, which writes audio CDs or
// converts the tracks into files of the target folder. With source and
// target the same drive the rip asks for a blank disc (notice 6) and waits;
// Resume lets it go on once the device control finds a blank CD with room
// for the copy in the drive.
//
// Threads: one copy thread per engine, ever (a second Start answers
// S_FALSE). It shares with the client only the run and stop gates and the
// progress counters; the destructor stops and joins it before anything it
// reads goes.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "components/drosk/drosk_devices.h"
#include "idl/merrat.h"
#include "libs/copyengine/cd/bitrate_tree.h"
#include "libs/copyengine/cd/cddb_lookup.h"
#include "libs/copyengine/control/copy_engine.h"
#include "libs/copyengine/control/copy_notifier.h"
#include "libs/copyengine/control/copy_thread.h"

struct CCDTrackRecord {
  std::uint32_t session = 0;  // 0-based session in the TOC
  std::uint32_t track = 0;    // 0-based track within the session
  std::uint64_t durationMs = 0;
  std::uint32_t indexOffset = 0;
  std::uint32_t sectorCount = 0;
  bool excluded = false;
  std::string title;
};

// Makes the audio CD copy control a copy hands its folder to; the default
// makes CLSID_AudioCDCopyControl by class id.
using AudioCopyMaker = std::function<HRESULT(IAudioCDCopyControl** out)>;

class CCDCopyEngine : public CCopyEngine {
 public:
  static constexpr ULONG kOptionAudioCd = 0x100;
  static constexpr ULONG kOptionWav = 0x200;
  static constexpr ULONG kOptionWma = 0x400;
  static constexpr ULONG kOptionMp3 = 0x800;
  static constexpr ULONG kOutputGroup = 0xF00;
  // The partition the copy gives the audio CD copy control when the client
  // set none: an 80-minute CD-R, 359,847 sectors of 2,048 bytes, which the
  // copy control takes as 359,847 / 75 seconds of audio.
  static constexpr ULONGLONG kDefaultPartitionBytes = 359847ull * 2048;

  explicit CCDCopyEngine(CopyNotifyPoster poster = nullptr, AudioCopyMaker maker = nullptr);
  ~CCDCopyEngine() override;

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
  HRESULT SetOption(ULONG option, BOOL state) override;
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
  HRESULT ResetBitrate() override;
  HRESULT SetBitrate(ULONG title, ULONG chapter, ULONG bitrate) override;
  HRESULT GetBitrate(ULONG title, ULONG chapter, ULONG* bitrate) override;
  HRESULT SetPartitionSize(ULONGLONG bytes) override;
  HRESULT GetPartitionSize(ULONGLONG* bytes) override;
  // The disc lookup: `callback` is a DiscLookupCallback's address; the
  // record goes to callback(0, record, a, b, c, d) once, on the lookup
  // thread; a null callback starts nothing. A new lookup ends the previous
  // one and frees its record.
  HRESULT StartDiscLookup(ULONG_PTR callback, ULONG_PTR a, ULONG_PTR b, ULONG_PTR c, ULONG_PTR d) override;

  // The server the lookup asks (the setting's by default).
  void SetLookupServer(CddbServerAddress server) { m_lookupServer = std::move(server); }
  // The facts of the disc the lookup works from.
  CddbDiscFacts LookupFacts() const;

  const std::vector<CCDTrackRecord>& Records() const { return m_tracks; }
  const std::string& StagingFolder() const { return m_staging; }
  // Why the last direct copy failed, in words (empty after a success).
  std::string WriteFailure() {
    std::lock_guard<std::mutex> lock(m_gateMutex);
    return m_writeFailure;
  }
  // The name the rips carry and the audio CD copy control is given: the
  // client's volume name, else the disc's CD-Text title; '/', '\' and
  // control characters become '-'.
  std::string RipName() const;

 private:
  bool ValidTitle(ULONG title) const { return title >= 1 && title <= m_tracks.size(); }
  int FindCdDevice(char letter) const;
  // The run gate: waits until it is open (a Stop opens it too); false when
  // a stop was asked for (the stop check).
  bool PassRunGate();
  bool StopAsked();
  // The device control (made by class id, opened with the engine's aspi
  // mode) reads the disc information of the target drive and closes: a
  // blank CD with room for FirstDiscSectors takes the copy.
  bool TargetDiscTakesTheCopy() const;
  std::uint64_t FirstDiscSectors() const;
  void RunRip();
  void RunDirect();
  bool CopyDirect(CDroskCdxCDReader& reader);
  bool RipTrack(CDroskCdxCDReader& reader, std::size_t index, int kind, int bitRate, const std::string& name,
                bool* stopped);
  bool HandOver(int bitRate);
  void EndRip(CopyNotifyCode code);

  CCopyNotifier m_notifier;
  AudioCopyMaker m_makeAudioCopy;
  std::unique_ptr<CDroskCdxDeviceMgr> m_devices;
  CDroskCdxTOC m_toc;
  CBitrateTree m_bitrates;
  int m_sourceDevice = 0;
  int m_targetDevice = 0;
  bool m_sameDrive = false;
  std::atomic<std::uint32_t> m_totalSectors{0};
  std::atomic<std::uint32_t> m_sectorsDone{0};
  ULONGLONG m_partitionSize = kDefaultPartitionBytes;
  std::vector<CCDTrackRecord> m_tracks;
  bool m_started = false;
  std::string m_staging;
  std::string m_writeFailure;  // under m_gateMutex

  std::mutex m_gateMutex;
  std::condition_variable m_gateChanged;
  bool m_run = false;
  bool m_stop = true;
  // The audio CD copy control while the copy waits for it; a Stop reaches it.
  IAudioCDCopyControl* m_handedTo = nullptr;

  CddbServerAddress m_lookupServer = CddbServerFromSettings();
  std::unique_ptr<CCddbLookup> m_lookup;

  CCopyThread m_thread;  // last: joined first
};
