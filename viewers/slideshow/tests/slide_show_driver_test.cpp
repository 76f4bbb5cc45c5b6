// The show as the driver builds it on the real engine: elements, their
// times, transitions, effects and captions for every combination of the
// three switches; the type sequences over 60 pictures; media that become no
// element in the middle of the list and the map between item and element
// numbers; the render size; picture time; the plain show and back.

#include "viewers/slideshow/slide_show_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "playback/effects/clip_effect.h"
#include "playback/engine/timeline_engine.h"
#include "playback/engine/timeline_track.h"
#include "playback/engine/transition_clip.h"
#include "playback/titles/clip_title.h"
#include "playback/players/tests/audio_test_support.h"
#include "viewers/slideshow/tests/slide_show_test_support.h"

namespace {

using namespace slideshow_test;

// Flat copy of what a test compares about one element of the main track, with times in
// milliseconds. An element without an effect or caption reads as -1 or an empty title, so one
// table can describe both decorated and bare shows.
struct SElementSeen {
  int start;
  int duration;
  int effect;         // -1 none
  std::string title;  // empty none
};
struct STransitionSeen {
  int type;
  int start;
  int duration;
};

// Reads the main track in order, so index i of the result is element i of the show, the same
// number that GetCurrentElement and ItemOfElement use. The values are copied out, so a result
// taken before a later change to the show keeps the old times.
std::vector<SElementSeen> ElementsOf(CTimelineEngine& engine) {
  std::vector<SElementSeen> seen;
  const CTimelineTrack* main = engine.GetTrack(CTimelineEngine::kMainTrack);
  for (int i = 0; i < main->GetCount(); ++i) {
    CTimelineElement* element = main->GetAt(i);
    // A dynamic_cast of a null pointer gives null, so an element without an effect passes through
    // here and ends as -1.
    auto* effect = dynamic_cast<CClipEffect*>(element->GetEffect());
    // Both the title and its first line are checked below, because building a std::string from a
    // null pointer is undefined behaviour.
    auto* title = dynamic_cast<CClipTitle*>(element->GetTitle());
    seen.push_back({element->start, element->duration, effect != nullptr ? effect->GetType() : -1,
                    title != nullptr && title->GetTextLine(0) != nullptr ? title->GetTextLine(0) : ""});
  }
  return seen;
}

std::vector<STransitionSeen> TransitionsOf(CTimelineEngine& engine) {
  std::vector<STransitionSeen> seen;
  const CTimelineTrack* track = engine.GetTrack(CTimelineEngine::kTransitionTrack);
  for (int i = 0; i < track->GetCount(); ++i) {
    auto* transition = dynamic_cast<CTransitionClip*>(track->GetAt(i));
    // A track element that is not a transition clip is passed over, so the result can be shorter
    // than the track's count.
    if (transition == nullptr) continue;
    seen.push_back({transition->GetType(), transition->start, transition->duration});
  }
  return seen;
}

// The comparisons and the PrintTo functions stay in the same namespace as the structs. EXPECT_EQ
// on vectors of them finds both by argument-dependent lookup, and would not compile without the
// comparison.
bool operator==(const SElementSeen& a, const SElementSeen& b) {
  return a.start == b.start && a.duration == b.duration && a.effect == b.effect && a.title == b.title;
}
bool operator==(const STransitionSeen& a, const STransitionSeen& b) {
  return a.type == b.type && a.start == b.start && a.duration == b.duration;
}
// Lets a failed EXPECT_EQ show the fields in the layout of the expected tables, where googletest
// would otherwise dump the raw bytes.
void PrintTo(const SElementSeen& e, std::ostream* out) {
  *out << "{" << e.start << ", " << e.duration << ", " << e.effect << ", \"" << e.title << "\"}";
}
void PrintTo(const STransitionSeen& t, std::ostream* out) {
  *out << "{" << t.type << ", " << t.start << ", " << t.duration << "}";
}

// Each test gets a fresh library with the same six items and builds its own driver on them. The
// expected numbers in the tests depend on the order of these ids.
class SlideShowDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(m_library.Get(), nullptr);
    // Picture, picture, a document, a 1500 ms video, an id whose record is
    // gone, picture.
    m_ids.push_back(m_library.AddPicture("p0.jpg"));
    m_ids.push_back(m_library.AddPicture("p1.jpg"));
    m_ids.push_back(m_library.AddDocument("notes.txt"));
    const std::int32_t video = m_library.AddVideo("clip.mpg");
    // A skip in SetUp also keeps the test body from running, so no test sees a list that is short
    // of its video.
    if (video < 0) GTEST_SKIP() << "ffmpeg cannot make the video clip";
    m_ids.push_back(video);
    // Together with the document at index 2, this id at index 4 makes item numbers and element
    // numbers drift apart: items 0, 1, 3 and 5 become elements 0, 1, 2 and 3.
    m_ids.push_back(99999);
    m_ids.push_back(m_library.AddPicture("p2.jpg"));
  }

  // Sets the show size before the build, so the player made during the build can already render at
  // 1024 x 700. The lambda captures virtualClock by value, so it does not depend on this call's
  // parameter staying alive.
  bool Build(CSlideShowDriver& driver, const std::vector<std::int32_t>& ids, bool virtualClock = false) {
    driver.SetShowSize(1024, 700);
    return driver.BuildShow(m_library.Get(), ids,
                            [virtualClock](CTimelineElement* engine) { return HeadlessPlayer(engine, virtualClock); });
  }

  // The music list lives in the test root, so a test that saves it writes there.
  std::string MusicFile() const { return (corvala::testing::TestRoot() / "AudioAlbum.cfg").string(); }

  ShowLibrary m_library;
  std::vector<std::int32_t> m_ids;
};

// Checks the whole timeline for five combinations of the switches. Effects and captions leave the
// times alone; transitions move the later elements forward, because neighbours overlap while one
// changes into the other.
TEST_F(SlideShowDriverTest, TheShowForEverySwitchCombination) {
  struct Case {
    bool transitions, effects, text;
    std::vector<SElementSeen> elements;
    std::vector<STransitionSeen> transitionsSeen;
  };
  // With transitions on, each later element starts one transition before its predecessor ends.
  // Picture 1 starts at 5000 - 1000 = 4000 and ends at 9000. The 1500 ms video allows only 750 ms,
  // so it starts at 9000 - 750 = 8250 and ends at 9750, and the last picture starts at 9750 - 750
  // = 9000. The first transition lies at 0 and moves nothing.
  const std::vector<Case> cases = {
      {false, false, false,
       {{0, 5000, -1, ""}, {5000, 5000, -1, ""}, {10000, 1500, -1, ""}, {11500, 5000, -1, ""}}, {}},
      {false, true, false,
       {{0, 5000, 0, ""}, {5000, 5000, 1, ""}, {10000, 1500, 23, ""}, {11500, 5000, 24, ""}}, {}},
      {false, false, true,
       {{0, 5000, -1, "p0.jpg"}, {5000, 5000, -1, "p1.jpg"}, {10000, 1500, -1, ""}, {11500, 5000, -1, "p2.jpg"}},
       {}},
      // The video between two pictures: transitions of half its length.
      {true, false, false,
       {{0, 5000, -1, ""}, {4000, 5000, -1, ""}, {8250, 1500, -1, ""}, {9000, 5000, -1, ""}},
       {{0, 0, 1000}, {1, 4000, 1000}, {2, 8250, 750}, {3, 9000, 750}}},
      {true, true, true,
       {{0, 5000, 0, "p0.jpg"}, {4000, 5000, 1, "p1.jpg"}, {8250, 1500, 23, ""}, {9000, 5000, 24, "p2.jpg"}},
       {{0, 0, 1000}, {1, 4000, 1000}, {2, 8250, 750}, {3, 9000, 750}}},
  };
  for (const Case& c : cases) {
    // Names the failing case by its three switches in the order transitions, effects, text:
    // \"100\" is the case with transitions alone.
    SCOPED_TRACE(std::to_string(c.transitions) + std::to_string(c.effects) + std::to_string(c.text));
    CSlideShowDriver driver(MusicFile());
    ASSERT_TRUE(Build(driver, m_ids));
    driver.SetTransitions(c.transitions);
    driver.SetEffects(c.effects);
    driver.SetText(c.text);
    // All times in the table are worked out for pictures of 5000 ms. The video keeps its own 1500
    // ms.
    driver.SetPictureDuration(5000, false);
    EXPECT_EQ(driver.IsTransitionsOn(), c.transitions);
    EXPECT_EQ(driver.IsEffectsOn(), c.effects);
    EXPECT_EQ(driver.IsTextOn(), c.text);
    EXPECT_EQ(ElementsOf(*driver.GetEngine()), c.elements);
    EXPECT_EQ(TransitionsOf(*driver.GetEngine()), c.transitionsSeen);
    int width = 0;
    int height = 0;
    // Decorated or not, the show renders at the size of its window.
    driver.GetPlayer()->GetOutputSize(&width, &height);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 700);
  }
}

// Looks at the caption of the first element only; the style, colours, size and alignment are
// values the show sets on the title, not ones this test passes in.
TEST_F(SlideShowDriverTest, CaptionsCarryTheShowsStyleAndColours) {
  CSlideShowDriver driver(MusicFile());
  ASSERT_TRUE(Build(driver, m_ids));
  driver.SetText(true);
  auto* title = dynamic_cast<CClipTitle*>(
      driver.GetEngine()->GetTrack(CTimelineEngine::kMainTrack)->GetAt(0)->GetTitle());
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->GetStyle(), kSlideShowTitleStyle);
  EXPECT_EQ(title->GetTextColor(), RGB(249, 173, 129));
  EXPECT_EQ(title->GetBackColor(), RGB(6, 82, 126));
  EXPECT_FLOAT_EQ(title->GetFontSize(), 20.0f);
  EXPECT_EQ(title->GetAlignment(), 1);
}

// Enough pictures to take both sequences past their ends, so the gaps and the wrap back to 0 are
// seen in a real show and not just in the functions that pick the next type.
TEST_F(SlideShowDriverTest, SixtyPicturesRunThroughTheTypeSequences) {
  std::vector<std::int32_t> ids;
  for (int i = 0; i < 60; ++i) ids.push_back(m_library.AddPicture("many" + std::to_string(i) + ".jpg"));
  CSlideShowDriver driver(MusicFile());
  ASSERT_TRUE(Build(driver, ids));
  driver.SetTransitions(true);
  std::vector<int> expectedTransitions;
  for (int t = 0; t <= 26; ++t) expectedTransitions.push_back(t);
  for (int t = 37; t <= 58; ++t) expectedTransitions.push_back(t);
  // Types 0 to 26 give 27 transitions and 37 to 58 give 22 more, 49 in all. The remaining 11
  // pictures start the sequence again with types 0 to 10.
  for (int t = 0; expectedTransitions.size() < 60; ++t) expectedTransitions.push_back(t);
  std::vector<int> transitions;
  for (const STransitionSeen& t : TransitionsOf(*driver.GetEngine())) transitions.push_back(t.type);
  EXPECT_EQ(transitions, expectedTransitions);
  // The effect types repeat every six pictures. SetEffects is not called in this test, so the
  // expected effects also pin down that a newly built show has them switched on.
  const int effectRound[] = {0, 1, 23, 24, 25, 26};
  std::vector<int> expectedEffects;
  for (int i = 0; i < 60; ++i) expectedEffects.push_back(effectRound[i % 6]);
  std::vector<int> effects;
  for (const SElementSeen& e : ElementsOf(*driver.GetEngine())) effects.push_back(e.effect);
  EXPECT_EQ(effects, expectedEffects);
}

// Covers the edges of the ranges: 26 jumps to 37 and 58 wraps to 0 for transitions, 1 jumps to 23
// and 26 wraps to 0 for effects. The file name is cut after the last separator of either kind, and
// a name without one comes back whole.
TEST_F(SlideShowDriverTest, NextTypesSkipTheUnusedRanges) {
  EXPECT_EQ(NextSlideShowTransitionType(26), 37);
  EXPECT_EQ(NextSlideShowTransitionType(58), 0);
  EXPECT_EQ(NextSlideShowTransitionType(3), 4);
  EXPECT_EQ(NextSlideShowEffectType(1), 23);
  EXPECT_EQ(NextSlideShowEffectType(26), 0);
  EXPECT_EQ(SlideShowFileName("C:\\Pictures\\a.jpg"), "a.jpg");
  EXPECT_EQ(SlideShowFileName("/home/u/b.jpg"), "b.jpg");
  EXPECT_EQ(SlideShowFileName("plain"), "plain");
}

TEST_F(SlideShowDriverTest, ItemsWithoutElementsKeepTheLaterOnesAndTheMapGoesBothWays) {
  CSlideShowDriver driver(MusicFile());
  ASSERT_TRUE(Build(driver, m_ids));
  EXPECT_EQ(driver.GetElementCount(), 4);
  const std::vector<int> elementOfItem = {0, 1, -1, 2, -1, 3};
  // Items 2 and 4, the document and the id without a record, map to -1; the items after them still
  // get consecutive element numbers.
  for (int item = 0; item < 6; ++item) EXPECT_EQ(driver.ElementOfItem(item), elementOfItem[static_cast<std::size_t>(item)]);
  const std::vector<int> itemOfElement = {0, 1, 3, 5};
  for (int element = 0; element < 4; ++element)
    EXPECT_EQ(driver.ItemOfElement(element), itemOfElement[static_cast<std::size_t>(element)]);
  // Four elements are numbered 0 to 3, so 4 is the first number past the end.
  EXPECT_EQ(driver.ItemOfElement(4), -1);
  // Pictures last long enough here that nothing moves while the test looks.
  driver.SetPictureDuration(60000, false);
  // The last picture, past both media without elements, still plays.
  ASSERT_TRUE(driver.JumpTo(5));
  EXPECT_EQ(driver.GetCurrentElement(), 3);
  EXPECT_EQ(driver.GetCurrentIndex(), 5);
  // An item without an element starts the show at the next one that has.
  ASSERT_TRUE(driver.JumpTo(2));
  // Item 2 is the document, so the jump lands on the video behind it, item 3.
  EXPECT_EQ(driver.GetCurrentIndex(), 3);
  // The list ends at item 5, and a jump beyond it is refused.
  EXPECT_FALSE(driver.JumpTo(6));
  driver.StopPlayback(false);
}

TEST_F(SlideShowDriverTest, NavigationSeeksPicturesToTheirMiddleAndVideosToTheirStart) {
  CSlideShowDriver driver(MusicFile());
  ASSERT_TRUE(Build(driver, m_ids));
  driver.SetPictureDuration(60000, false);
  struct Step {
    const char* name;
    std::function<void()> act;
    int element;
    // Expected position in milliseconds, or -1 where only the element is checked.
    int position;
  };
  // The steps build on each other, each starting where the one before it stopped. The elements
  // start at 0, 60000, 120000 and 121500, so the middles of the pictures are 30000, 90000 and
  // 121500 + 30000 = 151500, while the video is entered at its start, 120000.
  const std::vector<Step> steps = {
      {"first", [&] { driver.First(); }, 0, 30000},
      {"previous at the first", [&] { driver.Previous(); }, 0, -1},
      {"next", [&] { driver.Next(); }, 1, 90000},
      {"next to the video", [&] { driver.Next(); }, 2, 120000},
      {"last", [&] { driver.Last(); }, 3, 151500},
      {"next at the last", [&] { driver.Next(); }, 3, -1},
      {"previous", [&] { driver.Previous(); }, 2, 120000},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    EXPECT_EQ(driver.GetCurrentElement(), step.element);
    if (step.position >= 0) {
      EXPECT_GE(static_cast<int>(driver.GetPlayer()->GetPosition()), step.position);
      // The show may move on between the seek and this look, so the position gets a second of room
      // upwards but none downwards.
      EXPECT_LT(static_cast<int>(driver.GetPlayer()->GetPosition()), step.position + 1000);
    }
  }
  EXPECT_FALSE(driver.SeekToElement(4));
  EXPECT_FALSE(driver.SeekToElement(-1));
  driver.StopPlayback(false);
}

// The new picture time must not reach the video, which keeps 1500 ms and with it the halved 750 ms
// transition.
TEST_F(SlideShowDriverTest, PictureTimeGivesPicturesTheirDurationAndTransitionsOneSecond) {
  CSlideShowDriver driver(MusicFile());
  ASSERT_TRUE(Build(driver, m_ids));
  driver.SetTransitions(true);
  driver.SetPictureDuration(3000, false);
  EXPECT_EQ(driver.GetPictureDuration(), 3000);
  const std::vector<SElementSeen> elements = ElementsOf(*driver.GetEngine());
  ASSERT_EQ(elements.size(), 4u);
  EXPECT_EQ(elements[0].duration, 3000);
  EXPECT_EQ(elements[2].duration, 1500);
  EXPECT_EQ(elements[3].duration, 3000);
  const std::vector<STransitionSeen> transitions = TransitionsOf(*driver.GetEngine());
  ASSERT_EQ(transitions.size(), 4u);
  EXPECT_EQ(transitions[1].duration, 1000);
  EXPECT_EQ(transitions[2].duration, 750);
}

// The timeline counts int milliseconds (about 24 days). A very large node
// at a long picture time (22,000 pictures of 99 s) used to wrap the later
// starts negative and the show's length to 0: the show then showed
// nothing. Here a video record of nearly that length stands for the many
// pictures.
TEST_F(SlideShowDriverTest, TheShowLastsNoLongerThanTheTimelineHolds) {
  // An int holds at most 2,147,483,647. Two pictures of 99 s bring the total to 2,147,498,000,
  // which is past that; two of 90 s make 2,147,480,000, which still fits with 3,647 ms to spare.
  constexpr int kNearlyAll = 2'147'300'000;  // with two pictures of 4 s: 2,147,308,000
  const std::int32_t longVideo = m_library.AddRecord(m_library.MediaPath("long.mpg"), kMediaKindVideo, kNearlyAll);
  CSlideShowDriver driver(MusicFile());
  ASSERT_TRUE(Build(driver, {m_ids[0], longVideo, m_ids[1]}));
  ASSERT_EQ(driver.GetElementCount(), 3);
  EXPECT_EQ(driver.GetItemsBeyondTimeline(), 0);
  CTimelineEngine& engine = *driver.GetEngine();
  const int length = engine.GetTotalLength();
  EXPECT_EQ(length, kNearlyAll + 8000);

  // 99 s pictures would pass the end: refused, the show keeps its times.
  EXPECT_FALSE(driver.FitsPictureDuration(99000));
  EXPECT_FALSE(driver.SetPictureDuration(99000, false));
  // The same limit holds when the picture time arrives with the other settings: the call is
  // refused and the old time stays, as the checks below confirm.
  EXPECT_FALSE(driver.ApplySettings(false, false, false, 99000));
  EXPECT_EQ(driver.GetPictureDuration(), kSlideShowPictureDuration);
  EXPECT_EQ(engine.GetTotalLength(), length);
  const std::vector<SElementSeen> kept = ElementsOf(engine);
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].start, 0);
  EXPECT_EQ(kept[2].start, 4000 + kNearlyAll);
  EXPECT_EQ(kept[2].duration, 4000);
  // The show still plays: its last picture is there to jump to.
  ASSERT_TRUE(driver.SeekToElement(2));
  EXPECT_EQ(driver.GetCurrentElement(), 2);
  driver.StopPlayback(false);

  // What fits is taken.
  EXPECT_TRUE(driver.FitsPictureDuration(90000));
  EXPECT_TRUE(driver.SetPictureDuration(90000, false));
  EXPECT_EQ(driver.GetPictureDuration(), 90000);
  EXPECT_EQ(engine.GetTotalLength(), kNearlyAll + 180000);
  EXPECT_EQ(ElementsOf(engine)[2].start, 90000 + kNearlyAll);

  // Built at 90 s, the items past the end get no element.
  const std::int32_t shortVideo = m_library.AddRecord(m_library.MediaPath("short.mpg"), kMediaKindVideo, 200000);
  // The driver keeps its 90 s through the new build. After the first three items 3,647 ms are
  // left, too little for the 200 s video and for the 90 s picture behind it, so both are dropped
  // and the build still succeeds.
  ASSERT_TRUE(Build(driver, {m_ids[0], longVideo, m_ids[1], shortVideo, m_ids[5]}));
  EXPECT_EQ(driver.GetElementCount(), 3);
  EXPECT_EQ(driver.GetItemsBeyondTimeline(), 2);
  EXPECT_EQ(driver.ElementOfItem(3), -1);
  EXPECT_EQ(driver.ElementOfItem(4), -1);
  EXPECT_EQ(driver.GetEngine()->GetTotalLength(), kNearlyAll + 180000);
  EXPECT_EQ(SlideShowItemsBeyondTimelineText(3, 5),
            "The slide show shows only the first 3 of its 5 items: all of them would last longer than the timeline "
            "can hold.");
}

TEST_F(SlideShowDriverTest, ThePlainShowAndBackLeaveTheSwitchesAsTheSettingsSay) {
  CSlideShowDriver driver(MusicFile());
  ASSERT_TRUE(Build(driver, m_ids));
  // Starts from everything switched on, so that the plain show has something to take away and the
  // second full show something to restore.
  driver.ApplyFullShow(true, true, true);
  EXPECT_TRUE(driver.IsMusicEnabled());
  driver.ApplyPlainShow();
  EXPECT_FALSE(driver.IsTransitionsOn() || driver.IsEffectsOn() || driver.IsTextOn());
  EXPECT_FALSE(driver.IsMusicEnabled());
  EXPECT_TRUE(TransitionsOf(*driver.GetEngine()).empty());
  for (const SElementSeen& e : ElementsOf(*driver.GetEngine())) {
    EXPECT_EQ(e.effect, -1);
    EXPECT_EQ(e.title, "");
  }
  int width = 0;
  int height = 0;
  driver.GetPlayer()->GetOutputSize(&width, &height);
  EXPECT_EQ(width, 1024);
  driver.ApplyFullShow(true, true, true);
  EXPECT_TRUE(driver.IsTransitionsOn() && driver.IsEffectsOn() && driver.IsTextOn() && driver.IsMusicEnabled());
  EXPECT_EQ(TransitionsOf(*driver.GetEngine()).size(), 4u);
}

// A music player that plays each file until it is stopped.
class EndlessMusic : public ISlideShowMusicPlayer {
 public:
  bool Open(const std::string&) override { return true; }
  void PlayPause() override { m_running = !m_running; }
  bool IsRunning() const override { return m_running; }
  bool IsComplete() override { return !m_running; }
  void Stop() override { m_running = false; }

 private:
  bool m_running = false;
};

// Two pictures of 1000 ms make a show of 2000 ms. It runs out by itself while the music player
// never finishes its file, so whatever ends the music here would have to be the driver.
TEST_F(SlideShowDriverTest, AtTheEndTheLastFrameStaysAndTheMusicGoesOn) {
  const std::string song = m_library.MediaPath("song.mp3");
  FILE* file = std::fopen(song.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs("audio", file);
  std::fclose(file);
  // The song file holds plain text. The probe passed in reports a length for it without reading
  // it, and EndlessMusic accepts any path.
  CSlideShowDriver driver(
      MusicFile(),
      [](const std::string&, int* d, int* r) {
        *d = 60000;
        *r = 44100;
        return true;
      },
      [] { return std::make_unique<EndlessMusic>(); });
  ASSERT_TRUE(driver.AddMusicFile(song, true));
  ASSERT_TRUE(driver.SaveMusicList());
  // A virtual clock: the show plays as fast as it renders.
  ASSERT_TRUE(Build(driver, {m_ids[0], m_ids[1]}, true));
  driver.ApplySettings(false, false, false, 1000);
  ASSERT_TRUE(driver.IsMusicThreadRunning());
  ASSERT_TRUE(driver.SeekToElement(0));
  // The play thread ends when the show has run out, so the checks after this look at a finished
  // show.
  ASSERT_TRUE(players_test::WaitFor([&] { return !driver.GetPlayer()->IsPlayThreadRunning(); }, 60000));
  // No rewind: the last picture is what the player shows; the music plays.
  EXPECT_EQ(driver.GetCurrentElement(), 1);
  EXPECT_GE(static_cast<int>(driver.GetPlayer()->GetPosition()), 1500);
  EXPECT_TRUE(driver.IsMusicThreadRunning());
  // Control value 0 means the music is playing; the music thread tests see 1 for paused and 2 for
  // stopped.
  EXPECT_EQ(driver.GetMusicControl(), 0);
  EXPECT_TRUE(driver.StopMusic());
}

// An empty list and a list of nothing but a document and a missing record both fail, and the
// driver is then left without an engine. A jump must be refused in that state too.
TEST_F(SlideShowDriverTest, ANodeWithoutUsableMediaBuildsNoShow) {
  CSlideShowDriver driver(MusicFile());
  EXPECT_FALSE(Build(driver, {}));
  EXPECT_FALSE(Build(driver, {m_ids[2], m_ids[4]}));
  EXPECT_EQ(driver.GetEngine(), nullptr);
  EXPECT_FALSE(driver.JumpTo(0));
}

}  // namespace
