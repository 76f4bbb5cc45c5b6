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
// station's name.
//
// Threads: the source's streaming thread runs the feeder; everything else
// on the owner's thread. Stop joins the stream (bounded) before the graph
// and the feeder go.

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

class CVbiCaptureGraph {
 public:
  // `files`: the VBI record file of each channel that has one. The decoder
  // filter's server must be registered.
  explicit CVbiCaptureGraph(std::map<int, std::string> files);
  ~CVbiCaptureGraph();
  CVbiCaptureGraph(const CVbiCaptureGraph&) = delete;
  CVbiCaptureGraph& operator=(const CVbiCaptureGraph&) = delete;

  // Builds and runs the graph on `channel`'s file. E_FAIL when that
  // channel has no readable file (a missing or broken file: no teletext),
  // the decoder filter's failure when it cannot be made.
  HRESULT Start(int channel);
  void Stop();
  bool IsRunning() const { return m_running; }
  // Running and replaying the tuned channel's file (false on a channel
  // without one).
  bool IsFeeding() const { return m_running && m_feeding; }
  // The tuned channel: its file replayed from the start (nothing replayed
  // without one), the decoder told of the change. E_FAIL without a file.
  HRESULT Tune(int channel);
  // The graph (a reference of the caller's own); null while stopped.
  IGraphBuilder* Graph() const { return m_graph; }
  // The station name of the newest station notice since the last tune
  // (at most 20 bytes); nothing when none came.
  std::optional<std::string> PollStationName();

 private:
  std::map<int, std::string> m_files;
  std::shared_ptr<CVbiReplayFeeder> m_feeder;
  CComPtr<IGraphBuilder> m_graph;
  CComPtr<IMediaControl> m_control;
  CComPtr<IMediaEventEx> m_events;
  CComPtr<IVBIDecoderControl> m_decoder;
  std::optional<std::string> m_station;
  bool m_running = false;
  bool m_feeding = false;
};
