#pragma once
// The VBI decoder filter: its class id, the control interface a teletext
// sink and a host steer it through, the numbered properties of that
// interface and the private graph event the filter raises.

#include "idl/teletext.h"
#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/win/types.h"

struct IPin;
struct IMediaSample;

// The filter, made by class id.
constexpr CLSID CLSID_SordaneVbiDecoder = MakeGuid("{5708A5D4-5DD4-44E4-A665-604BC2F1E921}");
constexpr char kSordaneFilterName[] = "Brannock VBI Decoder";

// Steering interface. Slots 3-10 in this order.
struct IVBIDecoderControl : IUnknown {
  // Offers one sample to the registered sink before the filter decodes it.
  virtual HRESULT ProcessVBI(unsigned char* data, long length, IMediaSample* sample) = 0;
  virtual HRESULT SetMode(DWORD propertyId, DWORD value) = 0;
  virtual HRESULT GetMode(DWORD propertyId, void* answer) = 0;
  virtual HRESULT SetInputPin(IPin* inputPin) = 0;
  // Null detaches; when it returns no delivery to the old sink is running.
  virtual HRESULT SetCallback(CVBIDecodeInterface* sink) = 0;
  virtual HRESULT GetCallback(CVBIDecodeInterface** sink) = 0;
  // Magazine x 0x100 + page (0x100-0x899).
  virtual HRESULT SetPage(DWORD page) = 0;
  virtual HRESULT ForwardData(unsigned long eventId, unsigned short channelId, void* p, void* q,
                              int n) = 0;
};
constexpr IID IID_IVBIDecoderControl = MakeGuid("{7950DDCD-D057-4F98-BC63-806C390287D6}");
CORVALA_DECLARE_IID(IVBIDecoderControl, IID_IVBIDecoderControl);

// An id the filter once answered with the raw sink pointer; it is refused.
constexpr IID IID_VBIDecoderSinkPointer = MakeGuid("{EEF67B89-64CA-46B8-83DC-5930383BA7BE}");

// Properties of SetMode / GetMode.
constexpr DWORD VBIPROP_NTSC_MODE = 0x1001;
constexpr DWORD VBIPROP_TV_CHANNELCHANGE = 0x1002;
constexpr DWORD VBIPROP_REFRESH_STATUS = 0x1003;
constexpr DWORD VBIPROP_NTSC_CHANNELCHANGE = 0x3001;
constexpr DWORD VBIPROP_XDS_RECORD = 0x3002;
constexpr DWORD VBIPROP_STATION_INFORMATION = 0x3003;
constexpr DWORD VBIPROP_PROGRAMME_TITLE = 0x3103;
constexpr DWORD VBIPROP_PROGRAMME_TYPE = 0x3104;
constexpr DWORD VBIPROP_CONTENT_ADVISORY = 0x3105;
constexpr DWORD VBIPROP_PROGRAMME_DESCRIPTION = 0x3110;
constexpr DWORD VBIPROP_NETWORK_NAME = 0x3501;
constexpr DWORD VBIPROP_CALL_LETTERS = 0x3502;
constexpr DWORD VBIPROP_OUTPUT_ON = 0x4001;
constexpr DWORD VBIPROP_STATION_RECORD = 0x4002;
constexpr DWORD VBIPROP_SINK_ENABLED = 0x4003;
constexpr DWORD VBIPROP_TRANSPARENCY = 0x4004;

// Private graph event; parameter 1 says what parameter 2 holds.
constexpr LONG EC_VBIDECODER = 0xC010;
constexpr LONG_PTR kVbiEventXdsDecoded = 1;      // 512-byte XDS record
constexpr LONG_PTR kVbiEventStation = 2;         // 40 bytes of station data
constexpr LONG_PTR kVbiEventNtscChange = 3;      // 512-byte XDS record
constexpr LONG_PTR kVbiEventTeletextChange = 4;  // 40 zero bytes
