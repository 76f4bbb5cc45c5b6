#pragma once
// The Windows Media reader stand-in: an asynchronous reader of one file's
// audio on a reader thread of its own, FFmpeg's asf demuxer and WMA
// decoders behind it and the project's ASF header parser for its
// attributes. Every completion and every sample reaches the caller through
// its IWMReaderCallback on the reader thread:
//
// - Open: WMT_OPENED with the result (NS_E_FILE_NOT_FOUND,
//   NS_E_INVALID_INPUT_FORMAT for a header the parser refuses or a file the
//   asf demuxer cannot read past its header, E_ACCESSDENIED for a protected
//   file, which cannot be decrypted here). The audio output delivers 16-bit
//   PCM at the stream's rate and channels (GetOutputFormat).
// - Start(time): WMT_STARTED, then the audio output's samples (decoded
//   16-bit PCM, about 100 ms each, the time in 100-ns units), delivered at
//   most half a second ahead of the time played since the start, then
//   WMT_EOF; WMT_MISSING_CODEC (10) instead when the audio cannot be
//   decoded. These carry the start's context (the open's when Start is
//   given none). Pause holds the delivery, Resume goes on; a sample already
//   on its way when Pause or Start is called still arrives afterwards,
//   with the context of the start it belongs to.
// - Stop: WMT_STOPPED. Close: WMT_CLOSED; with nothing open (or being
//   opened) Close fails at once with NS_E_INVALID_REQUEST and nothing is
//   sent.
//
// Readers are made by WMCreateReader through the media activation
// (class_table.h, CLSID_WMReaderStandIn), so tests can put readers of
// their own in its place. The reader's last Release ends its thread (a
// bounded wait; a thread still busy is reported and left to end).

#include <optional>
#include <vector>

#include "components/media/asf_header.h"
#include "components/media/media_types.h"
#include "platform/com/guid.h"
#include "platform/com/unknown.h"

enum WMT_STATUS : int {
  WMT_ERROR = 0,
  WMT_OPENED = 1,
  WMT_BUFFERING_START = 2,
  WMT_BUFFERING_STOP = 3,
  WMT_EOF = 4,
  WMT_MISSING_CODEC = 10,
  WMT_STARTED = 11,
  WMT_STOPPED = 12,
  WMT_CLOSED = 13,
};

constexpr GUID WMMEDIATYPE_Audio = MakeGuid("{73647561-0000-0010-8000-00AA00389B71}");
// The class of the reader stand-in in the media class table.
constexpr CLSID CLSID_WMReaderStandIn = MakeGuid("{6E0B5C71-2F3A-4D7E-9B58-1C4A8E2D3F60}");
constexpr HRESULT ASF_E_BUFFERTOOSMALL = static_cast<HRESULT>(0xC00D07F1u);
constexpr HRESULT NS_E_INVALID_REQUEST = static_cast<HRESULT>(0xC00D002Bu);

struct IWMReaderCallback : IUnknown {
  virtual HRESULT OnStatus(WMT_STATUS status, HRESULT hr, WMT_ATTR_DATATYPE type, const BYTE* value,
                           void* context) = 0;
  // A sample of an output: `bytes` bytes at `data`, valid during the call.
  virtual HRESULT OnSample(DWORD output, QWORD sampleTime, QWORD sampleDuration, DWORD flags, const BYTE* data,
                           DWORD bytes, void* context) = 0;
};

struct IWMHeaderInfo : IUnknown {
  // With a null `value`: the length in *length. Otherwise copies the value
  // when *length is large enough (ASF_E_BUFFERTOOSMALL when not).
  // ASF_E_NOTFOUND for an attribute the file does not have.
  virtual HRESULT GetAttributeByName(WORD* stream, const WCHAR* name, WMT_ATTR_DATATYPE* type, BYTE* value,
                                     WORD* length) = 0;
};

struct IWMReader : IUnknown {
  // Opens the file (UTF-16 path) on the reader thread; the callback is
  // held until Close.
  virtual HRESULT Open(const WCHAR* url, IWMReaderCallback* callback, void* context) = 0;
  virtual HRESULT Close() = 0;
  virtual HRESULT GetOutputCount(DWORD* outputs) = 0;
  // The major type and, for audio, the PCM format the output delivers.
  virtual HRESULT GetOutputFormat(DWORD output, GUID* majorType, WAVEFORMATEX* format) = 0;
  // Delivers from `start` (100-ns units) for `duration` (0: to the end)
  // at the rate (1.0 only).
  virtual HRESULT Start(QWORD start, QWORD duration, float rate, void* context) = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT Pause() = 0;
  virtual HRESULT Resume() = 0;
};

constexpr IID IID_IWMReaderCallback = MakeGuid("{96406BD8-2B2B-11D3-B36B-00C04F6108FF}");
constexpr IID IID_IWMHeaderInfo = MakeGuid("{96406BDA-2B2B-11D3-B36B-00C04F6108FF}");
constexpr IID IID_IWMReader = MakeGuid("{96406BD6-2B2B-11D3-B36B-00C04F6108FF}");
CORVALA_DECLARE_IID(IWMReaderCallback, IID_IWMReaderCallback);
CORVALA_DECLARE_IID(IWMHeaderInfo, IID_IWMHeaderInfo);
CORVALA_DECLARE_IID(IWMReader, IID_IWMReader);

// Makes a reader (the rights are accepted for the callers' sake).
HRESULT WMCreateReader(IUnknown* reserved, DWORD rights, IWMReader** reader);

// Reads an attribute of stream 0 in two steps (its length, then its
// value): an attribute the file lacks gives no value and S_OK; other
// failures are returned.
HRESULT ReadWMAttribute(IWMHeaderInfo* info, const WCHAR* name, std::optional<std::vector<BYTE>>* value);

// The class table's creator of the reader stand-in.
HRESULT CreateWMReaderInstance(REFIID riid, void** out);
