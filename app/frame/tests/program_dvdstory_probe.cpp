#include "app/frame/tests/program_dvdstory_probe.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <QWindow>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app_settings.h"
#include "app/frame/main_frame.h"
#include "app/frame/tests/driver_settle.h"
#include "app/frame/tests/program_dvdoutput_probe.h"
#include "app/main_app.h"
#include "app/tasks/common_area.h"
#include "browser/collection/collection_container.h"
#include "browser/collection/collection_item.h"
#include "browser/collection/collection_list.h"
#include "browser/collection/collection_thumbnail_view.h"
#include "browser/thumbs/media_item_list.h"
#include "platform/win/pseudo_drives.h"
#include "library/media_library.h"
#include "platform/win/message_box.h"
#include "platform/win/module_path.h"
#include "playback/engine/timeline_element.h"
#include "skin/controls/graph_combo.h"
#include "skin/controls/graph_edit.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/progress_window.h"
#include "storyboard/dvd/dvd_output_wnd.h"
#include "browser/dialogs/task_dialogs.h"
#include "platform/ui/window/window_qt.h"
#include "skin/controls/time_code_edit.h"
#include "storyboard/editor/story_music_tab.h"
#include "storyboard/editor/story_settings_tab.h"
#include "storyboard/editor/story_tab_makers.h"
#include "storyboard/editor/story_tab_pages.h"
#include "storyboard/editor/storyboard_wnd.h"
#include "storyboard/model/story_project.h"

namespace {

namespace fs = std::filesystem;

// The pictures' and transitions' durations the project tab is given (whole
// frames of its 25 frames a second; a picture holds two transitions and a
// second).
constexpr int kStoryPictureMs = 2000;
constexpr int kStoryTransitionMs = 480;

// The volume label of the disc, and so the image's name.
constexpr const char* kStoryDiscLabel = "Story Disc";

// Where the disc image recorder puts its images: the user's documents
// folder.
std::string ImageWriterFolder() { return GetXdgUserFolder("XDG_DOCUMENTS_DIR", "Documents"); }

bool IsVideoPath(const std::string& path) {
  std::string extension = fs::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".mpg" || extension == ".mpeg" || extension == ".avi" || extension == ".mp4";
}

// The collection's clips, by kind, in the order shown.
struct StoryCollection {
  int pictures = 0;
  int videos = 0;
  std::vector<std::string> paths;
};

StoryCollection ReadCollection(CCollectionCommonWnd& container) {
  StoryCollection seen;
  CCollectionThumbnailView* view = container.GetBody() ? container.GetBody()->GetThumbnailView() : nullptr;
  if (view == nullptr) return seen;
  for (int i = 0; i < view->GetCurrentList()->GetCount(); ++i) {
    const std::string path = view->GetCurrentList()->GetAt(i)->GetPath();
    seen.paths.push_back(path);
    ++(IsVideoPath(path) ? seen.videos : seen.pictures);
  }
  return seen;
}

// A module button clicked, as the user clicks it.
void ClickModule(CMainFrame& frame, UINT command) {
  CGraphButton* button = frame.GetModuleButton(command);
  frame.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), BN_CLICKED),
                    reinterpret_cast<LPARAM>(button != nullptr ? button->GetSafeHwnd() : nullptr));
  QApplication::processEvents();
}

// The media pane's item `index` selected alone and the collection's Add
// File pressed.
void AddPaneItem(CMainApp& app, CCollectionCommonWnd& container, int index) {
  CMediaItemList* items = app.GetCurrentViewItems();
  if (items == nullptr) return;
  items->SelectOnly(index);
  container.GetTitleBar()->SendMessage(WM_COMMAND, MAKEWPARAM(ID_COLLECTION_ADD_FILE, BN_CLICKED), 0);
  QApplication::processEvents();
}

// Pictures of the current pane not in the collection yet, added one by
// one until the collection holds `wanted` pictures.
void AddPicturesUpTo(CMainApp& app, CCollectionCommonWnd& container, int wanted) {
  CMediaItemList* items = app.GetCurrentViewItems();
  CMediaLibrary* library = app.GetMediaLibrary();
  for (int i = 0; items != nullptr && library != nullptr && i < items->GetCount(); ++i) {
    const StoryCollection seen = ReadCollection(container);
    if (seen.pictures >= wanted) return;
    const std::string* path = library->GetMediaPath(items->GetAt(i));
    if (path == nullptr || IsVideoPath(*path) ||
        std::find(seen.paths.begin(), seen.paths.end(), *path) != seen.paths.end()) {
      continue;
    }
    AddPaneItem(app, container, i);
  }
}

// Answers the next file dialog with `file` (its folder chosen, its name
// typed) as the user answers it.
class FileDialogAnswer {
 public:
  explicit FileDialogAnswer(const std::string& file) : m_wanted(QString::fromStdString(file)) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
    m_timer.start(50);
  }
  ~FileDialogAnswer() { m_timer.stop(); }

 private:
  void Tick() {
    auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (files == nullptr) return;
    const QStringList chosen = files->selectedFiles();
    if ((!chosen.isEmpty() && chosen.front() == m_wanted) || ++m_tries > 60) {
      static_cast<QDialog*>(files)->accept();
      m_tries = 0;
    } else if (m_tries == 1) {
      files->setDirectory(QFileInfo(m_wanted).absolutePath());
    } else if (auto* name = files->findChild<QLineEdit*>("fileNameEdit")) {
      name->setText(QFileInfo(m_wanted).fileName());
    } else {
      files->selectFile(m_wanted);
    }
  }

  QString m_wanted;
  QTimer m_timer;
  int m_tries = 0;
};

// A left click in the middle of a button as the window system delivers it
// to the top-level window, which hands it to the widget under the point;
// false when the button is not what lies there (hidden or covered).
bool ClickShownButton(CWindow* button) {
  QWidget* widget = button != nullptr ? button->GetWidget() : nullptr;
  QWindow* top = widget != nullptr && widget->window() != nullptr ? widget->window()->windowHandle() : nullptr;
  if (top == nullptr || !widget->isVisible()) return false;
  const QPoint at = widget->mapTo(widget->window(), widget->rect().center());
  QWidget* under = widget->window()->childAt(at);
  const bool shown = under == widget || (under != nullptr && widget->isAncestorOf(under));
  QTest::mouseClick(top, Qt::LeftButton, Qt::NoModifier, at);
  return shown;
}

CStoryboardWnd* OpenEditor(CCollectionCommonWnd& container) {
  auto* panel = dynamic_cast<CCommonArea*>(container.GetTaskPanel());
  if (panel == nullptr) return nullptr;
  panel->OnOK();
  QApplication::processEvents();
  return dynamic_cast<CStoryboardWnd*>(CWindow::FromHandle(panel->GetCurrentTaskPage()));
}

// The project as the run prints it: its clips by kind, its music (the
// music tab's checked entries, which a loaded project fills and the render
// lays on the music track), transitions, length and the chapter starts it
// gives a disc.
std::string ProjectLine(CStoryProject& project, int music) {
  int pictures = 0, videos = 0, others = 0;
  for (int i = 0; i < project.GetClipCount(); ++i) {
    const CTimelineElement* clip = project.GetClip(i);
    if (clip == nullptr) continue;
    if (clip->kind == kKindMediaClip) {
      ++pictures;
    } else if (clip->kind == kKindVideoClip) {
      ++videos;
    } else {
      ++others;
    }
  }
  int transitions = 0;
  while (project.GetTrackElement(CStoryProject::kTransitionTrack, transitions) != nullptr) ++transitions;
  SStoryChapter chapters[99] = {};
  int count = 0;
  if (project.GetChapterTimes(chapters, &count, 99) < 1) count = 0;
  std::string starts;
  for (int i = 0; i < count; ++i) {
    starts += (i ? "," : "") + std::to_string(chapters[i].start / 10000);
  }
  return "clips " + std::to_string(project.GetClipCount()) + " pictures " + std::to_string(pictures) + " videos " +
         std::to_string(videos) + " others " + std::to_string(others) + " music " + std::to_string(music) +
         " transitions " + std::to_string(transitions) + " length " + std::to_string(project.GetTotalLength()) +
         " chapters " + std::to_string(count) + " at " + (starts.empty() ? "-" : starts);
}

}  // namespace

bool FillDvdStoryCollection(CMainApp& app, CMainFrame& frame, CCollectionCommonWnd& container,
                            const std::string& video, const std::string& music) {
  if (container.GetTitleBar() == nullptr || app.GetMediaLibrary() == nullptr) {
    std::printf("dvd story collection missing\n");
    return false;
  }
  AddPicturesUpTo(app, container, 3);
  // The video from the Video module's pane; the task stays open.
  ClickModule(frame, ID_MODULE_VIDEO);
  int at = -1;
  SettleUntil(
      [&] {
        CMediaItemList* items = app.GetCurrentViewItems();
        for (int i = 0; items != nullptr && i < items->GetCount(); ++i) {
          const std::string* path = app.GetMediaLibrary()->GetMediaPath(items->GetAt(i));
          if (path != nullptr && fs::path(*path) == fs::path(video)) {
            at = i;
            return true;
          }
        }
        return false;
      },
      10000);
  if (at >= 0) AddPaneItem(app, container, at);
  ClickModule(frame, ID_MODULE_PHOTO);
  SettleUntil([&] { return app.GetCurrentViewItems() != nullptr && app.GetCurrentViewItems()->GetCount() > 0; }, 10000);
  AddPicturesUpTo(app, container, 6);
  const StoryCollection seen = ReadCollection(container);
  int videoAt = -1;
  for (std::size_t i = 0; i < seen.paths.size(); ++i) {
    if (IsVideoPath(seen.paths[i])) videoAt = static_cast<int>(i);
  }
  std::printf("dvd story collection clips %zu pictures %d videos %d video at %d task %d shown %d\n", seen.paths.size(),
              seen.pictures, seen.videos, videoAt, app.GetCurrentProjectType(),
              container.IsWindowVisible() ? 1 : 0);
  if (seen.pictures != 6 || seen.videos != 1) return false;

  // The music tab's Import, the open dialog answered with the file.
  CStoryboardWnd* editor = OpenEditor(container);
  if (editor == nullptr) {
    std::printf("dvd story editor missing\n");
    return false;
  }
  editor->SendMessage(WM_COMMAND, MAKEWPARAM(CStoryboardWnd::kMusicTabCommand, BN_CLICKED), 0);
  QApplication::processEvents();
  CStoryMusicTab* tab = GetStoryMusicTab(editor->GetTab(CStoryTabFactory::kMusicTab));
  if (tab == nullptr) {
    std::printf("dvd story music tab missing\n");
    return false;
  }
  const int before = tab->GetMusicList().GetCount();
  // The Import button pressed with the mouse where the tab shows it: the
  // click reaches whatever the user sees at that point.
  bool underPointer = false;
  {
    FileDialogAnswer answer(music);
    underPointer = ClickShownButton(tab->GetButton("Import"));
  }
  QApplication::processEvents();
  std::printf("dvd story music import button under the pointer %d\n", underPointer ? 1 : 0);
  const std::vector<SStoryMusicEntry> checked = tab->GetCheckedEntries();
  const bool listed = std::any_of(checked.begin(), checked.end(),
                                  [&](const SStoryMusicEntry& entry) { return fs::path(entry.path) == fs::path(music); });
  std::printf("dvd story music imported %d checked %zu listed %d\n", tab->GetMusicList().GetCount() - before,
              checked.size(), listed ? 1 : 0);
  // Short clips keep the renders quick: the project tab's durations typed
  // (transitions first, so that each value passes the checks against the
  // other) and Apply, its dialog answered with OK (to all clips).
  editor->SendMessage(WM_COMMAND, MAKEWPARAM(CStoryboardWnd::kProjectTabCommand, BN_CLICKED), 0);
  QApplication::processEvents();
  CStorySettingsTab* settings = GetStorySettingsTab(editor->GetTab(CStoryTabFactory::kProjectTab));
  CStoryProject* project = app.GetStoryProject();
  if (settings == nullptr || project == nullptr || settings->GetTimeField(CStorySettingsTab::kImageField) == nullptr ||
      settings->GetTimeField(CStorySettingsTab::kTransitionField) == nullptr) {
    std::printf("dvd story settings tab missing\n");
    return false;
  }
  const int lengthBefore = project->GetTotalLength();
  settings->GetTimeField(CStorySettingsTab::kTransitionField)->SetTimeMs(kStoryTransitionMs, TRUE);
  settings->GetTimeField(CStorySettingsTab::kImageField)->SetTimeMs(kStoryPictureMs, TRUE);
  bool answered = false;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* widget = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    auto* dialog = widget != nullptr ? dynamic_cast<CPrjApplyDlg*>(WindowFromWidget(widget)) : nullptr;
    if (dialog == nullptr || answered) return;
    answered = true;
    dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  answer.start(20);
  settings->SendMessage(WM_COMMAND, MAKEWPARAM(CStorySettingsTab::kApply, BN_CLICKED), 0);
  answer.stop();
  QApplication::processEvents();
  std::printf("dvd story durations applied %d length %d before %d fields %d %d\n", answered ? 1 : 0,
              project->GetTotalLength(), lengthBefore,
              settings->GetTimeField(CStorySettingsTab::kImageField)->GetTimeMs(),
              settings->GetTimeField(CStorySettingsTab::kTransitionField)->GetTimeMs());
  // Back to the collection: the editor's own run opens it again.
  editor->SendMessage(WM_COMMAND, MAKEWPARAM(CStoryboardWnd::kBackCommand, BN_CLICKED), 0);
  QApplication::processEvents();
  return listed;
}

namespace {

// Runs the event loop while the output page is busy (for at most
// `limitMs`), printing a line whenever the render's shown position has
// moved since the last look: a slow machine keeps talking, while a render
// that stalls goes quiet, and the test's wait then prints every thread's
// stack.
void WaitWhileOutputMoves(CDVDOutputWnd& output, int limitMs) {
  QElapsedTimer clock;
  clock.start();
  long long shown = -1;
  while (output.IsBusy() && clock.elapsed() < limitMs) {
    SettleUntil([&output] { return !output.IsBusy(); }, 10000);
    const CProgressWindow* progress = output.GetProgressWindow();
    const long long at = progress ? static_cast<long long>(progress->GetCurrent()) : -1;
    if (at != shown && output.IsBusy()) {
      shown = at;
      std::printf("dvd story output busy %lld s position %lld\n", static_cast<long long>(clock.elapsed() / 1000), at);
    }
  }
}

}  // namespace

bool WriteDvdStoryDisc(CMainApp& app, CMainFrame& frame, CCollectionCommonWnd& container,
                       const std::string& projectFile) {
  // Load Project on the collection's title bar: the open dialog answered
  // with the file, the question about the collection's clips with Yes.
  std::vector<std::string> boxes;
  const MessageBoxHandler previous = SetMessageBoxHandler(
      DvdOutputEndBoxByClick([&boxes](HWND, const std::string& text, const std::string&, UINT type) {
        boxes.push_back(text);
        return (type & 0xF) == MB_YESNO ? IDYES : IDOK;
      }));
  {
    FileDialogAnswer answer(projectFile);
    container.GetTitleBar()->SendMessage(WM_COMMAND, MAKEWPARAM(ID_COLLECTION_LOAD_PROJECT, BN_CLICKED), 0);
  }
  QApplication::processEvents();
  const StoryCollection loaded = ReadCollection(container);
  std::printf("dvd story loaded clips %zu pictures %d videos %d questions %zu\n", loaded.paths.size(), loaded.pictures,
              loaded.videos, boxes.size());
  boxes.clear();
  CStoryboardWnd* editor = OpenEditor(container);
  CStoryProject* project = app.GetStoryProject();
  if (editor == nullptr || project == nullptr) {
    std::printf("dvd story editor missing\n");
    SetMessageBoxHandler(previous);
    return false;
  }
  CStoryMusicTab* musicTab = GetStoryMusicTab(editor->GetTab(CStoryTabFactory::kMusicTab));
  const int music = musicTab != nullptr ? static_cast<int>(musicTab->GetCheckedEntries().size()) : -1;
  std::printf("dvd story project %s\n", ProjectLine(*project, music).c_str());
  editor->SendMessage(WM_COMMAND, MAKEWPARAM(CStoryboardWnd::kNextCommand, BN_CLICKED), 0);
  QApplication::processEvents();
  auto* output = dynamic_cast<CDVDOutputWnd*>(CWindow::FromHandle(frame.GetTaskPage(frame.GetCurrentTaskPage())));
  if (output == nullptr) {
    std::printf("dvd story output page missing\n");
    SetMessageBoxHandler(previous);
    return false;
  }
  // The themes load on the page's first timer; the first template's page
  // is the menu.
  SettleUntil([output] { return output->GetThemeList() != nullptr && !output->IsPreviewDirty(); }, 5000);
  ProbeDvdOutputPage(*output);
  // A blank DVD+RW pseudo-recorder named by CORVALA_EXTRA_RECORDERS takes
  // the disc; without one the disc image writer does.
  const std::optional<PseudoDrive> pseudo = FindPseudoDrive(kFirstPseudoDriveLetter);
  const bool toDrive = pseudo && pseudo->spec.kind == PseudoRecorderKind::kStdio;
  const char letter = toDrive ? kFirstPseudoDriveLetter : 'A';
  int recorder = -1;
  for (std::size_t i = 0; i < output->GetRecorders().size(); ++i) {
    if (output->GetRecorders()[i].letter == letter) recorder = static_cast<int>(i);
  }
  std::printf("dvd story recorder %c found %d\n", letter, recorder >= 0 ? 1 : 0);
  if (recorder < 0) {
    std::printf("dvd story no image writer\n");
    SetMessageBoxHandler(previous);
    return false;
  }
  output->GetCombo(CDVDOutputWnd::kDeviceComboId)->SetCurSel(recorder);
  output->SendMessage(WM_COMMAND, MAKEWPARAM(CDVDOutputWnd::kDeviceComboId, CBN_SELCHANGE), 0);
  // The page offers the format chosen last in the movie's settings, which
  // an earlier export to a file may have made VCD: DVD is chosen.
  output->GetCombo(CDVDOutputWnd::kVideoFormatComboId)->SetCurSel(0);
  output->SendMessage(WM_COMMAND, MAKEWPARAM(CDVDOutputWnd::kVideoFormatComboId, CBN_SELCHANGE), 0);
  const std::string label = kStoryDiscLabel;
  output->GetEdit(CDVDOutputWnd::kLabelEditId)->SetWindowText(label);
  QElapsedTimer clock;
  clock.start();
  output->SendMessage(WM_COMMAND, MAKEWPARAM(CDVDOutputWnd::kOutputCommand, BN_CLICKED), 0);
  WaitWhileOutputMoves(*output, 300000);
  SetMessageBoxHandler(previous);
  const std::string folder = app.GetSettings() ? app.GetSettings()->TempPath + "/DVD" : std::string();
  // The pseudo-recorder's disc is its file, an image from its first byte.
  const std::string image = toDrive ? pseudo->spec.path : ImageWriterFolder() + "/" + label + ".iso";
  std::printf("dvd story disc boxes %zu last %s kind %d menu %d format %d tv %d chapters %d seconds %.1f\n",
              boxes.size(), boxes.empty() ? "-" : boxes.back().c_str(), output->GetOutputKind(),
              output->GetCreateMenu(), output->GetCombo(CDVDOutputWnd::kVideoFormatComboId)->GetCurSel() + 1,
              output->GetCombo(CDVDOutputWnd::kTvFormatComboId)->GetCurSel() + 1, output->GetChapterCount(),
              clock.elapsed() / 1000.0);
  std::printf("dvd story disc folder %s exists %d\n", folder.c_str(), fs::exists(fs::path(folder) / "VIDEO_TS") ? 1 : 0);
  std::printf("dvd story disc image %s exists %d\n", image.c_str(), fs::exists(image) ? 1 : 0);
  output->SendMessage(WM_COMMAND, MAKEWPARAM(CDVDOutputWnd::kBackCommand, BN_CLICKED), 0);
  QApplication::processEvents();
  editor->SendMessage(WM_COMMAND, MAKEWPARAM(CStoryboardWnd::kBackCommand, BN_CLICKED), 0);
  QApplication::processEvents();
  // The image is written straight from the parts: no VIDEO_TS folder.
  return fs::exists(image) && !fs::exists(fs::path(folder) / "VIDEO_TS");
}
