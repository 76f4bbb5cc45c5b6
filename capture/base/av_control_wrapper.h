#pragma once
// CAVControl: one capture control for its whole life (made, opened on the
// device's monikers, its tuner and transport, the owner's event sink,
// closed). CAVDeviceList: the wrappers a device window has open, with one
// of them current; it owns them.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/capture/av_control.h"

// Makes a capture control; S_OK with the control in `out`.
using AvControlFactory = std::function<HRESULT(std::shared_ptr<IAvControl>* out)>;

// The factory of the program's capture control; until one is set every
// Create answers REGDB_E_CLASSNOTREG.
void SetAvControlFactory(AvControlFactory factory);

class CAVControl {
 public:
  explicit CAVControl(int id) : m_id(id) {}
  virtual ~CAVControl();
  CAVControl(const CAVControl&) = delete;
  CAVControl& operator=(const CAVControl&) = delete;

  // E_INVALIDARG with both monikers null; S_OK at once when already open;
  // else the factory's failure, or Open's result (a failed Open lets go of
  // the control).
  HRESULT Create(const std::shared_ptr<IAvMoniker>& video, int deviceIndex, const std::shared_ptr<IAvMoniker>& audio,
                 int audioDeviceIndex, HWND owner, HWND videoWindow, const std::string& registryPath);
  // Connects the owner's sink; E_INVALIDARG for a null sink, else the
  // control's result (a failure keeps no sink).
  HRESULT Advise(const std::shared_ptr<IAvControlEvents>& sink);
  // Disconnects the sink, lets go of the interfaces, closes the control and
  // the moniker. S_OK; nothing to do on a closed wrapper.
  HRESULT Close();

  int GetId() const { return m_id; }
  IAvControl* GetControl() const { return m_control.get(); }
  IAvTuner* GetTuner() const { return m_tuner.get(); }
  IAvTransport* GetTransport() const { return m_transport.get(); }
  // Counted references for whoever uses the control across a nested
  // message loop, during which the wrapper may be closed and deleted: a
  // closed control answers E_UNEXPECTED instead of going away.
  std::shared_ptr<IAvControl> ControlRef() const { return m_control; }
  std::shared_ptr<IAvTuner> TunerRef() const { return m_tuner; }
  const std::shared_ptr<IAvMoniker>& GetMoniker() const { return m_moniker; }

 private:
  int m_id;
  std::shared_ptr<IAvMoniker> m_moniker;
  std::shared_ptr<IAvControlEvents> m_sink;
  DWORD m_cookie = 0;
  std::shared_ptr<IAvControl> m_control;
  std::shared_ptr<IAvTuner> m_tuner;
  std::shared_ptr<IAvTransport> m_transport;
};

class CAVDeviceList {
 public:
  CAVDeviceList() = default;
  ~CAVDeviceList() { Clear(); }
  CAVDeviceList(const CAVDeviceList&) = delete;
  CAVDeviceList& operator=(const CAVDeviceList&) = delete;

  // E_INVALIDARG for null; S_FALSE when a wrapper on an equal moniker is
  // listed (the wrapper stays the caller's: `wrapper` keeps it); else the
  // list takes it, S_OK.
  HRESULT Add(std::unique_ptr<CAVControl>& wrapper);
  CAVControl* Find(int id) const;
  CAVControl* GetCurrent() const { return Find(m_currentId); }
  // E_INVALIDARG (the current id stays) when no wrapper has the id.
  HRESULT SetCurrent(int id);
  int GetCurrentId() const { return m_currentId; }
  // 1 when a listed wrapper's moniker is equal to it; 0 otherwise and
  // always for the excluded moniker class.
  int Contains(const std::shared_ptr<IAvMoniker>& moniker) const;
  int GetCount() const { return static_cast<int>(m_list.size()); }
  // Closes and deletes every wrapper; the current id stays.
  void Clear();

 private:
  std::vector<std::unique_ptr<CAVControl>> m_list;
  int m_currentId = -1;
};
