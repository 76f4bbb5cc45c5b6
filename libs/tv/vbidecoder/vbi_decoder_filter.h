#pragma once
// The VBI decoder filter (CLSID_SordaneVbiDecoder): a VBI input pin that
// decodes teletext and captions (or hands the samples to a registered
// teletext sink), and an output pin that shows the chosen teletext page as
// an RGB32 video stream. Steered through IVBIDecoderControl
// (vbi_decoder_control.h); raises EC_VBIDECODER with a copy of its data
// that the event owns.
//
// Pins: 0 "Teletext Output", 1 "VBI Input".

#include <memory>

#include "libs/tv/vbidecoder/teletext_output_pin.h"
#include "libs/tv/vbidecoder/vbi_decoder_control.h"
#include "libs/tv/vbidecoder/vbi_input_pin.h"
#include "platform/graph/filter_registration.h"

// What DllRegisterServer writes: the filter's merit and its two pins.
AMOVIESETUP_FILTER SordaneFilterSetup();

class CVBIDecoderFilter final : public CBaseFilter {
 public:
  CVBIDecoderFilter();
  ~CVBIDecoderFilter() override;

  // The class factory's maker: E_OUTOFMEMORY and no object when the
  // filter or a part of it (a pin, the core, the renderer) cannot be made.
  static HRESULT Create(REFIID riid, void** out);

  // IVBIDecoderControl answers the control object (not counted on the
  // filter); the id that once gave out the sink pointer E_NOINTERFACE.
  HRESULT QueryInterface(REFIID riid, void** out) override;

  CVBIInputPin* InputPin() { return m_input; }
  CTeletextOutputPin* OutputPin() { return m_output; }
  CVBIDecoderControl& Control() { return m_control; }

  // EC_VBIDECODER with a copy of `bytes` bytes of `data` (nothing outside
  // a graph).
  void RaiseVbiEvent(LONG_PTR kind, const void* data, std::size_t bytes);

 private:
  CVBIDecoderControl m_control;
  CTeletextOutputPin* m_output = nullptr;
  CVBIInputPin* m_input = nullptr;
  HRESULT m_built = S_OK;
};
