#pragma once
// The VBI feeder: stands between a source of VBI samples and the decoding
// hooks of a derived class (VIDTEXT_*; E_NOTIMPL here). Live samples pass
// through VBI_Decode; while simulating, the feeder replays files of a
// simulation folder instead, like channels: raw VBI capture frames or VBI
// record files ("*.vbi"), DVB data units of 46 bytes ("*.dvb"), program
// streams ("*.ps", a PES packet a step) or transport streams ("*.ts", 188
// bytes a step), each with an optional side file of guide records
// (".epg", 46 bytes each). It also writes VBI record files.
//
// VBI record file (little-endian): chunks of a 32-bit tag, a 32-bit length
// and that many bytes: the 72-byte media type (tag 0x2AFC735A), the format
// block whose first 44 bytes are a tVbiFormat (0x2AFC735B), then one chunk
// per sample (0x2AFC735C, at most 65,536 bytes).
//
// Threads: raw and data-unit files are fed from a feeder-owned timer
// thread (every 10 ms), transport and program streams from the feeder
// thread; both reach the process's feeder (the last one constructed). The
// file numbers and flags are atomics, and feeding takes the feeder's lock,
// so the caller may step through files while a thread feeds. A derived
// class calls VBI_Done in its own destructor, so that no thread calls its
// hooks while it is being destroyed.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "idl/teletext.h"
#include "libs/teletext/core/ttx_settings.h"
#include "platform/win/types.h"
#include "libs/teletext/core/ttx_export.h"

constexpr DWORD kVbiRecordTagMediaType = 0x2AFC735A;
constexpr DWORD kVbiRecordTagFormat = 0x2AFC735B;
constexpr DWORD kVbiRecordTagSample = 0x2AFC735C;
constexpr std::size_t kVbiMediaTypeBytes = 72;
constexpr std::size_t kVbiMediaTypeFormatPointer = 68;
// The major type of a VBI stream, {F72A76E1-EB0A-11D0-ACE4-0000C0CC16BA},
// as its 16 bytes are stored.
constexpr std::array<BYTE, 16> kVbiMajorType = {0xE1, 0x76, 0x2A, 0xF7, 0x0A, 0xEB, 0xD0, 0x11,
                                                0xAC, 0xE4, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA};

// The 72-byte media type record of a VBI stream written field by field:
// major type, sub type and format type (given), fixed-size samples 1,
// sample size, format length, and the format pointer 1 when a format
// follows (only tested for non-zero by readers).
std::array<BYTE, kVbiMediaTypeBytes> MakeVbiMediaType(const std::array<BYTE, 16>& majorType, DWORD sampleSize,
                                                      DWORD formatBytes);

class TTX_EXPORT CVBIFeeder {
 public:
  static constexpr int kMaxFiles = 50;
  static constexpr std::size_t kSampleBytes = 65536;
  static constexpr std::size_t kRecordBufferBytes = 2097152;
  static constexpr std::size_t kEpgRecordBytes = 46;
  static constexpr int kEpgRecordsPerStep = 25;
  static constexpr int kStreamSteps = 20;
  static constexpr BYTE kKindDataUnits = 0x80;
  static constexpr BYTE kKindProgramStream = 0xF0;
  static constexpr BYTE kKindTransportStream = 0xF2;
  static constexpr BYTE kKindGuideRecord = 0xC0;
  static constexpr DWORD kTimerMs = 10;
  static constexpr DWORD kRawThreadMs = 40;

  CVBIFeeder();
  virtual ~CVBIFeeder();
  CVBIFeeder(const CVBIFeeder&) = delete;
  CVBIFeeder& operator=(const CVBIFeeder&) = delete;

  // ---- decoding hooks: E_NOTIMPL here ----
  virtual HRESULT VIDTEXT_DecodeVBI(const BYTE* data, WORD count, std::size_t size, BYTE kind);
  // The two-argument form: (data, 1, length, 0).
  HRESULT VIDTEXT_DecodeVBI(const BYTE* data, std::size_t length) { return VIDTEXT_DecodeVBI(data, 1, length, 0); }
  virtual HRESULT VIDTEXT_DVB_DecodePS(const BYTE* data, DWORD pid, std::size_t length);
  virtual HRESULT VIDTEXT_DVB_DecodeTS(const BYTE* data, std::size_t length);
  // Null: the file has no format.
  virtual HRESULT VIDTEXT_SetVbiFormat(const tVbiFormat* format);
  virtual HRESULT VIDTEXT_ChannelChanged(int file);

  // ---- the feeder ----
  // The timer's tick: feeds one step while simulating without a feeder
  // thread. 0.
  virtual HRESULT VBI_Timer(HWND window, UINT message, UINT_PTR id, DWORD time);
  // The feeder thread's loop (returns when stopped). 0.
  virtual HRESULT VBI_ThreadProc(void* ignored);
  // -1 stops feeding, 0 the next file (after the last the first), n file
  // n. 0; E_FAIL when that file does not exist.
  virtual HRESULT VBI_ChannelChanged(int file);
  // Live samples: to VIDTEXT_DecodeVBI unless simulating. 0.
  virtual HRESULT VBI_Decode(const BYTE* data, WORD count, WORD size, BYTE kind);
  // One sample chunk to the record file: 0, E_FAIL without one or when
  // writing fails.
  virtual HRESULT VBI_Write(const BYTE* data, std::size_t length);
  virtual HRESULT VBI_Close();
  // Creates a record file with its media type and format chunks (a file
  // still open is closed first): 0, E_FAIL when it cannot be written.
  virtual HRESULT VBI_Create(const char* path, const BYTE* mediaType, std::size_t mediaTypeLength, const BYTE* format,
                             std::size_t formatLength);
  // The current file's name (after the last separator); "" when none.
  virtual std::string VBI_GetCurrentFilename();
  // One step of the current file into the sample buffer: `data` points
  // at it, `length` its bytes (0 for none), `kind` the data kind,
  // `newFile` set when the file changed. With `openFile` the open file is
  // shared between steps (opened when null) and handed back; else opened
  // and closed here. 0; E_FAIL without a file or for an unreadable step.
  virtual HRESULT VBI_GetData(const BYTE** data, DWORD* length, BYTE* kind, bool* newFile, std::FILE** openFile);
  // On: prepares the file list (the "VBISimulation" value read and
  // written back) and the buffers; `noAdvance` keeps playing a file when
  // it ends. Off: VBI_Done. 0.
  virtual HRESULT VBI_Init(bool on, bool noAdvance);
  // Stops the threads and frees the buffers; the feeder is no longer the
  // process's. 0.
  virtual HRESULT VBI_Done();
  // A message box without owner, caption "VessinTXT". 0.
  virtual HRESULT MsgBox(const char* text, bool error);
  virtual HRESULT VBI_ThreadStartStop(bool start);
  // 20 steps of a stream file or one frame of a raw file to the hooks,
  // then the side file's guide records. 0; E_FAIL when stopped.
  virtual HRESULT VBI_FeedData();
  // Starts (`on`) or stops the replay of the mode's files: data units,
  // transport streams, program streams, else raw and record files. 0.
  virtual HRESULT VBI_EnableData(bool on, bool dataUnits, bool transportStream, bool programStream);
  // The files of the current mode in the simulation folder (sorted by
  // name, at most 50). 0; E_FAIL when none matches or the folder is
  // unknown.
  virtual HRESULT VBI_RegisterFiles();
  // 25 guide records of the side file (its records in turn, wrapping). 0.
  virtual HRESULT VBI_EPGFeedData(bool newFile);

  // ---- settings and state ----
  // The folder of the simulation files; empty: the program's folder.
  void SetSimulationFolder(const std::string& folder);
  std::string SimulationFolder() const;
  int FileCount() const { return m_fileCount.load(); }
  std::string FilePath(int file) const;
  int CurrentFile() const { return m_currentFile.load(); }
  int RequestedFile() const { return m_requestedFile.load(); }
  bool IsSimulating() const { return m_simulating.load(); }
  bool IsThreadRunning() const { return m_threadRunning.load(); }
  bool IsTimerRunning() const;

  // The process's feeder (the last one constructed, none after its
  // VBI_Done).
  static CVBIFeeder* ProcessFeeder();

 protected:
  // Where the program lives (the simulation folder when none is set);
  // empty when it cannot be found.
  virtual std::string ProgramFolder();
  // The kind of simulation files (all false: raw and record files); a
  // change registers the files of the new kind. VBI_EnableData sets it.
  void SetFileMode(bool dataUnits, bool transportStream, bool programStream);

 private:
  // One timer tick's feed, under the feed lock so that switching the
  // simulation off waits for it.
  void FeedIfSimulating();
  struct SLayout {
    int lines = 0;
    int lineLength = 0;
    BYTE kind = 0;
  };
  static SLayout RawLayout(long long fileSize);
  HRESULT SetUpFile(std::FILE* file, bool& isRecord);
  HRESULT ReadFileLayout(std::FILE* file, bool& isRecord);
  HRESULT ReadFrame(std::FILE* file, DWORD& length);
  HRESULT ReadRecordSample(std::FILE* file, DWORD& length);
  HRESULT ReadProgramStreamPacket(std::FILE* file, DWORD& length);
  // The file ended: the next file (true; more than one file and advance
  // set) or the same file again (false).
  bool EndOfFile();
  void StartTimer();
  void StopTimer();
  void TimerLoop();
  void FeederThreadLoop();
  bool WaitStop(std::unique_lock<std::mutex>& lock, DWORD ms, const std::atomic<bool>& running);
  bool StreamMode() const { return m_dataUnitMode || m_programStreamMode || m_transportStreamMode; }

  std::atomic<bool> m_advance{false};
  std::string m_files[kMaxFiles];
  std::string m_epgPath;
  std::atomic<int> m_currentFile{0};
  std::atomic<BYTE> m_kind{0};
  std::unique_ptr<BYTE[]> m_epgRecord;
  int m_epgIndex = 0;
  std::string m_simulationFolder;
  std::atomic<bool> m_dataUnitMode{false};
  std::atomic<bool> m_programStreamMode{false};
  std::atomic<bool> m_transportStreamMode{false};
  std::unique_ptr<BYTE[]> m_samples;
  std::atomic<bool> m_simulating{false};
  std::atomic<int> m_fileCount{0};
  int m_lines = 0;
  int m_lineLength = 0;
  long long m_frameSize = 0;
  long long m_frames = 0;
  long long m_currentFrame = 0;
  bool m_recordFile = false;
  long long m_recordOffset = 0;     // file offset of the next chunk
  long long m_recordSamples = 0;    // file offset of the first sample chunk
  long long m_bufferedAt = 0;       // file offset of the record buffer's first byte
  std::size_t m_buffered = 0;
  std::unique_ptr<BYTE[]> m_recordBuffer;
  std::atomic<int> m_requestedFile{1};
  std::string m_currentName;

  // Feeding (file table, counters, buffers) from the caller, the timer and
  // the feeder thread.
  mutable std::recursive_mutex m_feedLock;

  std::mutex m_recordWriteLock;
  std::FILE* m_recordOut = nullptr;

  std::mutex m_threadLock;
  std::condition_variable m_threadWake;
  std::thread m_timer;
  std::atomic<bool> m_timerRun{false};
  std::thread m_thread;
  std::atomic<bool> m_threadRun{false};
  std::atomic<bool> m_threadRunning{false};
};
