#pragma once
// CAudioTranscodeSession: converts the files of an MP3 or WMA disc one at a
// time through the media framework's file-burn class, and turns the
// framework's reports into WM_TRANSCODE_NOTIFY posted to one window:
// lParam 0 a file started (wParam the session), 2 progress (wParam the
// percent 0..100, only while the reported state is 0), 1 the file finished
// (wParam the session; once per end).
//
// A reference-counted object: it is the framework's callback. The
// framework reports from its own thread; the session then only stores two
// 32-bit values and posts, and its count changes atomically. Everything
// else runs on the UI thread.

#include <atomic>
#include <cstdint>
#include <string>

#include "components/media/file_burn_object.h"

class CAudioTranscodeSession final : public IWyvTranscodeCallback {
 public:
  CAudioTranscodeSession();

  // ---- IUnknown: IUnknown and the callback interface only ----
  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // ---- the callback ----
  HRESULT OnStatus(LONG state, LONG value) override;
  HRESULT OnProgress(LONG position, LONG value) override;
  HRESULT OnEvent(LONG, LONG) override { return S_OK; }
  HRESULT OnEventEx(LONG, LONG, LONG, LONG) override { return S_OK; }
  HRESULT OnComplete() override;
  HRESULT GetNotifyTarget(HWND* window, BYTE record[16]) override;

  // Releases the burner and creates a new one; a failure's result, else 0.
  HRESULT Recreate();
  // The framework's file-burn object asked for IWyvFileBurn (through the
  // file-burn interface when that fails); the first attempt's result.
  static HRESULT CreateBurner(IWyvFileBurn** burner);
  void SetNotifyWindow(HWND window) { m_notifyWindow = window; }
  // Probes the source for its length (the total of the progress), then
  // hands it to the burner. E_FAIL when it has no positive length.
  HRESULT Open(const std::string& source);
  void SetTarget(const std::string& target);
  // Takes the format type and value; keeps an MP3 bit rate of 128, 160,
  // 192, 224, 256 or 320 kbit/s (else 128 kbit/s) and a WMA quality of
  // 15..21 (else 19). Returns 1.
  int SetFormat(const TranscodeParams& params);
  HRESULT Start();
  // E_FAIL without a burner.
  HRESULT Stop();

  const TranscodeParams& GetParams() const { return m_params; }
  LONG GetState() const { return m_state.load(); }
  LONG GetLastCode() const { return m_lastCode.load(); }
  std::int64_t GetTotal() const { return m_total; }
  IWyvFileBurn* GetBurner() const { return m_burner; }

 private:
  ~CAudioTranscodeSession();
  void Post(WPARAM wParam, LPARAM lParam) const;

  IWyvFileBurn* m_burner = nullptr;
  TranscodeParams m_params;
  HWND m_notifyWindow = nullptr;
  std::atomic<LONG> m_state{0};
  std::atomic<LONG> m_lastCode{0};
  std::int64_t m_total = 0;
  std::atomic<ULONG> m_refs{0};
};
