/*
 * Runs the scene classifier on a fake detector that writes each call as text into a log held by
 * the fixture, so a test can compare the whole sequence of calls, not just the result. The fake
 * decides from the log's name lists which models load and which match; the picture plays no part.
 * Models are loaded in one order and tested in another, and the expectations pin down both. The
 * last test swaps in the platform's detector and a green picture.
 */
#include "library/recognition/scene_classifier.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "components/detect/tests/yuv_test_pictures.h"

namespace {

// Records every call; models load unless listed as failing, and a model
// matches when it is in `matching`.
struct DetectorLog {
  std::vector<std::string> calls;
  // Thresholds and styles are keyed by file name without folder, and are recorded for failing
  // models too.
  std::map<std::string, int> thresholds;
  std::map<std::string, int> styles;
  std::vector<std::string> failing;
  std::vector<std::string> matching;
  // Handle to file name, filled only for models that loaded.
  std::map<std::uint32_t, std::string> names;
  // Latches once a call arrives with handle 0, the value Init returns for a failed load.
  bool zeroHandlePassed = false;
};

class CLoggingObjectDetector : public IObjectDetector {
 public:
  explicit CLoggingObjectDetector(DetectorLog& log) : m_log(log) {}
  std::uint32_t Init(const std::string& modelPath, int, int, int style, int threshold, int) override {
    const std::string name = modelPath.substr(modelPath.find_last_of('/') + 1);
    m_log.calls.push_back("init " + modelPath);
    m_log.thresholds[name] = threshold;
    m_log.styles[name] = style;
    // A failing model returns before a handle is taken, so handles stay consecutive: with flower
    // and lawn failing, sky gets 7, room 8 and beach 9.
    if (std::find(m_log.failing.begin(), m_log.failing.end(), name) != m_log.failing.end()) return 0;
    const std::uint32_t handle = m_next++;
    m_log.names[handle] = name;
    return handle;
  }
  void CheckInit(std::uint32_t handle, CYuvImage&) override { Log("prepare", handle); }
  int Check(std::uint32_t handle, int) override {
    Log("check", handle);
    const std::string& name = m_log.names[handle];
    return std::find(m_log.matching.begin(), m_log.matching.end(), name) != m_log.matching.end() ? 1 : 0;
  }
  void CheckEnd() override { m_log.calls.push_back("end check"); }
  void End(std::uint32_t handle) override { Log("release", handle); }

 private:
  // Looking up a handle that was not given out adds an empty name, so the logged line ends after
  // the space.
  void Log(const char* what, std::uint32_t handle) {
    if (handle == 0) m_log.zeroHandlePassed = true;
    m_log.calls.push_back(std::string(what) + " " + m_log.names[handle]);
  }
  DetectorLog& m_log;
  std::uint32_t m_next = 7;
};

class SceneClassifierTest : public ::testing::Test {
 protected:
  // The log must outlive the classifier, whose detector keeps a reference to it. Models load in
  // the constructor, so `failing` has to be set before this call.
  std::unique_ptr<CSceneClassifier> Make() {
    return std::make_unique<CSceneClassifier>(std::make_unique<CLoggingObjectDetector>(m_log), "/opt/prog/DAT");
  }
  int Classify(CSceneClassifier& classifier, int wanted) {
    // Drops the init lines and earlier runs, so the log holds this call only.
    m_log.calls.clear();
    return classifier.Classify(*m_picture, wanted);
  }
  DetectorLog m_log;
  std::unique_ptr<CYuvImage> m_picture = MakeTestYuvPicture(80, 80, [](int, int) { return TestRgb{}; });
};

// The load order checked here is also the release order in CloseReleasesEachModelOnce, but not the
// order of testing.
TEST_F(SceneClassifierTest, LoadsTheFiveModelsInOrder) {
  auto classifier = Make();
  EXPECT_EQ(m_log.calls, (std::vector<std::string>{
                             "init /opt/prog/DAT/flower.dat", "init /opt/prog/DAT/sky.dat",
                             "init /opt/prog/DAT/room.dat", "init /opt/prog/DAT/lawn.dat",
                             "init /opt/prog/DAT/beach.dat"}));
  EXPECT_EQ(m_log.thresholds, (std::map<std::string, int>{
                                  {"flower.dat", 70}, {"sky.dat", 90}, {"room.dat", 30}, {"lawn.dat", 60},
                                  {"beach.dat", 100}}));
  EXPECT_EQ(m_log.styles["sky.dat"], 1);
  EXPECT_EQ(m_log.styles["lawn.dat"], 0);
}

// The test order is lawn, flower, beach, sky, room. Sky and beach both matching therefore gives
// beach, although sky was loaded first.
TEST_F(SceneClassifierTest, FirstMatchInTestOrderWins) {
  auto classifier = Make();
  struct Case {
    std::vector<std::string> matching;
    int wanted;
    int result;
  };
  const Case cases[] = {
      {{"lawn.dat", "flower.dat"}, kSceneBitsAll, kSceneBitLawn},
      {{"lawn.dat", "flower.dat"}, kSceneBitFlower | kSceneBitSky, kSceneBitFlower},
      {{"sky.dat", "beach.dat"}, kSceneBitsAll, kSceneBitBeach},
      {{"sky.dat", "room.dat"}, kSceneBitsAll, kSceneBitSky},
      {{"room.dat"}, kSceneBitsAll, kSceneBitRoom},
      {{"room.dat"}, kSceneBitsAll & ~kSceneBitRoom, kSceneNoMatch},
      {{}, kSceneBitsAll, kSceneNoMatch},
  };
  for (const Case& c : cases) {
    m_log.matching = c.matching;
    EXPECT_EQ(Classify(*classifier, c.wanted), c.result) << "wanted " << c.wanted;
    // Lawn prepares the picture even in the second case, where only flower and sky are wanted.
    EXPECT_EQ(m_log.calls.front(), "prepare lawn.dat");
    EXPECT_EQ(m_log.calls.back(), "end check");
  }
  // With no match the run goes through the whole order, which makes it visible in one log.
  m_log.matching = {};
  Classify(*classifier, kSceneBitsAll);
  EXPECT_EQ(m_log.calls, (std::vector<std::string>{"prepare lawn.dat", "check lawn.dat", "check flower.dat",
                                                   "check beach.dat", "check sky.dat", "check room.dat",
                                                   "end check"}));
}

TEST_F(SceneClassifierTest, NothingWantedIsOnePrepareAndEnd) {
  auto classifier = Make();
  m_log.matching = {"lawn.dat"};
  EXPECT_EQ(Classify(*classifier, 0), kSceneNoMatch);
  EXPECT_EQ(m_log.calls, (std::vector<std::string>{"prepare lawn.dat", "end check"}));
}

// A model that did not load is never handed to the detector, the flower
// model included, and the picture is prepared with a loaded one.
TEST_F(SceneClassifierTest, ModelsThatFailedAreSkipped) {
  m_log.failing = {"flower.dat", "lawn.dat"};
  auto classifier = Make();
  EXPECT_EQ(classifier->GetHandle(CSceneClassifier::kModelFlower), 0u);
  EXPECT_EQ(classifier->GetHandle(CSceneClassifier::kModelLawn), 0u);
  m_log.matching = {"room.dat"};
  EXPECT_EQ(Classify(*classifier, kSceneBitsAll), kSceneBitRoom);
  // Without lawn the picture is prepared with sky, the first model loaded, while checking still
  // starts with beach, the first one left in test order.
  EXPECT_EQ(m_log.calls, (std::vector<std::string>{"prepare sky.dat", "check beach.dat", "check sky.dat",
                                                   "check room.dat", "end check"}));
  // Destroyed before the flag is read, so that the releases are covered as well.
  classifier.reset();
  EXPECT_FALSE(m_log.zeroHandlePassed);
}

TEST_F(SceneClassifierTest, NoModelMeansNoDetectorCall) {
  m_log.failing = {"flower.dat", "sky.dat", "room.dat", "lawn.dat", "beach.dat"};
  auto classifier = Make();
  EXPECT_EQ(Classify(*classifier, kSceneBitsAll), kSceneNoMatch);
  // Not even the closing "end check" is sent when there was no prepare.
  EXPECT_TRUE(m_log.calls.empty());
  classifier->Close();
  EXPECT_TRUE(m_log.calls.empty());
  EXPECT_FALSE(m_log.zeroHandlePassed);
}

TEST_F(SceneClassifierTest, CloseReleasesEachModelOnce) {
  auto classifier = Make();
  m_log.calls.clear();
  classifier->Close();
  EXPECT_EQ(m_log.calls, (std::vector<std::string>{"release flower.dat", "release sky.dat", "release room.dat",
                                                   "release lawn.dat", "release beach.dat"}));
  m_log.calls.clear();
  classifier.reset();  // the destructor closes again: nothing left
  EXPECT_TRUE(m_log.calls.empty());
}

// The platform's detector behind the classifier: a lawn picture is a lawn.
TEST(SceneClassifierPlatformTest, ClassifiesAPlainLawn) {
  CSceneClassifier classifier(MakePlatformObjectDetector(), "/nowhere/DAT");
  auto lawn = MakeTestYuvPicture(80, 80, [](int, int) { return TestRgb{60, 150, 40}; });
  EXPECT_EQ(classifier.Classify(*lawn, kSceneBitsAll), kSceneBitLawn);
  // With the lawn bit masked out the same picture matches none of the other four scenes.
  EXPECT_EQ(classifier.Classify(*lawn, kSceneBitsAll & ~kSceneBitLawn), kSceneNoMatch);
}

}  // namespace
