/*
 * Provides engines for tests that need to see which engine a caller probes and what it then
 * forwards. A test describes its engines as EngineScript values, ScriptedProbeList turns them into
 * makers, and the caller creates engines by invoking those makers. Each operation overridden here
 * passes through Note, which appends an entry to the one log the engines share, so calls to
 * different engines can be read as a single sequence. The log is jointly owned and can therefore
 * be inspected after the engines are gone.
 */
#pragma once
// A copy engine whose answers a test scripts: it records every operation
// that reaches it (name and arguments) in a shared log, accepts or refuses
// the source, and answers a chosen disc type (or writes none).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libs/copyengine/control/copy_engine.h"
#include "libs/copyengine/control/tamsik_control.h"

// Entries have the form "name.operation", in call order over the engines that share the log;
// destroyed likewise counts them together, so it does not tell which engine went.
struct ScriptedEngineLog {
  std::vector<std::string> calls;
  int destroyed = 0;
};

struct EngineScript {
  std::string name;
  // An engine refuses its source unless the script says otherwise, so a test has to name the one
  // that should accept.
  HRESULT sourceAnswer = E_FAIL;
  std::optional<ULONG> discType;  // none: GetDiscType writes nothing
  HRESULT answer = S_OK;           // what the other operations return
};

class CScriptedEngine final : public CCopyEngine {
 public:
  CScriptedEngine(EngineScript script, std::shared_ptr<ScriptedEngineLog> log)
      : m_script(std::move(script)), m_log(std::move(log)) {}
  // Counted in the log rather than in the engine, because a test can only check the destruction
  // once the object no longer exists.
  ~CScriptedEngine() override { ++m_log->destroyed; }

  const std::string& Name() const { return m_script.name; }
  // Window and Mode read state kept by the base class, which is why the two setters below must
  // still call it.
  HWND Window() const { return m_notifyWindow; }
  ULONG Mode() const { return m_aspiMode; }

  // Has its own answer, so that an engine can accept the source and fail later operations, or the
  // reverse.
  HRESULT SetSource(BSTR) override { return Note("SetSource", m_script.sourceAnswer); }
  HRESULT SetTarget(BSTR) override { return Note("SetTarget"); }
  HRESULT SetDiscVolumeName(BSTR) override { return Note("SetDiscVolumeName"); }
  HRESULT SetStagingDirectory(BSTR) override { return Note("SetStagingDirectory"); }
  // The result is the base class's, not the script's: the value Note returns is dropped here, as
  // it is in SetASPIMode and SetMenuTVSystem.
  HRESULT SetNotifyWindow(HWND window) override {
    Note("SetNotifyWindow");
    return CCopyEngine::SetNotifyWindow(window);
  }
  HRESULT SetASPIMode(ULONG mode) override {
    // The argument becomes part of the entry: an engine named A given mode 2 logs "A.SetASPIMode
    // 2", so an expected entry must include the number.
    Note("SetASPIMode " + std::to_string(mode));
    return CCopyEngine::SetASPIMode(mode);
  }
  HRESULT GetDiscType(ULONG* type) override {
    // Without a scripted type the caller's variable keeps its earlier value, while the call is
    // still logged and answered as usual.
    if (m_script.discType) *type = *m_script.discType;
    return Note("GetDiscType");
  }
  // Writes version 1 even when the scripted answer is a failure.
  HRESULT GetDiscVersion(ULONG* version) override {
    *version = 1;
    return Note("GetDiscVersion");
  }
  // Answers E_NOTIMPL whatever the script says, and is logged as "Reserved9", without the Get of
  // the method name.
  HRESULT GetReserved9(ULONG*) override { return Note("Reserved9", E_NOTIMPL); }
  // Like most queries below, it leaves its output pointer untouched even when it answers S_OK, so
  // a test must not expect a value from it.
  HRESULT GetDiscVolumeName(BSTR*) override { return Note("GetDiscVolumeName"); }
  HRESULT GetVolumeInfo(ULONG*, ULONG*) override { return Note("GetVolumeInfo"); }
  HRESULT GetDiscLayout(ULONG*) override { return Note("GetDiscLayout"); }
  HRESULT GetTitleCount(ULONG*) override { return Note("GetTitleCount"); }
  HRESULT GetChapterCount(ULONG, ULONG*) override { return Note("GetChapterCount"); }
  HRESULT GetAngleCount(ULONG, ULONG*) override { return Note("GetAngleCount"); }
  HRESULT GetReserved16(ULONG*) override { return Note("Reserved16", E_NOTIMPL); }
  HRESULT GetTotalSize(ULONGLONG*) override { return Note("GetTotalSize"); }
  HRESULT GetVideoAttributes(ULONG, CopyVideoAttributes*) override { return Note("GetVideoAttributes"); }
  HRESULT GetAudioStreams(ULONG, ULONG*, CopyAudioStream*) override { return Note("GetAudioStreams"); }
  HRESULT GetSubPictureStreams(ULONG, ULONG*, CopySubPictureStream*) override { return Note("GetSubPictureStreams"); }
  HRESULT GetTitleDuration(ULONG, ULONGLONG*) override { return Note("GetTitleDuration"); }
  HRESULT GetTitleSize(ULONG, ULONGLONG*) override { return Note("GetTitleSize", m_titleSizeAnswer); }
  HRESULT GetChapterDuration(ULONG, ULONG, ULONGLONG*) override { return Note("GetChapterDuration"); }
  HRESULT GetChapterSize(ULONG, ULONG, ULONGLONG*) override { return Note("GetChapterSize"); }
  HRESULT MarkTitle(ULONG, BOOL) override { return Note("MarkTitle"); }
  HRESULT DeleteTitle(ULONG) override { return Note("DeleteTitle"); }
  HRESULT MarkChapter(ULONG, ULONG, BOOL) override { return Note("MarkChapter"); }
  HRESULT MarkAngle(ULONG, ULONG, BOOL) override { return Note("MarkAngle"); }
  HRESULT MarkAudioStream(ULONG, ULONG, BOOL) override { return Note("MarkAudioStream"); }
  HRESULT MarkSubPictureStream(ULONG, ULONG, BOOL) override { return Note("MarkSubPictureStream"); }
  HRESULT SetMenuTVSystem(ULONG value) override {
    Note("SetMenuTVSystem " + std::to_string(value));
    return CCopyEngine::SetMenuTVSystem(value);
  }
  HRESULT GetTitleName(ULONG, BSTR*) override { return Note("GetTitleName"); }
  HRESULT GetChapterName(ULONG, ULONG, BSTR*) override { return Note("GetChapterName"); }
  HRESULT SetTitleName(ULONG, BSTR) override { return Note("SetTitleName"); }
  HRESULT Reset(BOOL) override { return Note("Reset"); }
  HRESULT Start() override { return Note("Start"); }
  HRESULT StartEx() override { return Note("StartEx"); }
  HRESULT Resume() override { return Note("Resume"); }
  HRESULT Stop() override { return Note("Stop"); }
  HRESULT Parse() override { return Note("Parse"); }
  HRESULT GetMenuSize(ULONGLONG*, ULONGLONG*) override { return Note("GetMenuSize"); }
  HRESULT SetTitleQuality(ULONG, ULONG) override { return Note("SetTitleQuality"); }
  HRESULT GetTitleQuality(ULONG, ULONG*) override { return Note("GetTitleQuality"); }
  HRESULT ResetTitleQuality() override { return Note("ResetTitleQuality"); }
  HRESULT ResetBitrate() override { return Note("ResetBitrate"); }
  HRESULT SetBitrate(ULONG, ULONG, ULONG) override { return Note("SetBitrate"); }
  HRESULT GetBitrate(ULONG, ULONG, ULONG*) override { return Note("GetBitrate"); }
  HRESULT SetPartitionSize(ULONGLONG) override { return Note("SetPartitionSize"); }
  HRESULT GetPartitionSize(ULONGLONG*) override { return Note("GetPartitionSize"); }
  HRESULT StartDiscLookup(ULONG_PTR, ULONG_PTR, ULONG_PTR, ULONG_PTR, ULONG_PTR) override { return Note("StartDiscLookup"); }
  HRESULT GetTitleSetSizes(ULONG, ULONGLONG*, ULONGLONG*) override { return Note("GetTitleSetSizes"); }

  // Public and separate from the script, so a test holding the engine can change what GetTitleSize
  // returns between two calls.
  HRESULT m_titleSizeAnswer = S_OK;

 private:
  HRESULT Note(const std::string& call) { return Note(call, m_script.answer); }
  // Logs before returning, so a refused operation leaves an entry too. The script name in front
  // keeps engines apart: A refusing a source and B taking it reads "A.SetSource", "B.SetSource".
  HRESULT Note(const std::string& call, HRESULT answer) {
    m_log->calls.push_back(m_script.name + "." + call);
    return answer;
  }

  EngineScript m_script;
  std::shared_ptr<ScriptedEngineLog> m_log;
};

// A probe list of scripted engines sharing one log.
inline std::vector<CopyEngineMaker> ScriptedProbeList(const std::vector<EngineScript>& scripts,
                                                      const std::shared_ptr<ScriptedEngineLog>& log) {
  std::vector<CopyEngineMaker> list;
  for (const EngineScript& script : scripts) {
    // The script is captured by value because the maker may run after the caller's vector is gone.
    // Each invocation builds a new engine from the same script, and only the log is shared between
    // them.
    list.push_back([script, log] { return std::make_unique<CScriptedEngine>(script, log); });
  }
  return list;
}
