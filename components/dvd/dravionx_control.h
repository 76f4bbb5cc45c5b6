#pragma once
// CDravionXControl: the DVD player control object (CLSID_DravionX). Invoke
// maps the dispatch ids onto a CDvdPlayer; source paths are drive names
// ("E:") of the drives it was given, disc images and folders.

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "components/dvd/dravionx_dispatch.h"
#include "platform/com/server.h"

class CDvdPlayer;

class CDravionXControl final : public CComObjectBase<CDravionXControl, IDravionX> {
 public:
  CDravionXControl();
  ~CDravionXControl() override;

  HRESULT Invoke(int dispId, const std::vector<CComVariant>& args, CComVariant* result) override;
  HRESULT Advise(IDravionXEvents* sink, std::function<void()> waker) override;
  void DeliverEvents() override;
  bool GetPicture(DravionXPicture* picture) override;
  HRESULT PointerAt(int x, int y, bool activate) override;

  // The sound stream's index at the server (tests); 0 when none.
  std::uint32_t SoundStreamIndex();

 private:
  void Queue(int id, std::vector<CComVariant> args);
  // A new picture is on show: the container is woken to fetch it.
  void WakeForPicture();
  int CheckSource(const std::string& path, std::string* navPath);
  HRESULT InvokeLocked(int dispId, const std::vector<CComVariant>& args, CComVariant* result);

  std::shared_ptr<CDvdPlayer> m_player;
  std::mutex m_eventMutex;
  std::deque<std::pair<int, std::vector<CComVariant>>> m_events;
  IDravionXEvents* m_sink = nullptr;
  std::function<void()> m_waker;
  std::string m_sourcePath;
  std::string m_navPath;
  int m_sourceKind = -1;
  std::string m_snapshotFile;
  bool m_enabled = false;
};
