// The clip dialogs against a fake storyboard: the transition and text clip
// forms with their ranges, checks and the one-frame rule of OK, a clamped
// duration left alone, the picture and video dialogs' texts, the video
// dialog's trims at once and its refusals, and SetClip's refusal outside
// the main track. Times are driven by the step commands.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "browser/collection/collection_task_links.h"
#include "browser/dialogs/clips/clip_info_dlg.h"
#include "browser/dialogs/clips/clip_texts.h"
#include "browser/dialogs/clips/media_clip_info_dlgs.h"
#include "imaging/model/image_buffer.h"
#include "platform/ui/controls/edit.h"
#include "testing/ui/gui_test_environment.h"
#include "platform/win/message_box.h"
#include "resources/strings/string_table.h"
#include "skin/controls/image_static.h"
#include "skin/controls/time_code_edit.h"
#include "skin/package/wui_package.h"
#include "skin/pages/graph_text_button.h"
#include "skin/pages/skin_resources.h"
#include "testing/test_support.h"
#include "testing/ui/golden_image.h"
#include "testing/ui/program_look.h"

namespace {

// An in-memory project with a picture at index 0, a text clip at 1 and a video at 2. Calls that
// change something are written to log as text, so a test can compare both what was done and in
// which order.
struct FakeStory : CMemoryStoryProject {
  FakeStory() {
    // Picture, text, video.
    for (int kind : {kStoryElementPicture, kStoryElementText, kStoryElementVideo}) {
      // The order of the kinds fixes the indexes the tests use and must match the order of
      // timings.
      Element element;
      element.kind = kind;
      Elements().push_back(element);
    }
  }
  bool GetElementTiming(int index, StoryElementTiming* timing) const override {
    // The range test comes before the lookup because operator[] on a vector does not check its
    // index.
    if (index < 0 || index >= GetClipCount()) return false;
    *timing = timings[static_cast<std::size_t>(index)];
    return true;
  }
  std::string GetClipName(int index) const override { return index == 1 ? "Title Clip" : "clip"; }
  double GetClipFrameRate(int) const override { return 25.0; }
  // 2500 by default, deliberately above the 2 seconds at which the edits' own range starts: a time
  // of 2000 passes the range and can fail on this minimum alone.
  std::uint32_t GetMinClipDuration(int) const override { return minClip; }
  std::uint32_t GetMinTransitionLength() const override { return 500; }
  // Transition 0 leads into clip 1 and transition 1 follows clip 2. The tests reach the first with
  // index 1 and the second with index 3, one past the last clip.
  int GetInTransition(int index) const override { return index == 1 ? 0 : -1; }
  int GetOutTransition(int index) const override { return index == 2 ? 1 : -1; }
  bool GetTransitionInfo(int transition, int* type, StoryElementTiming* timing) const override {
    if (transition < 0 || transition > 1) return false;
    *type = transitionType;
    *timing = StoryElementTiming{4000, transitionDuration};
    return true;
  }
  // The lower limit of 80 ms is two frames at 25 frames per second. The upper one is a field, so a
  // test can move it close to the current duration.
  bool GetTransitionLimits(int transition, std::uint32_t* minimum, std::uint32_t* maximum) const override {
    if (transition < 0) return false;
    *minimum = 80;
    *maximum = transitionMax;
    return true;
  }
  void SetTransitionDuration(int transition, std::uint32_t ms) override {
    log.push_back("transition " + std::to_string(transition) + " " + std::to_string(ms));
  }
  // Logs each trim, but stores the video's alone, turning the out-point into a length: 2000 to
  // 21000 becomes in-point 2000, length 19000. The source length is carried over. timings stays
  // unchanged, so preview positions after a trim still come from the original start and duration.
  bool TrimClip(int index, std::uint32_t in, std::uint32_t out) override {
    log.push_back("trim " + std::to_string(index) + " " + std::to_string(in) + " " + std::to_string(out));
    if (index == 2) trim = StoryClipTrim{in, out - in, trim.sourceLengthMs};
    return true;
  }
  bool GetClipTrim(int index, StoryClipTrim* value) const override {
    // The picture and the text clip have no stored trim here; the caller's value is left
    // untouched.
    if (index != 2) return false;
    *value = trim;
    return true;
  }
  // The picture alone has a title style and an effect. Style 20 is shown as "Two line title" and
  // effect 3 as "Increase Brightness"; the video's -1 gives "None" for both.
  int GetElementTitleStyle(int index) const override { return index == 0 ? 20 : -1; }
  int GetElementEffect(int index) const override { return index == 0 ? 3 : -1; }
  bool GetPictureClipInfo(int, StoryPictureClipInfo* info) const override {
    *info = StoryPictureClipInfo{"/pictures/a.jpg", 5120, 1, 640, 480};
    return true;
  }
  bool GetVideoClipInfo(int, StoryVideoClipInfo* info) const override {
    *info = video;
    return true;
  }
  void SetModified(bool modified) override { log.push_back(modified ? "modified" : "unmodified"); }

  // Start and duration of each clip in milliseconds. 5010 is no multiple of the 40 ms frame, which
  // lets the picture test tell the stored duration from the shown one.
  std::vector<StoryElementTiming> timings{{0, 5010}, {5000, 3000}, {8000, 20000}};
  std::uint32_t minClip = 2500;
  int transitionType = 2;
  std::uint32_t transitionDuration = 1000;
  std::uint32_t transitionMax = 3000;
  // In-point, length and source length: the video opens with its start at 1000 and its end at
  // 21000, in a source of 60000.
  StoryClipTrim trim{1000, 20000, 60000};
  // The length given here, 3725960, differs from the trim's 60000, so the test can tell the
  // displayed length from the one that limits the end. The size of 5121 is one byte over 5 KB and
  // must show as 6 KB.
  StoryVideoClipInfo video{"/videos/v.mpg", 5121, 3725960, 256, 720, 576, 25.0, 2, 48000, 16, 2, 2, true};
  std::vector<std::string> log;
};

// Writes its refreshes into the story's log, so one list shows how view updates and project
// changes follow each other.
struct FakeStrip : IStoryStripView {
  explicit FakeStrip(FakeStory& story) : story(story) {}
  IStoryProject* GetStoryProject() override { return &story; }
  void RefreshScroll() override { story.log.push_back("scroll"); }
  void RefreshPreview(std::uint32_t position) override { story.log.push_back("preview " + std::to_string(position)); }
  FakeStory& story;
};

// Skin folder, text loader, beep handler and package folder are set for the whole process, not per
// dialog. SetUp prepares them before a test creates its dialogs.
class ClipDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSkinFolder(CORVALA_UI_DIR);
    SetSkinTextLoader(&LoadResStringInto);
    // A refused step sounds a message beep; counting the calls makes refusals testable without
    // sound. The handler captures this fixture, so TearDown must put the previous one back before
    // the fixture is gone.
    m_previousBeep = SetMessageBeepHandler([this](UINT) { ++beeps; });
    // A small fixture package: one picture per slot 0-3.
    const std::filesystem::path folder = corvala::testing::MakeTempDir("albumres");
    std::vector<std::unique_ptr<CImageBuffer>> pictures;
    std::vector<const CBaseImage*> entries;
    for (int i = 0; i < 4; ++i) {
      // The height identifies the slot: 40, 44, 48 and 52 for slots 0 to 3. Transition type 2 is
      // therefore recognised by 48 and effect 3 by 52.
      pictures.push_back(std::make_unique<CImageBuffer>(96, 40 + 4 * i, 24));
      // entries holds plain pointers; pictures has to keep the buffers alive until both packages
      // are written.
      entries.push_back(pictures.back().get());
    }
    for (const char* package : {"TransRes", "EffectRes"}) {
      ASSERT_TRUE(WriteClipPackage((folder / package).string(), entries));
    }
    SetClipPackageFolder(folder.string());
  }
  void TearDown() override {
    SetMessageBeepHandler(m_previousBeep);
    SetClipPackageFolder({});
  }

  FakeStory story;
  // strip refers to story and must stay declared after it.
  FakeStrip strip{story};
  int beeps = 0;
  MessageBeepHandler m_previousBeep;
};

// Runs on the built packages instead of the fixture's small ones. The first and the last slot must
// load, while the slot equal to the count and slot -1 must give null, which pins the count from
// both sides.
TEST(ClipPackages, TheBuiltPackagesHoldOnePicturePerType) {
  SetClipPackageFolder(CORVALA_ALBUM_RES_DIR);
  for (const auto& [package, count] : {std::pair<const char*, int>{"TransRes", 59}, {"EffectRes", 23}}) {
    for (int slot : {0, count - 1}) {
      const std::unique_ptr<CBaseImage> picture = LoadClipPackagePicture(package, slot);
      ASSERT_NE(picture, nullptr) << package << " " << slot;
      EXPECT_EQ(picture->GetWidth(), 64);
      EXPECT_EQ(picture->GetHeight(), 48);
    }
    EXPECT_EQ(LoadClipPackagePicture(package, count), nullptr) << package;
    EXPECT_EQ(LoadClipPackagePicture(package, -1), nullptr) << package;
  }
  // The folder setting would otherwise carry over into later tests.
  SetClipPackageFolder({});
}

TEST(ClipTexts, Formats) {
  SetSkinTextLoader(&LoadResStringInto);
  // Sizes are rounded up to whole units of 1024 bytes: 5000 is 4.9 and gives 5, 5120 is exactly 5,
  // and one byte more gives 6.
  EXPECT_EQ(FormatClipKilobytes(5000), "5 KB");
  EXPECT_EQ(FormatClipKilobytes(5120), "5 KB");
  EXPECT_EQ(FormatClipKilobytes(5121), "6 KB");
  // The last group counts frames of 40 ms: 3725960 is 1 hour, 2 minutes, 5 seconds and 960 ms, and
  // 960 / 40 is 24.
  EXPECT_EQ(FormatClipSourceLength(3725960), "01:02:05.24");
  EXPECT_EQ(FormatClipSourceLength(1999), "00:00:01.25");
  // Hours have at least two digits but are not cut to two.
  EXPECT_EQ(FormatClipSourceLength(100u * 3600000u), "100:00:00.00");
  // The first three rows share code 256, where the variant decides the name: 2, 1 and 7 give
  // MPEG_1, MPEG_2 and Unknown. The scene flag adds the suffix.
  const struct {
    int code, variant;
    bool scene;
    const char* name;
  } videos[] = {{256, 2, true, "MPEG_1(Scene)"}, {256, 1, false, "MPEG_2"}, {256, 7, false, "Unknown"},
                {257, 0, false, "AVI file"},     {258, 0, false, "WMV file"}, {259, 0, false, "Unknown"},
                {289, 0, false, "Quick time file"}};
  for (const auto& v : videos) EXPECT_EQ(VideoTypeName(v.code, v.variant, v.scene), v.name) << v.code;
  // The type codes have gaps; 2 lies between known codes and must still come out as "Unknown".
  const struct {
    int type;
    const char* name;
  } pictures[] = {{0, "Bitmap file"}, {1, "Jpeg file"}, {4, "TGA file"}, {5, "PCX file"},
                  {16, "Gif file"},   {17, "Png file"},  {18, "Tiff file"}, {2, "Unknown"}};
  for (const auto& p : pictures) EXPECT_EQ(PictureTypeName(p.type), p.name) << p.type;
  EXPECT_EQ(TitleKindName(-1), "None");
  EXPECT_EQ(TitleKindName(17), "One line title");
  EXPECT_EQ(TitleKindName(18), "Two line title");
  EXPECT_EQ(TitleKindName(26), "Multi line title");
  // 22 and 58 are the last slots of the 23 effects and 59 transitions, so the names reach as far
  // as the pictures do.
  EXPECT_EQ(EffectName(22), "Sharpen");
  EXPECT_EQ(TransitionName(58), "Lens From Top And Bottom");
  EXPECT_EQ(AudioAttributesText(44100, 16, 1), "44100Hz, 16Bit, Mono");
  EXPECT_EQ(AudioFormatName(1), "AC3 audio");
}

// Follows a transition from SetClip to the project. With no field focused the step moves one
// frame, 1000 to 1040, and OK writes the new duration, previews at the transition's start of 4000
// and marks the project modified, in that order.
TEST_F(ClipDialogsTest, TransitionSteppedUpOneFrameAndApplied) {
  CClipInfoDlg dialog(strip, nullptr);
  EXPECT_EQ(dialog.SetClip(1, 1), 1);
  ASSERT_TRUE(dialog.CreateModeless());
  EXPECT_EQ(dialog.GetWindowText(), "Transition Effect");
  EXPECT_EQ(dialog.GetDlgItemText(IDC_CLIP_NAME), "Wipe Wide Right");
  ASSERT_NE(dialog.GetTransitionPicture(), nullptr);
  // 48 is the height of slot 2, the fake's transition type.
  EXPECT_EQ(dialog.GetTransitionPicture()->GetHeight(), 48);
  EXPECT_NE(dialog.GetPicture()->GetImage(), nullptr);
  CClipTimeControl& time = dialog.GetTimeControl();
  CTimeCodeEdit* edit = time.GetEdit();
  EXPECT_EQ(edit->GetTimeMs(), 1000);
  EXPECT_EQ(edit->GetMinTime(), 80);
  // The edit's own range ends at 5 minutes although the project allows this transition 3000; the
  // project's limit is not part of the edit's range.
  EXPECT_EQ(edit->GetMaxTime(), 300000);
  // Geometry: 6 pixels right of "Duration:", 100 x 20, buttons 7..16 right.
  RECT label{};
  dialog.GetDlgItemRect(IDC_CLIP_DURATION_LABEL, &label);
  EXPECT_EQ(time.GetEditRect().left, label.right + 6);
  EXPECT_EQ(time.GetEditRect().right - time.GetEditRect().left, 100);
  EXPECT_EQ(time.GetEditRect().bottom - time.GetEditRect().top, 20);
  EXPECT_EQ(time.GetUpRect().left, time.GetEditRect().right + 7);
  EXPECT_EQ(time.GetDownRect().bottom, time.GetEditRect().bottom);

  dialog.SendMessage(WM_COMMAND, IDC_CLIP_STEP_UP, 0);
  EXPECT_EQ(edit->GetTimeMs(), 1040);
  dialog.SendMessage(WM_COMMAND, IDC_CLIP_OK, 0);
  EXPECT_EQ(dialog.GetResult(), IDOK);
  EXPECT_EQ(story.log, (std::vector<std::string>{"transition 0 1040", "preview 4000", "modified"}));
}

// One frame up from the shown time lies above the maximum of 1020, so the step is refused with a
// beep and the edit keeps its time. OK then writes nothing, although 1010 cannot be shown exactly:
// a difference below one frame does not count as a change in this dialog.
TEST_F(ClipDialogsTest, TransitionLimitsRefuseWithABeepAndOkWithoutChangeChangesNothing) {
  story.transitionDuration = 1010;  // no whole number of frames
  story.transitionMax = 1020;
  CClipInfoDlg dialog(strip, nullptr);
  dialog.SetClip(3, 1);  // the transition after the last clip
  ASSERT_TRUE(dialog.CreateModeless());
  EXPECT_EQ(dialog.GetTransition(), 1);
  CTimeCodeEdit* edit = dialog.GetTimeControl().GetEdit();
  const int shown = edit->GetTimeMs();
  dialog.SendMessage(WM_COMMAND, IDC_CLIP_STEP_UP, 0);
  EXPECT_EQ(edit->GetTimeMs(), shown);
  EXPECT_EQ(beeps, 1);
  dialog.SendMessage(WM_COMMAND, IDC_CLIP_OK, 0);
  EXPECT_EQ(dialog.GetResult(), IDOK);
  EXPECT_TRUE(story.log.empty());
}

// Checks that a clip's minimum holds inside the edit's wider range. A step to 2000 is allowed by
// the range but lies below 2500, so it beeps and the edit stays at 3000.
TEST_F(ClipDialogsTest, TextClipKeepsItsMinimumAndTrimsOnOk) {
  CClipInfoDlg dialog(strip, nullptr);
  dialog.SetClip(1, 0);
  ASSERT_TRUE(dialog.CreateModeless());
  EXPECT_EQ(dialog.GetWindowText(), "Clip Info");
  EXPECT_EQ(dialog.GetDlgItemText(IDC_CLIP_NAME), "Title Clip");
  CTimeCodeEdit* edit = dialog.GetTimeControl().GetEdit();
  EXPECT_EQ(edit->GetMinTime(), 2000);
  EXPECT_EQ(edit->GetMaxTime(), 600000);
  // The seconds field steps: 3 s down to 2 s is below the clip's minimum.
  edit->SetLastFocusedField(edit->GetField(CTimeCodeEdit::kSeconds));
  dialog.SendMessage(WM_COMMAND, IDC_CLIP_STEP_DOWN, 0);
  EXPECT_EQ(edit->GetTimeMs(), 3000);
  EXPECT_EQ(beeps, 1);
  dialog.SendMessage(WM_COMMAND, IDC_CLIP_STEP_UP, 0);
  EXPECT_EQ(edit->GetTimeMs(), 4000);
  // Esc changes nothing.
  dialog.SendMessage(WM_COMMAND, IDCANCEL, 0);
  EXPECT_TRUE(story.log.empty());

  // Cancel has ended the first dialog, so the accepted change is tried on a fresh one. It opens at
  // 3000 again because the cancelled 4000 was not stored.
  CClipInfoDlg again(strip, nullptr);
  again.SetClip(1, 0);
  ASSERT_TRUE(again.CreateModeless());
  again.GetTimeControl().GetEdit()->SetLastFocusedField(
      again.GetTimeControl().GetEdit()->GetField(CTimeCodeEdit::kSeconds));
  again.SendMessage(WM_COMMAND, IDC_CLIP_STEP_UP, 0);
  again.SendMessage(WM_COMMAND, IDC_CLIP_OK, 0);
  // A text clip is trimmed from 0, so the out-point is its new length; the preview goes to the
  // clip's start at 5000.
  EXPECT_EQ(story.log, (std::vector<std::string>{"trim 1 0 4000", "preview 5000", "modified"}));
}

TEST_F(ClipDialogsTest, AClampedDurationIsLeftAloneUnlessTheUserChangesIt) {
  // 12 minutes is 720000, above the edit's 600000. The first dialog shows the clamped time and its
  // OK must not shorten the clip.
  story.timings[1].durationMs = 12 * 60 * 1000;
  {
    CClipInfoDlg dialog(strip, nullptr);
    dialog.SetClip(1, 0);
    ASSERT_TRUE(dialog.CreateModeless());
    EXPECT_EQ(dialog.GetTimeControl().GetEdit()->GetTimeMs(), 600000);
    dialog.SendMessage(WM_COMMAND, IDC_CLIP_OK, 0);
    EXPECT_TRUE(story.log.empty());
  }
  CClipInfoDlg dialog(strip, nullptr);
  dialog.SetClip(1, 0);
  ASSERT_TRUE(dialog.CreateModeless());
  CTimeCodeEdit* edit = dialog.GetTimeControl().GetEdit();
  edit->SetLastFocusedField(edit->GetField(CTimeCodeEdit::kSeconds));
  // One second down gives 599000, which differs from the time shown at opening and so counts as
  // the user's choice.
  dialog.SendMessage(WM_COMMAND, IDC_CLIP_STEP_DOWN, 0);
  dialog.SendMessage(WM_COMMAND, IDC_CLIP_OK, 0);
  // Stops the test here if nothing was logged, since front() on an empty vector is undefined.
  ASSERT_FALSE(story.log.empty());
  EXPECT_EQ(story.log.front(), "trim 1 0 599000");
}

TEST_F(ClipDialogsTest, PictureDialogShowsItsClipAndAppliesAnyDifference) {
  CImgClipInfoDlg refused(strip, nullptr);
  EXPECT_EQ(refused.SetClip(-1), 0);
  // Three clips make 3 the first index past the end; together with -1 both sides of the range are
  // covered.
  EXPECT_EQ(refused.SetClip(3), 0);

  CImgClipInfoDlg dialog(strip, nullptr);
  ASSERT_EQ(dialog.SetClip(0), 1);
  ASSERT_TRUE(dialog.CreateModeless());
  EXPECT_EQ(dialog.GetPathEdit()->GetText(), "/pictures/a.jpg");
  int start = 0;
  int end = 0;
  dialog.GetPathEdit()->GetSel(&start, &end);
  // The caret stands behind the path's 15 characters.
  EXPECT_EQ(start, 15);
  EXPECT_EQ(dialog.GetDlgItemText(IDC_CLIP_TYPE), "Jpeg file");
  EXPECT_EQ(dialog.GetDlgItemText(IDC_IMG_CLIP_SIZE), "5 KB");
  EXPECT_EQ(dialog.GetDlgItemText(IDC_IMG_CLIP_WIDTH), "640 Pixels");
  EXPECT_EQ(dialog.GetDlgItemText(IDC_IMG_CLIP_HEIGHT), "480 Pixels");
  EXPECT_EQ(dialog.GetDlgItemText(IDC_CLIP_TITLE), "Two line title");
  EXPECT_EQ(dialog.GetDlgItemText(IDC_CLIP_EFFECT), "Increase Brightness");
  ASSERT_NE(dialog.GetEffectPicture(), nullptr);
  // Slot 3 of the fixture package is 40 + 4 * 3 pixels high.
  EXPECT_EQ(dialog.GetEffectPicture()->GetHeight(), 52);
  EXPECT_NE(dialog.GetPicture()->GetImage(), nullptr);
  // 5,010 ms shows as 5 s: OK replaces the stored duration with it.
  EXPECT_EQ(dialog.GetTimeControl().GetEdit()->GetTimeMs(), 5000);
  // The 10 ms between stored and shown time are less than a frame, yet this dialog applies them,
  // unlike the transition dialog with its one-frame rule.
  dialog.SendMessage(WM_COMMAND, IDC_CLIP_OK, 0);
  EXPECT_EQ(story.log, (std::vector<std::string>{"trim 0 0 5000", "preview 0", "modified"}));
}

// Drives the video dialog through a start change, a row of refusals and an end change. The order
// matters: each step builds on the times and the stored trim left by the one before.
TEST_F(ClipDialogsTest, VideoDialogTrimsAtOnceAndRefusesShortOrLongSpans) {
  CVideoClipInfoDlg refused(strip, nullptr);
  EXPECT_EQ(refused.SetClip(5), 0);

  CVideoClipInfoDlg dialog(strip, nullptr);
  ASSERT_EQ(dialog.SetClip(2), 1);
  ASSERT_TRUE(dialog.CreateModeless());
  EXPECT_EQ(dialog.GetDlgItemText(IDC_VIDEO_CLIP_LENGTH), "01:02:05.24");
  EXPECT_EQ(dialog.GetDlgItemText(IDC_CLIP_TYPE), "MPEG_1(Scene)");
  EXPECT_EQ(dialog.GetDlgItemText(IDC_VIDEO_CLIP_SIZE), "6 KB");
  EXPECT_EQ(dialog.GetDlgItemText(IDC_VIDEO_CLIP_RESOLUTION), "720 X 576");
  EXPECT_EQ(dialog.GetDlgItemText(IDC_VIDEO_CLIP_FRAME_RATE), "25.000 Frames/sec");
  EXPECT_EQ(dialog.GetDlgItemText(IDC_VIDEO_CLIP_AUDIO_FORMAT), "MPEG audio");
  EXPECT_EQ(dialog.GetDlgItemText(IDC_VIDEO_CLIP_AUDIO_ATTRIBUTES), "48000Hz, 16Bit, Stereo");
  EXPECT_EQ(dialog.GetDlgItemText(IDC_CLIP_TITLE), "None");
  EXPECT_EQ(dialog.GetDlgItemText(IDC_CLIP_EFFECT), "None");
  CTimeCodeEdit* start = dialog.GetStartControl().GetEdit();
  CTimeCodeEdit* end = dialog.GetEndControl().GetEdit();
  EXPECT_EQ(start->GetTimeMs(), 1000);
  EXPECT_EQ(end->GetTimeMs(), 21000);

  // A start one second later trims at once.
  start->SetLastFocusedField(start->GetField(CTimeCodeEdit::kSeconds));
  dialog.SendMessage(WM_COMMAND, IDC_CLIP_STEP_UP, 0);
  EXPECT_EQ(start->GetTimeMs(), 2000);
  // Logged before any OK. "scroll" belongs to a changed start, and 8000 is the clip's start on the
  // storyboard.
  EXPECT_EQ(story.log, (std::vector<std::string>{"trim 2 2000 21000", "scroll", "preview 8000", "modified"}));
  // Emptied so that the refusals below can be shown to leave no entry.
  story.log.clear();

  // An end beyond the source (60 s) is refused.
  EXPECT_EQ(dialog.CheckEnd(60001), 0);
  // A span below 2 s or below the minimum clip duration is refused.
  EXPECT_EQ(dialog.CheckEnd(3999), 0);
  // 21000 - 19000 is 2000: enough for the floor, but below the minimum clip duration of 2500.
  EXPECT_EQ(dialog.CheckStart(19000), 0);
  // This start lies behind the end of 21000, so the span would be negative.
  EXPECT_EQ(dialog.CheckStart(22000), 0);
  EXPECT_TRUE(story.log.empty());
  // The end stepped up a minute: beyond the source, refused with a beep.
  end->SetLastFocusedField(end->GetField(CTimeCodeEdit::kMinutes));
  // 21000 plus one minute is 81000, beyond the 60000 of the source.
  dialog.SendMessage(WM_COMMAND, IDC_CLIP_END_STEP_UP, 0);
  EXPECT_EQ(end->GetTimeMs(), 21000);
  // One beep in total: the direct calls to the checks above just return 0, while a refused step in
  // the edit beeps.
  EXPECT_EQ(beeps, 1);
  // An end accepted within the source trims and previews at the tail.
  end->SetLastFocusedField(end->GetField(CTimeCodeEdit::kSeconds));
  dialog.SendMessage(WM_COMMAND, IDC_CLIP_END_STEP_DOWN, 0);
  // An end of 20000 previews 500 before the clip's tail: 8000 + 20000 - 500 is 27500. No "scroll"
  // entry appears for an end.
  EXPECT_EQ(story.log, (std::vector<std::string>{"trim 2 2000 20000", "preview 27500", "modified"}));
  dialog.SendMessage(WM_COMMAND, IDOK, 0);
  EXPECT_EQ(dialog.GetResult(), IDOK);
}

// The four dialogs as the user sees them, against reviewed golden images:
// each at its own size over the shipped transition pictures.
TEST_F(ClipDialogsTest, EachDialogAsDrawn) {
  const ProgramLookScope look(CORVALA_UI_DIR);
  // Replaces the fixture's plain test pictures, which SetUp had selected, with the shipped ones.
  // TearDown clears the folder again.
  SetClipPackageFolder(CORVALA_ALBUM_RES_DIR);
  CClipInfoDlg transition(strip, nullptr);
  ASSERT_EQ(transition.SetClip(1, 1), 1);
  ASSERT_TRUE(transition.CreateModeless());
  // A mismatch is reported without stopping, so the remaining dialogs are still compared in the
  // same run.
  EXPECT_TRUE(WindowMatchesGolden(transition, "clip_transition"));
  CClipInfoDlg text(strip, nullptr);
  ASSERT_EQ(text.SetClip(1, 0), 1);
  ASSERT_TRUE(text.CreateModeless());
  EXPECT_TRUE(WindowMatchesGolden(text, "clip_text"));
  CImgClipInfoDlg picture(strip, nullptr);
  ASSERT_EQ(picture.SetClip(0), 1);
  ASSERT_TRUE(picture.CreateModeless());
  EXPECT_TRUE(WindowMatchesGolden(picture, "clip_picture"));
  CVideoClipInfoDlg video(strip, nullptr);
  ASSERT_EQ(video.SetClip(2), 1);
  ASSERT_TRUE(video.CreateModeless());
  EXPECT_TRUE(WindowMatchesGolden(video, "clip_video"));
}

}  // namespace
