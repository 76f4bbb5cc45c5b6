/*
 * Reads and sets the volume and mute of PulseAudio devices and reports changes as mixer messages
 * to a window. Open ties the mixer to the device that is the default at that moment, and later
 * calls on the line ask the server for that device by name; the master functions look up the
 * default sink on each call and need no open line. These queries hold the connection lock and wait
 * while a callback fills a local struct. The listener added by Open does not wait: its answers are
 * compared with the values kept in the shared Line, and differences are posted.
 */
#include "components/audio/audio_mixer.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>

#include "components/audio/pulse_connection.h"
#include "platform/ui/window/messages.h"
#include "platform/ui/window/window.h"

// Maps PA_VOLUME_NORM to kMixerValueMax. Half the divisor is added to round to the nearest value,
// and the product is taken in 64 bits. PulseAudio allows volumes above the norm; these are capped,
// so one and a half times the norm also reads as kMixerValueMax.
DWORD MixerValueFromDevice(std::uint32_t deviceVolume) {
  const std::uint64_t value =
      (static_cast<std::uint64_t>(deviceVolume) * kMixerValueMax + PA_VOLUME_NORM / 2) / PA_VOLUME_NORM;
  return static_cast<DWORD>(std::min<std::uint64_t>(value, kMixerValueMax));
}

// The reverse of MixerValueFromDevice, also rounded to the nearest: kMixerValueMax gives exactly
// PA_VOLUME_NORM.
std::uint32_t MixerDeviceFromValue(DWORD value) {
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(value) * PA_VOLUME_NORM + kMixerValueMax / 2) /
                                    kMixerValueMax);
}

int MixerLinePercent(DWORD value, DWORD minimum, DWORD maximum) {
  // Equal bounds would divide by zero: such a control reads as 0 %.
  if (maximum == minimum) return 0;
  // Rounded to the nearest percent: 127 in a range of 0 to 255 is 49.8 and reads as 50.
  const double part = static_cast<double>(static_cast<DWORD>(value - minimum)) * 100.0 /
                      static_cast<double>(static_cast<DWORD>(maximum - minimum));
  return static_cast<int>(part + 0.5);
}

DWORD MixerLineValue(int percent, DWORD minimum, DWORD maximum) {
  // The division rounds down: 50 percent of 0 to 255 is 127. MixerLinePercent rounds to the
  // nearest and so reads 50 again.
  return static_cast<DWORD>(static_cast<std::uint32_t>(percent) * static_cast<std::uint32_t>(maximum - minimum) /
                            100u);
}

DWORD MixerMasterValue(int percent) {
  return static_cast<DWORD>(static_cast<std::uint32_t>(percent) * kMixerValueMax / 100u);
}

// Rounds down, unlike MixerLinePercent, so nothing below kMixerValueMax reads as 100.
int MixerMasterPercent(DWORD value) { return static_cast<int>(static_cast<std::uint64_t>(value) * 100 / kMixerValueMax); }

namespace {

// Starts at 1, so that 0 in m_handle can mean a closed mixer. The counter is shared by all mixers,
// which lets a window tell their messages apart.
std::atomic<UINT_PTR> g_nextHandle{1};

// What the server says of one device.
struct DeviceInfo {
  // Stays false until an answer has been copied in; the other fields count only when it is true.
  bool found = false;
  std::uint32_t index = PA_INVALID_INDEX;
  std::string name;
  std::string description;
  pa_cvolume volume{};
  pa_channel_map map{};
  int mute = 0;
};

// A template because sinks and sources have separate info types with the same field names.
// Everything is copied, strings included, since the server's struct is valid only during the
// callback.
template <typename Info>
void Fill(DeviceInfo* out, const Info* info) {
  out->found = true;
  out->index = info->index;
  out->name = info->name != nullptr ? info->name : "";
  // Falls back to the name, which therefore has to be set first.
  out->description = info->description != nullptr ? info->description : out->name;
  out->volume = info->volume;
  out->map = info->channel_map;
  out->mute = info->mute ? 1 : 0;
}

// PulseAudio calls this once for the entry with eol 0 and once more to end the list or report an
// error, with no info; only the first kind may fill the result.
void OnSinkInfo(pa_context* /*context*/, const pa_sink_info* info, int eol, void* out) {
  if (eol == 0 && info != nullptr) Fill(static_cast<DeviceInfo*>(out), info);
}
void OnSourceInfo(pa_context* /*context*/, const pa_source_info* info, int eol, void* out) {
  if (eol == 0 && info != nullptr) Fill(static_cast<DeviceInfo*>(out), info);
}

struct ServerDefaults {
  bool found = false;
  std::string sink;
  std::string source;
};

void OnServerInfo(pa_context* /*context*/, const pa_server_info* info, void* out) {
  auto* defaults = static_cast<ServerDefaults*>(out);
  if (info == nullptr) return;
  defaults->found = true;
  defaults->sink = info->default_sink_name != nullptr ? info->default_sink_name : "";
  defaults->source = info->default_source_name != nullptr ? info->default_source_name : "";
}

// The default device's name (lock held); empty when unknown.
std::string DefaultDevice(bool sink) {
  CPulseConnection& connection = CPulseConnection::Instance();
  ServerDefaults defaults;
  // A failed query gives an empty name, which QueryDevice turns into a device that is not found.
  if (!connection.WaitOperation(pa_context_get_server_info(connection.Context(), &OnServerInfo, &defaults))) return {};
  return sink ? defaults.sink : defaults.source;
}

// A device by name (lock held).
DeviceInfo QueryDevice(bool sink, const std::string& name) {
  CPulseConnection& connection = CPulseConnection::Instance();
  DeviceInfo info;
  if (name.empty()) return info;
  pa_operation* operation =
      sink ? pa_context_get_sink_info_by_name(connection.Context(), name.c_str(), &OnSinkInfo, &info)
           : pa_context_get_source_info_by_name(connection.Context(), name.c_str(), &OnSourceInfo, &info);
  // A failed wait overrules whatever the callback may have filled in.
  if (!connection.WaitOperation(operation)) info.found = false;
  return info;
}

// Centre, low-frequency and mono positions count as neither left nor right; SetVolume treats them
// separately.
bool IsLeft(pa_channel_position_t position) {
  return position == PA_CHANNEL_POSITION_FRONT_LEFT || position == PA_CHANNEL_POSITION_REAR_LEFT ||
         position == PA_CHANNEL_POSITION_SIDE_LEFT || position == PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER;
}
bool IsRight(pa_channel_position_t position) {
  return position == PA_CHANNEL_POSITION_FRONT_RIGHT || position == PA_CHANNEL_POSITION_REAR_RIGHT ||
         position == PA_CHANNEL_POSITION_SIDE_RIGHT || position == PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER;
}

// The left and right control values of a device: the first channel on
// each side; a device with no side (mono) gives its first channel to both.
void ChannelValues(const DeviceInfo& info, DWORD* left, DWORD* right) {
  int leftAt = -1;
  int rightAt = -1;
  for (int i = 0; i < info.volume.channels && i < info.map.channels; ++i) {
    if (leftAt < 0 && IsLeft(info.map.map[i])) leftAt = i;
    if (rightAt < 0 && IsRight(info.map.map[i])) rightAt = i;
  }
  // For front left, front right, centre the channels are 0 and 1 and the centre is ignored. A
  // device with only a left channel reports it for both sides.
  if (leftAt < 0) leftAt = 0;
  if (rightAt < 0) rightAt = leftAt;
  *left = MixerValueFromDevice(info.volume.values[leftAt]);
  *right = MixerValueFromDevice(info.volume.values[rightAt]);
}

bool SetDeviceVolume(bool sink, const DeviceInfo& info, const pa_cvolume& volume) {
  CPulseConnection& connection = CPulseConnection::Instance();
  pa_operation* operation =
      sink ? pa_context_set_sink_volume_by_name(connection.Context(), info.name.c_str(), &volume, nullptr, nullptr)
           : pa_context_set_source_volume_by_name(connection.Context(), info.name.c_str(), &volume, nullptr, nullptr);
  // No success callback is passed, so the result is just what WaitOperation reports.
  return connection.WaitOperation(operation);
}

bool SetDeviceMute(bool sink, const std::string& name, int mute) {
  CPulseConnection& connection = CPulseConnection::Instance();
  pa_operation* operation =
      sink ? pa_context_set_sink_mute_by_name(connection.Context(), name.c_str(), mute, nullptr, nullptr)
           : pa_context_set_source_mute_by_name(connection.Context(), name.c_str(), mute, nullptr, nullptr);
  return connection.WaitOperation(operation);
}

}  // namespace

// The open line as the notices see it; shared with the server's callbacks,
// which may outlive the mixer by one answer. Guarded by the connection lock.
struct CAudioMixer::Line {
  bool sink = true;
  // Set by Close; from then on an answer still on its way posts nothing to the window.
  bool closed = false;
  std::string device;
  // Change events name a device by index, while queries and settings on the open line use the
  // name.
  std::uint32_t index = PA_INVALID_INDEX;
  HWND window = nullptr;
  UINT_PTR handle = 0;
  // The values last seen, which Update compares with. SetVolume and SetMute leave them alone, so a
  // change made through this mixer is reported like one made elsewhere.
  DWORD left = 0;
  DWORD right = 0;
  int mute = 0;

  void Post(UINT message, LPARAM id) const {
    if (!closed && window != nullptr) ::PostMessage(window, message, handle, id);
  }

  // Compares a fresh look at the device with the last one and posts what
  // changed.
  void Update(const DeviceInfo& info) {
    DWORD newLeft = 0;
    DWORD newRight = 0;
    ChannelValues(info, &newLeft, &newRight);
    // Both channels share one message, while a change of volume and mute together posts two.
    // Events that alter neither post nothing. The values are stored before posting, so the next
    // answer is compared with these.
    if (newLeft != left || newRight != right) {
      left = newLeft;
      right = newRight;
      Post(MM_MIXM_CONTROL_CHANGE, sink ? kMixerSinkVolumeId : kMixerSourceVolumeId);
    }
    if (info.mute != mute) {
      mute = info.mute;
      Post(MM_MIXM_CONTROL_CHANGE, sink ? kMixerSinkMuteId : kMixerSourceMuteId);
    }
  }
};

namespace {

using LineRef = std::shared_ptr<CAudioMixer::Line>;

// Owns the reference passed as userdata. The entry comes first and the closing call after it, so
// the reference is freed only in that last call.
template <typename Info>
void OnChangedDevice(pa_context* /*context*/, const Info* info, int eol, void* userdata) {
  auto* line = static_cast<LineRef*>(userdata);
  if (eol == 0 && info != nullptr) {
    DeviceInfo fresh;
    Fill(&fresh, info);
    (*line)->Update(fresh);
    // Returns without deleting, because the closing call still needs the reference.
    return;
  }
  delete line;
}

// Server info comes in a single call, with or without data, so the reference is freed here every
// time.
void OnChangedServer(pa_context* /*context*/, const pa_server_info* info, void* userdata) {
  auto* line = static_cast<LineRef*>(userdata);
  if (info != nullptr) {
    const char* name = (*line)->sink ? info->default_sink_name : info->default_source_name;
    // Posted when the default is no longer the device that was opened, with 0 for a sink and 1 for
    // a source. The line itself stays on its old device until Open is called again.
    if (name != nullptr && (*line)->device != name) (*line)->Post(MM_MIXM_LINE_CHANGE, (*line)->sink ? 0 : 1);
  }
  delete line;
}

}  // namespace

CAudioMixer::CAudioMixer() = default;

CAudioMixer::~CAudioMixer() { Close(); }

// The listener goes first, so that no new queries start; then the line is marked closed under the
// lock for answers still pending. The reset drops only the mixer's own reference, as pending
// callbacks hold theirs. On a closed mixer this does nothing.
void CAudioMixer::Close() {
  if (m_listener != 0) CPulseConnection::Instance().RemoveListener(m_listener);
  m_listener = 0;
  if (m_line) {
    CPulseLock lock;
    m_line->closed = true;
  }
  m_line.reset();
  m_handle = 0;
}

bool CAudioMixer::Open(HWND notifyWindow, DWORD componentType) {
  // Drops any earlier line first, so a failed Open leaves the mixer closed.
  Close();
  CPulseConnection& connection = CPulseConnection::Instance();
  if (!connection.Connect()) return false;
  bool sink = true;
  if (componentType == MIXERLINE_COMPONENTTYPE_DST_SPEAKERS || componentType == MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT) {
    sink = true;
  } else if (componentType == MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE) {
    sink = false;
  } else {
    return false;
  }
  auto line = std::make_shared<Line>();
  {
    CPulseLock lock;
    // Checked again under the lock, since the connection may have gone down after Connect
    // returned.
    if (!connection.IsReady()) return false;
    const DeviceInfo info = QueryDevice(sink, DefaultDevice(sink));
    if (!info.found) return false;
    line->sink = sink;
    line->device = info.name;
    line->index = info.index;
    line->window = notifyWindow;
    line->handle = g_nextHandle.fetch_add(1);
    // The starting values for Update, so that the first event posts only a real difference.
    ChannelValues(info, &line->left, &line->right);
    line->mute = info.mute;
    m_lineName = info.description;
  }
  m_handle = line->handle;
  m_controlTag = 'V';  // the volume control is named "Volume"
  m_volumeMin = 0;
  m_volumeMax = kMixerValueMax;
  m_volumeControlId = sink ? kMixerSinkVolumeId : kMixerSourceVolumeId;
  m_muteControlId = sink ? kMixerSinkMuteId : kMixerSourceMuteId;
  m_line = line;
  const int wantedFacility = sink ? PA_SUBSCRIPTION_EVENT_SINK : PA_SUBSCRIPTION_EVENT_SOURCE;
  // Captures the shared line and not the mixer, so the callback does not depend on the mixer's
  // lifetime.
  m_listener = connection.AddListener([line, wantedFacility](int facility, int type, std::uint32_t index) {
    if (line->closed) return;
    pa_context* context = CPulseConnection::Instance().Context();
    if (facility == wantedFacility && type == PA_SUBSCRIPTION_EVENT_CHANGE && index == line->index) {
      // Every request gets its own heap reference to the line, which the callback deletes. The
      // request is not waited for.
      pa_operation* operation =
          line->sink ? pa_context_get_sink_info_by_index(context, index, &OnChangedDevice<pa_sink_info>,
                                                         new LineRef(line))
                     : pa_context_get_source_info_by_index(context, index, &OnChangedDevice<pa_source_info>,
                                                           new LineRef(line));
      // Gives up only this handle to the operation; the request goes on and its callback still
      // runs.
      if (operation != nullptr) pa_operation_unref(operation);
    } else if (facility == PA_SUBSCRIPTION_EVENT_SERVER && type == PA_SUBSCRIPTION_EVENT_CHANGE) {
      pa_operation* operation = pa_context_get_server_info(context, &OnChangedServer, new LineRef(line));
      if (operation != nullptr) pa_operation_unref(operation);
    }
  });
  return true;
}

// Asks the server for current values and does not use those kept for the notices. On failure the
// outputs are left untouched, so callers should set them beforehand; either pointer may be null.
void CAudioMixer::GetVolume(int* left, int* right) {
  if (!m_line) return;
  CPulseConnection& connection = CPulseConnection::Instance();
  if (!connection.Connect()) return;
  CPulseLock lock;
  const DeviceInfo info = QueryDevice(m_line->sink, m_line->device);
  if (!info.found) return;
  DWORD l = 0;
  DWORD r = 0;
  ChannelValues(info, &l, &r);
  if (left != nullptr) *left = MixerLinePercent(l, m_volumeMin, m_volumeMax);
  if (right != nullptr) *right = MixerLinePercent(r, m_volumeMin, m_volumeMax);
}

void CAudioMixer::SetVolume(int left, int right) {
  if (!m_line) return;
  CPulseConnection& connection = CPulseConnection::Instance();
  if (!connection.Connect()) return;
  CPulseLock lock;
  const DeviceInfo info = QueryDevice(m_line->sink, m_line->device);
  if (!info.found) return;
  const std::uint32_t l = MixerDeviceFromValue(MixerLineValue(left, m_volumeMin, m_volumeMax));
  const std::uint32_t r = MixerDeviceFromValue(MixerLineValue(right, m_volumeMin, m_volumeMax));
  // Starts from the device's own volume to keep its channel count, then replaces each value.
  pa_cvolume volume = info.volume;
  for (int i = 0; i < volume.channels; ++i) {
    const pa_channel_position_t position = i < info.map.channels ? info.map.map[i] : PA_CHANNEL_POSITION_MONO;
    // Channels on neither side take the louder of the two: with 20 left and 60 right, a centre
    // channel is set to 60. Channels beyond the map are treated the same way.
    volume.values[i] = IsLeft(position) ? l : IsRight(position) ? r : std::max(l, r);
  }
  SetDeviceVolume(m_line->sink, info, volume);
}

void CAudioMixer::SetMute(int value) {
  if (!m_line) return;
  CPulseConnection& connection = CPulseConnection::Instance();
  if (!connection.Connect()) return;
  CPulseLock lock;
  // Any value other than 0 mutes. The result is not passed on, so a caller that must know asks
  // GetMute.
  SetDeviceMute(m_line->sink, m_line->device, value != 0 ? 1 : 0);
}

int CAudioMixer::GetMute() {
  if (!m_line) return 0;
  CPulseConnection& connection = CPulseConnection::Instance();
  if (!connection.Connect()) return 0;
  CPulseLock lock;
  const DeviceInfo info = QueryDevice(m_line->sink, m_line->device);
  // Gives 0 for a device that is not muted and also for one that cannot be found.
  return info.found && info.mute != 0 ? 1 : 0;
}

namespace {

// Runs `body` on the default sink (lock held); the mixer error codes.
template <typename Body>
MMRESULT WithDefaultSink(Body body) {
  // The body runs with the lock held and receives the sink's current state. No connection gives
  // MMSYSERR_NODRIVER, no default sink MIXERR_INVALLINE, and a body that returns false
  // MMSYSERR_ERROR.
  CPulseConnection& connection = CPulseConnection::Instance();
  if (!connection.Connect()) return MMSYSERR_NODRIVER;
  CPulseLock lock;
  if (!connection.IsReady()) return MMSYSERR_NODRIVER;
  const DeviceInfo info = QueryDevice(true, DefaultDevice(true));
  if (!info.found) return MIXERR_INVALLINE;
  return body(info) ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
}

}  // namespace

MMRESULT CAudioMixer::SetMasterVolume(int percent) {
  return WithDefaultSink([percent](const DeviceInfo& info) {
    pa_cvolume volume = info.volume;
    // Gives every channel the same volume, so a difference between left and right is lost, whereas
    // SetVolume keeps the sides apart.
    pa_cvolume_set(&volume, info.volume.channels, MixerDeviceFromValue(MixerMasterValue(percent)));
    return SetDeviceVolume(true, info, volume);
  });
}

MMRESULT CAudioMixer::GetMasterVolume(int* percent) {
  return WithDefaultSink([percent](const DeviceInfo& info) {
    // Takes the loudest channel, so a sink with one silent side still reports the level of the
    // other. Volumes above the norm read as 100.
    if (percent != nullptr) *percent = MixerMasterPercent(MixerValueFromDevice(pa_cvolume_max(&info.volume)));
    return true;
  });
}

MMRESULT CAudioMixer::SetMasterMute(int value) {
  return WithDefaultSink([value](const DeviceInfo& info) { return SetDeviceMute(true, info.name, value != 0); });
}

MMRESULT CAudioMixer::GetMasterMute(int* value) {
  return WithDefaultSink([value](const DeviceInfo& info) {
    if (value != nullptr) *value = info.mute;
    return true;
  });
}
