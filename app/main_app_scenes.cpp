// The application object's video scene commands: scene detection with its
// progress window, the way into a video's scene list ("Scene Manager") and
// back to the video ("Back To Movie").

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "app/browser_panes.h"
#include "app/library_callbacks.h"
#include "app/main_app.h"
#include "app/main_frame_host.h"
#include "imaging/core/my_error.h"
#include "platform/win/trace_file.h"
#include "library/items/image_holder.h"
#include "library/items/media_item.h"
#include "library/media_id.h"
#include "library/media_library.h"
#include "library/scenes/scene_manager.h"
#include "library/scenes/video_frame_source_factory.h"
#include "library/storage/media_kind.h"
#include "library/tree/media_tree.h"

namespace {

// Scene pictures fit this square.
constexpr int kScenePictureSide = 96;
// The library's view source value that shows the scene list.
constexpr std::int32_t kSceneListSource = static_cast<std::int32_t>(0x80000001u);
// The media pane's layout of a scene list.
constexpr int kSceneListLayout = 100;
// Navigate's move to the bottom of the view.
constexpr int kNavigateBottom = 2;

// The detector's progress on the progress window; the user's cancel stops
// the detection (the window answers FALSE from then on).
class CSceneProgress : public IFrameSourceProgress {
 public:
  explicit CSceneProgress(ILibraryProgressWindow* window) : m_window(window) {}
  bool Report(int elapsedMs, int lengthMs) override {
    if (m_window == nullptr || lengthMs <= 0) return true;
    const DWORD elapsed = elapsedMs > 0 ? static_cast<DWORD>(elapsedMs) : 0;
    return m_window->SetPos(elapsed, static_cast<DWORD>(lengthMs)) != FALSE;
  }

 private:
  ILibraryProgressWindow* m_window;
};

}  // namespace

std::unique_ptr<CVideoFrameSource> CMainApp::CreateSceneSource(const std::string& path,
                                                               IFrameSourceProgress* progress, int startMs,
                                                               int durationMs) {
  return CreateVideoFrameSource(path, progress, kScenePictureSide, kScenePictureSide, startMs, durationMs, 0);
}

void CMainApp::ScrollMediaPaneToEnd() {
  if (IMediaPane* pane = MediaPaneOf(GetBrowserPanes())) pane->Navigate(kNavigateBottom);
}

void CMainApp::DetectVideoScenes(std::int32_t media) {
  if (m_library == nullptr || media == kNoMediaId) return;
  const std::int32_t video = RecordIndexOf(media);
  CSceneManager* scenes = m_library->GetSceneManager(0);
  m_library->BuildSceneList(video, -1);
  // A damaged scene index leaves the video closed: nothing is detected
  // over it, so the file is not replaced.
  if (scenes == nullptr || scenes->GetOpenVideo() != video) return;
  if (scenes->GetSceneCount(-1) > 0) {
    RefreshMediaPane();
    return;
  }

  const std::unique_ptr<CMediaItem> item = m_library->CreateItem(video);
  const std::string* path = m_library->GetMediaPath(video);
  if (!item || path == nullptr) return;
  const int startMs = item->m_info.m_start;
  const int durationMs = item->m_info.m_duration;
  scenes->SetFirstValue(1);

  std::unique_ptr<ILibraryProgressWindow> progress;
  if (m_services.progressWindows) {
    progress = m_services.progressWindows(LibraryProgressKind::SceneDetecting, m_frame ? m_frame->GetHwnd() : nullptr);
  }
  CSceneProgress report(progress.get());
  std::unique_ptr<CVideoFrameSource> source = CreateSceneSource(*path, &report, startMs, durationMs);
  // No detector for this kind of file: nothing happens.
  if (!source) return;

  if (progress) progress->SetPos(0, 100);
  int found = 0;
  try {
    for (int i = 0;; ++i) {
      std::unique_ptr<CImageHolder> scene = source->NextScene();
      if (!scene) break;
      scenes->InsertScene(-1, *scene);
      m_library->AppendSceneToList(video, i);
      ++found;
      IBrowserPanes* panes = GetBrowserPanes();
      if (i == 0) {
        if (IMediaPane* pane = MediaPaneOf(panes)) pane->SetLayout(kSceneListLayout, 0, 0);
      }
      ScrollMediaPaneToEnd();
      if (panes != nullptr) panes->UpdateFrameNow();
    }
  } catch (const EMyError& error) {
    WriteTrace(0, "Scene detection of %s stopped: %s\n", path->c_str(),
               error.GetMessage() != nullptr ? error.GetMessage() : "");
    source.reset();
    progress.reset();
    RefreshMediaPane();
    return;
  } catch (const std::exception& error) {
    WriteTrace(0, "Scene detection of %s stopped: %s\n", path->c_str(), error.what());
    source.reset();
    progress.reset();
    RefreshMediaPane();
    return;
  }

  if (progress) progress->SetPos(100, 100);
  // The last scene runs to the end of the clip (its start plus its
  // duration: scene times are times in the file).
  if (found > 0) {
    const std::int64_t end = static_cast<std::int64_t>(startMs) + durationMs;
    scenes->SetSceneEnd(-1, found - 1, end > INT32_MAX ? INT32_MAX : static_cast<int>(end));
  }
  scenes->CommitPictures(-1);
  source.reset();
  progress.reset();
  scenes->Close(false);
  RefreshMediaPane();
}

void CMainApp::OpenVideoScenes(int flag) {
  IBrowserPanes* panes = GetBrowserPanes();
  IMediaPane* pane = MediaPaneOf(panes);
  if (m_library == nullptr || pane == nullptr) return;
  if (flag == 0) {
    const std::int32_t media = pane->GetFirstSelectedId();
    if (media < 0 || m_library->GetMediaKind(media) != kMediaKindVideo) return;
    IMediaTreeView* tree = MediaTreeViewOf(panes);
    if (tree != nullptr && tree->IsTreeVisible()) {
      // The tree's selection of the video's item lists its scenes.
      tree->ShowVideoItem(media);
      return;
    }
    m_library->SetViewSource(kSceneListSource);
    DetectVideoScenes(media);
    return;
  }
  if (flag == 1) {
    const std::int32_t first = pane->GetFirstId();
    if (!IsSceneId(first)) return;
    const std::int32_t video = SceneVideoIndex(first);
    m_library->SetMediaMark(video, 1);
    const int node = m_library->GetMediaTree()->FindMediaNode(video);
    pane->UseSpecialLayout(false);
    SelectTreeNode(node);
  }
}
