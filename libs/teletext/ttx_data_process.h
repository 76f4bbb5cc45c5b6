#pragma once
// The teletext library's exported decoder classes. `CTtxDataProcess` is the
// sink a VBI decoder filter feeds (CVBIDecodeInterface, first in its
// layout, so that a pointer to the object is the sink pointer) over the
// library's C interface, and a VBI feeder that can replay recorded VBI
// data into the same engine. `CTeletextEPG` adds the programme guide. All
// objects of a process share the one engine: TtxEPG_Done on one ends it
// under the others.
//
// A host (the TV window) does: construct; TtxEPG_Init (no parent, a
// rectangle, the capture graph, true, false); SimVBI_Enable (false);
// VBI_Decode (true, false); and to stop VBI_Decode (false, false),
// TtxEPG_Done, delete.
//
// Threads: VBICallback runs on the filter's streaming thread (the filter
// serialises it against SetCallback, so after VBI_Decode (false) returns
// no further call arrives); everything else on the host's window thread.

#include "idl/teletext.h"
#include "libs/teletext/core/vbi_feeder.h"
#include "libs/teletext/ttx_c_api.h"
#include "platform/com/com_ptr.h"
#include "platform/win/types.h"

struct IGraphBuilder;
class CWindow;

class VELTHAR_API CTtxDataProcess : public CVBIDecodeInterface, public CVBIFeeder {
 public:
  CTtxDataProcess();
  // A copy shares the source's graph (one more reference); the feeder of
  // the copy starts idle (threads and files are not shared).
  CTtxDataProcess(const CTtxDataProcess& other);
  CTtxDataProcess& operator=(const CTtxDataProcess& other);
  // Stops the feeder, then releases the graph still held.
  ~CTtxDataProcess() override;

  // ---- the sink ----
  // TT_DecodeVBI (data, length); the sample is not used.
  long VBICallback(unsigned char* data, long length, IMediaSample* sample) override;
  // E_NOTIMPL: only the teletext window takes these notices.
  long VBIDataCallback(unsigned long eventId, unsigned short channelId, void* p, void* q, int n) override;
  long VBIGetVtsStation(tVTS_TSP_STATION* station) override;
  long VBIChannelChanged() override;
  long EPG_Process(unsigned short a, unsigned long recordKind, void* record) override;

  // ---- recorded data ----
  virtual long SimVBI_Init(bool on, bool noAdvance);
  // -1 stops, 0 the next file, n file n.
  virtual long SimVBI_NextFile(int file);
  virtual long SimVBI_Enable(bool on);
  // Binds (`attach` exactly 1) or unbinds (anything else) the VBI decoder
  // filter of the graph: E_POINTER without a graph, 1 when the graph has
  // no such filter, the filter's failure when it lacks its control
  // interface, else SetCallback's result. `second` is not read.
  virtual long VBI_Decode(int attach, int second);
  using CVBIFeeder::VBI_Decode;

  // Holds `graph` (a reference of its own; the previous one released).
  // Null forgets. 0.
  long SetGraphBuilder(IGraphBuilder* graph);
  IGraphBuilder* GraphBuilder() const { return m_graph; }

  // ---- the feeder's data into the engine ----
  HRESULT VIDTEXT_DecodeVBI(const BYTE* data, WORD count, std::size_t size, BYTE kind) override;
  using CVBIFeeder::VIDTEXT_DecodeVBI;
  HRESULT VIDTEXT_DVB_DecodePS(const BYTE* data, DWORD pid, std::size_t length) override;
  HRESULT VIDTEXT_DVB_DecodeTS(const BYTE* data, std::size_t length) override;
  HRESULT VIDTEXT_SetVbiFormat(const tVbiFormat* format) override;
  HRESULT VIDTEXT_ChannelChanged(int file) override;

 private:
  CComPtr<IGraphBuilder> m_graph;
};

class VELTHAR_API CTeletextEPG : public CTtxDataProcess {
 public:
  CTeletextEPG();
  CTeletextEPG(const CTeletextEPG& other);
  CTeletextEPG& operator=(const CTeletextEPG& other);
  ~CTeletextEPG() override;

  // TT_Init, the guide (TT_EPG_Init with parent, rectangle and flag; a
  // failure ends the engine again and is returned), then the graph held
  // unless `keepNoGraph`. TT_EPG_Init's result (1 when a grid existed).
  virtual long TtxEPG_Init(CWindow* parent, const RECT& rect, IGraphBuilder* graph, bool flag, bool keepNoGraph);
  // Replay stopped, graph forgotten, guide done, engine ended: 0.
  virtual long TtxEPG_Done();
  virtual long TtxEPG_SetFonts(int kind, int points, char* face);
  virtual long TtxEPG_SetNavigationButtons(int pair, int width, int height, int upA, int downA, int upB, int downB);
  virtual long TtxEPG_SetParameters(int timeBarHeight, int informationHeight, int rowHeight, int rowGap,
                                    int channelWidth, int columnGap, int unused1, int unused2, int slotCount);

 private:
  CWindow* m_guideWindow = nullptr;
};
