#pragma once
// The transport-to-program-stream filter (CLSID_StrimbelTsToPs): takes a
// byte stream of transport packets and, for the PIDs chosen through
// ITsPidControl, sends program-stream packs on; with no PID chosen the
// input passes through unchanged.
//
// Pins: 0 "Input" (any MEDIATYPE_Stream), 1 "Output"
// (MEDIATYPE_Stream / MEDIASUBTYPE_MPEG2_PROGRAM, one 131,072-byte buffer).
// At each start the PIDs listed in "strimbel_add_selected_pid.txt" of the
// per-user data folder are added; handlers made while "tr_error.txt"
// exists there append their error lines to it.

#include <atomic>
#include <filesystem>

#include "idl/strimbel.h"
#include "libs/tv/tstops/ts_packet_parser.h"
#include "platform/graph/filter_registration.h"
#include "platform/graph/transform_filter.h"

// What DllRegisterServer writes: merit and the two pins with their types.
AMOVIESETUP_FILTER StrimbelFilterSetup();

class CTsToPsFilter final : public CTransformFilter, public ITsPidControl {
 public:
  static constexpr LONG kOutputBufferSize = 0x20000;

  CTsToPsFilter();
  ~CTsToPsFilter() override;

  // The class factory's maker.
  static HRESULT Create(REFIID riid, void** out);

  CORVALA_FORWARD_UNKNOWN

  // ITsPidControl
  HRESULT GetParam(DWORD id, void* answer) override;
  HRESULT SetParam(DWORD id, LONG_PTR value) override;

  // CTransformFilter
  HRESULT CheckInputType(const AM_MEDIA_TYPE& in) override;
  HRESULT CheckTransform(const AM_MEDIA_TYPE& in, const AM_MEDIA_TYPE& out) override;
  HRESULT GetMediaType(int position, AM_MEDIA_TYPE* mt) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  HRESULT StartStreaming() override;
  HRESULT Receive(IMediaSample* sample) override;
  // Writes out the PES each PID still holds, then passes end of stream on.
  HRESULT EndOfStream() override;

 protected:
  void* QueryExtraInterface(REFIID riid) override;

 private:
  class CParser final : public CTsPacketParser {
   public:
    explicit CParser(CTsToPsFilter* filter) : m_filter(filter) {}
    bool GetOutputBuffer(std::uint8_t** data, std::size_t* size) override;
    HRESULT Deliver(std::size_t bytes) override;
    void DropOutputBuffer() override;

   private:
    CTsToPsFilter* m_filter;
  };

  HRESULT AddPid(std::uint16_t pid);

  std::atomic<bool> m_discard{false};
  IMediaSample* m_held = nullptr;
  CParser m_parser{this};
};
