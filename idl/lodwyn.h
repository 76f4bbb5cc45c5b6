#pragma once
// The stream recorder server "lodwyn": class and interface ids and the
// recorder's interfaces, as its clients (the storyboard's movie render
// session) call them.
//
// Calling order: create (class ryxLodwyn, interface IryxLodwyn2) ->
// InitParameters -> SetSyncMode (optional) -> SetDiscFormat -> SetTarget ->
// Start -> any number of PutVideoData / PutAudioData (and the Query*Buffer
// calls) from any thread -> Stop -> Release. InitParameters clears the
// target and the settings, so SetDiscFormat and SetTarget follow it.

#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/win/types.h"

constexpr CLSID CLSID_ryxLodwyn = MakeGuid("{8F515DFD-F02C-4C44-80B8-13D75E07EE27}");
constexpr GUID LIBID_LODWYNLib = MakeGuid("{1EDEC135-5904-4A16-9911-5A9B62DD29FD}");
constexpr char kLodwynClassName[] = "ryxLodwyn Class";
constexpr char kLodwynProgId[] = "Lodwyn.ryxLodwyn.1";
constexpr char kLodwynVersionIndependentProgId[] = "Lodwyn.ryxLodwyn";

// Results of Start beyond the usual codes.
constexpr HRESULT LODWYN_E_CONNECT = static_cast<HRESULT>(0x80041F4Fu);        // a pin connection failed
constexpr HRESULT LODWYN_E_VIDEO_ENCODER = static_cast<HRESULT>(0x80041F50u);  // no video encoder
constexpr HRESULT LODWYN_E_AUDIO_CODEC = static_cast<HRESULT>(0x80041F51u);    // the AVI path's audio codec
constexpr HRESULT LODWYN_E_FILE_WRITER = static_cast<HRESULT>(0x80041F53u);    // no MPEG file writer

// Slot order after IUnknown is part of the contract.
struct IryxLodwyn : IUnknown {
  virtual HRESULT Start() = 0;
  // Ends the streams: in sync mode it returns once every frame and byte
  // handed in is in the file and the file is closed.
  virtual HRESULT Stop() = 0;
  virtual HRESULT Pause() = 0;
  virtual HRESULT SetTarget(const WCHAR* lpwzTarget) = 0;
  // pData: the address of one frame of exactly the frame size (nLength).
  // S_FALSE when the ring stayed full for the time-out (nothing copied).
  virtual HRESULT PutVideoData(IUnknown* pData, int nLength) = 0;
  // pData: the address of nLenghth bytes of PCM; waits for room for all of
  // them (S_FALSE after the time-out, nothing copied).
  virtual HRESULT PutAudioData(IUnknown* pData, int nLenghth) = 0;
  virtual HRESULT QueryVideoBuffer(int* nNumer) = 0;
  virtual HRESULT QueryAudioBuffer(int* nNumber) = 0;
  virtual HRESULT SetDiscFormat(int nDiscFormat, int nTVsystem, int nKBps) = 0;
  virtual HRESULT InitParameters(int Strmkind, int nWidth, int nHeight, int colorbits, int audiosamples,
                                 int audiobits, int nchannels) = 0;
};
constexpr IID IID_IryxLodwyn = MakeGuid("{9E570B3C-B5B8-4CF6-A6A7-E7ACBF062737}");
CORVALA_DECLARE_IID(IryxLodwyn, IID_IryxLodwyn);

struct IryxLodwyn2 : IryxLodwyn {
  virtual HRESULT SetSyncMode(LONG bSync) = 0;
};
constexpr IID IID_IryxLodwyn2 = MakeGuid("{E8441E74-0C8B-403A-8F9F-774288E7F1D9}");
CORVALA_DECLARE_IID(IryxLodwyn2, IID_IryxLodwyn2);

constexpr IID IID_IMarshal = MakeGuid("{00000003-0000-0000-C000-000000000046}");
