#pragma once
// CVbiCaptureGraph: the VBI graph a tuner's capture control runs while it
// previews. A VBI source filter of ours feeds the VBI decoder filter
// (made by its class id), to which a teletext host binds through the graph
// (property 317 of the control). For a simulated tuner the source replays
// the tuned channel's VBI record file through a `CVBIFeeder`: the feeder's
// decoding hooks hand the file's format and samples to the source's pin,
// whose streaming thread asks the feeder for a frame 25 times a second.
// Tuning picks the channel's file and tells the decoder filter of the
// change; the filter's station notices (EC_VBIDECODER 2) give the tuned
// station's name. For a V4L2 card the source reads the card's raw VBI
// device (`CV4l2VbiReader`) instead: whatever the card tunes comes in, and
// a device that goes away ends the feeding (IsFeeding turns false) while
// the graph stays until Stop.
//
// Threads: the source's streaming thread runs the feeder; everything else
// on the owner's thread. Stop joins the stream (bounded) before the graph
// and the feeder go.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/com/com_ptr.h"
#include "platform/win/types.h"

struct IGraphBuilder;
struct IMediaControl;
struct IMediaEventEx;
struct IVBIDecoderControl;
class CVbiReplayFeeder;
class CV4l2VbiReader;
class IV4l2VbiDevice;

// Opens a card's raw VBI device for a run of the graph; null when it
// cannot be opened.
using VbiDeviceOpener = std::function<std::shared_ptr<IV4l2VbiDevice>()>;

class CVbiCaptureGraph {
 public:
  // `files`: the VBI record file of each channel that has one. The decoder
  // filter's server must be registered.
  explicit CVbiCaptureGraph(std::map<int, std::string> files);
  // A card's raw VBI device, opened at each Start.
  explicit CVbiCaptureGraph(VbiDeviceOpener openDevice);
  ~CVbiCaptureGraph();
  CVbiCaptureGraph(const CVbiCaptureGraph&) = delete;
  CVbiCaptureGraph& operator=(const CVbiCaptureGraph&) = delete;

  // Builds and runs the graph on `channel`'s file, or on the card's VBI
  // device. E_FAIL when that channel has no readable file (a missing or
  // broken file: no teletext) or the device cannot be opened or read, the
  // decoder filter's failure when it cannot be made.
  HRESULT Start(int channel);
  void Stop();
  bool IsRunning() const { return m_running; }
  // Running and replaying the tuned channel's file (false on a channel
  // without one), or reading the card's device (false once it failed).
  bool IsFeeding() const;
  // The tuned channel: its file replayed from the start (nothing replayed
  // without one), the decoder told of the change. E_FAIL without a file;
  // on a card, E_FAIL once its device failed.
  HRESULT Tune(int channel);
  // The graph (a reference of the caller's own); null while stopped.
  IGraphBuilder* Graph() const { return m_graph; }
  // The station name of the newest station notice since the last tune
  // (at most 20 bytes); nothing when none came.
  std::optional<std::string> PollStationName();

 private:
  std::map<int, std::string> m_files;
  VbiDeviceOpener m_openDevice;
  std::shared_ptr<CVbiReplayFeeder> m_feeder;
  std::shared_ptr<CV4l2VbiReader> m_reader;
  CComPtr<IGraphBuilder> m_graph;
  CComPtr<IMediaControl> m_control;
  CComPtr<IMediaEventEx> m_events;
  CComPtr<IVBIDecoderControl> m_decoder;
  std::optional<std::string> m_station;
  bool m_running = false;
  bool m_feeding = false;
};
