#pragma once
// The media framework's file-burn class: converts one audio file (anything
// FFmpeg decodes) into an MP3 or WMA file of 44,100 Hz stereo, on a worker
// thread of its own, and reports to a callback while it runs.
//
// One object answers three interfaces: IWyvFileBurn (the conversion: source,
// target, encoder settings, callback, Start and Stop), IWyvSourceReader
// (a probe that opens a file) and IWyvSourceInfo (the opened file's length
// in 100-ns units at byte offset 8 of its record).
//
// While converting, the callback hears OnStatus(0, 0) once, OnProgress
// with the position in units of 1024 x 100 ns each time the converted
// time has moved on by at least a hundredth of the source, and OnComplete
// at the end (also after a write error, with the target removed). Stop is
// cooperative: the worker ends within one decoded block, the target is
// removed, and Stop waits for it within a bound. The callbacks come from
// the worker thread.
//
// Encoder settings (TranscodeParams): word 0 the format (17 MP3, 7 WMA),
// word 9 the MP3 bit rate in bit/s or the WMA quality 15..21 (64, 80, 96,
// 112, 128, 160 or 192 kbit/s). The target's extension must agree.

#include <cstdint>

#include "platform/com/bstr.h"
#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/win/types.h"

// The conversion half of the media framework's class. The video half
// (haldor_video_interfaces.h) holds the framework's own class id with its
// own layout of the main interface, so the conversion object is a class of
// its own in the media class table.
constexpr CLSID CLSID_FileBurn = MakeGuid("{7C3E58D1-4A90-4F6B-8E21-5B0D9A6F3C47}");
constexpr IID IID_IWyvFileBurn = MakeGuid("{DE2F0E9C-AB7B-48DC-84C0-B49414918813}");
constexpr IID IID_IWyvDSFileBurn = MakeGuid("{D1E99367-D31E-44B2-AF96-B2633C358ED1}");
constexpr IID IID_IWyvSourceReader = MakeGuid("{FAA271E1-06DF-11D3-B649-00A0CC27659B}");
constexpr IID IID_IWyvSourceInfo = MakeGuid("{FAA271E0-06DF-11D3-B649-00A0CC27659B}");
constexpr IID IID_IWyvTranscodeCallback = MakeGuid("{8EDAB721-0CEB-44D5-A3A7-2CA535C7FD13}");
// The class context callers create it with.
constexpr DWORD kFileBurnClassContext = 0x17;

constexpr std::int32_t kTranscodeFormatMp3 = 17;
constexpr std::int32_t kTranscodeFormatWma = 7;

// The encoder settings: 26 little 32-bit words.
struct TranscodeParams {
  std::int32_t words[26] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1250000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1};
  std::int32_t& FormatType() { return words[0]; }
  std::int32_t& FormatValue() { return words[1]; }
  std::int32_t& Rate() { return words[9]; }
  std::int32_t FormatType() const { return words[0]; }
  std::int32_t FormatValue() const { return words[1]; }
  std::int32_t Rate() const { return words[9]; }
};
static_assert(sizeof(TranscodeParams) == 104);

// The WMA bit rate of a quality 15..21; 0 for another value.
int WmaBitRateOfQuality(int quality);

// What a conversion reports.
struct IWyvTranscodeCallback : IUnknown {
  virtual HRESULT OnStatus(LONG state, LONG value) = 0;
  // position: units of 1024 x 100 ns.
  virtual HRESULT OnProgress(LONG position, LONG value) = 0;
  virtual HRESULT OnEvent(LONG first, LONG second) = 0;
  virtual HRESULT OnEventEx(LONG first, LONG second, LONG third, LONG fourth) = 0;
  virtual HRESULT OnComplete() = 0;
  // The window the reports are meant for, and a 16-byte record (zeroed).
  virtual HRESULT GetNotifyTarget(HWND* window, BYTE record[16]) = 0;
};
CORVALA_DECLARE_IID(IWyvTranscodeCallback, IID_IWyvTranscodeCallback);

// Slots 12 to 21 are used; the others keep their places and answer
// E_NOTIMPL.
struct IWyvFileBurn : IUnknown {
  virtual HRESULT Unused3() = 0;
  virtual HRESULT Unused4() = 0;
  virtual HRESULT Unused5() = 0;
  virtual HRESULT Unused6() = 0;
  virtual HRESULT Unused7() = 0;
  virtual HRESULT Unused8() = 0;
  virtual HRESULT Unused9() = 0;
  virtual HRESULT Unused10() = 0;
  virtual HRESULT Unused11() = 0;
  // Ends a running conversion (S_FALSE when none runs).
  virtual HRESULT Stop() = 0;
  // The listener (not counted: it owns the object; a running conversion
  // counts it until its end).
  virtual HRESULT SetCallback(IWyvTranscodeCallback* callback) = 0;
  // E_INVALIDARG when the file cannot be decoded.
  virtual HRESULT SetSource(BSTR path) = 0;
  virtual HRESULT SetOutputFormat(const TranscodeParams* params) = 0;
  virtual HRESULT Unused16() = 0;
  // Starts converting (mode 1); E_FAIL without a source, target or encoder,
  // or when the target cannot be made; E_UNEXPECTED while one runs.
  virtual HRESULT Start(LONG mode) = 0;
  virtual HRESULT Unused18() = 0;
  virtual HRESULT Unused19() = 0;
  virtual HRESULT Unused20() = 0;
  virtual HRESULT SetTarget(BSTR path, LONG reserved1, LONG reserved2) = 0;
};
CORVALA_DECLARE_IID(IWyvFileBurn, IID_IWyvFileBurn);

struct IWyvDSFileBurn : IUnknown {};
CORVALA_DECLARE_IID(IWyvDSFileBurn, IID_IWyvDSFileBurn);

struct IWyvSourceReader : IUnknown {
  virtual HRESULT Unused3() = 0;
  virtual HRESULT Unused4() = 0;
  virtual HRESULT Unused5() = 0;
  virtual HRESULT Unused6() = 0;
  // Opens a file to read (the numbers are the framework's and ignored);
  // E_INVALIDARG when it cannot be read as media.
  virtual HRESULT Open(BSTR path, LONG a, LONG b, LONG c, LONG d, LONG e) = 0;
};
CORVALA_DECLARE_IID(IWyvSourceReader, IID_IWyvSourceReader);

// The information record: the length in 100-ns units at byte offset 8.
struct WyvStreamInfoRecord {
  std::int32_t streams = 0;
  std::int32_t reserved = 0;
  std::int64_t length = 0;
  std::int32_t sampleRate = 0;
  std::int32_t channels = 0;
};
static_assert(offsetof(WyvStreamInfoRecord, length) == 8);

struct IWyvSourceInfo : IUnknown {
  // The record of the opened file (valid while the object lives); E_FAIL
  // before a successful Open.
  virtual HRESULT GetInfo(const WyvStreamInfoRecord** record) = 0;
};
CORVALA_DECLARE_IID(IWyvSourceInfo, IID_IWyvSourceInfo);

// One of the media class table's own classes (class_table.cpp).
HRESULT CreateFileBurnInstance(REFIID riid, void** out);
