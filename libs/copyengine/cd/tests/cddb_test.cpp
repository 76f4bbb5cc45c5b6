// The disc lookup: the disc ID and query of the worked example, the query
// answers and xmcd entries as the parsers read them, and lookups of an
// image's disc against a loopback HTTP server the test starts (matches,
// none, a silent server, an oversized answer, no server).
#include <cddb/cddb.h>
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "components/optical/tests/test_cd_image.h"
#include "libs/copyengine/cd/cd_copy_engine.h"
#include "libs/copyengine/cd/cddb_record.h"
#include "libs/copyengine/control/tamsik_control.h"
#include "platform/net/sock.h"
#include "platform/net/tests/fake_http_server.h"
#include "platform/net/tests/fake_socket_server.h"
#include "testing/test_support.h"

namespace fs = std::filesystem;

namespace {

// What a lookup handed to its callback.
struct LookupResult {
  std::mutex mutex;
  std::condition_variable done;
  int calls = 0;
  bool hadRecord = false;
  CCddbDiscRecord record;
  ULONG_PTR values[4] = {};
};

void Callback(ULONG_PTR first, ULONG_PTR record, ULONG_PTR v1, ULONG_PTR v2, ULONG_PTR v3, ULONG_PTR v4) {
  auto* result = reinterpret_cast<LookupResult*>(v1);
  std::lock_guard<std::mutex> lock(result->mutex);
  EXPECT_EQ(first, 0u);
  ++result->calls;
  result->hadRecord = record != 0;
  if (record != 0) result->record = *reinterpret_cast<const CCddbDiscRecord*>(record);
  result->values[0] = v1;
  result->values[1] = v2;
  result->values[2] = v3;
  result->values[3] = v4;
  result->done.notify_all();
}

bool WaitForCall(LookupResult& result, std::chrono::seconds bound = std::chrono::seconds(30)) {
  std::unique_lock<std::mutex> lock(result.mutex);
  return result.done.wait_for(lock, bound, [&] { return result.calls > 0; });
}

std::string Http(const std::string& body) { return "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + body; }

const char kGoodEntry[] =
    "# xmcd\r\n#\r\n# Track frame offsets:\r\n#\t150\r\n#\t18780\r\n#\t36075\r\n#\r\n"
    "# Disc length: 720 seconds\r\n#\r\n# Revision: 3\r\n# Submitted via: tagger 1.2 home\r\n#\r\n"
    "DISCID=1602ce03\r\nDTITLE=The Pilots / Harbour Songs\r\nDYEAR=1999\r\nDGENRE=Folk\r\n"
    "TTITLE0=Low Tide\r\nTTITLE1=Gul\r\nTTITLE1=ls\r\nTTITLE2=Anchor\\tDown\r\nEXTD=Notes\\nmore\r\n"
    "EXTT0=\r\nEXTT1=\r\nEXTT2=\r\nPLAYORDER=2,1,3\r\n";

}  // namespace

TEST(CddbDiscId, WorkedExample) {
  const std::vector<CddbMsf> tracks = {{0, 2, 0}, {4, 10, 30}, {8, 1, 0}};
  const CddbMsf leadOut{12, 0, 0};
  EXPECT_EQ(CddbDiscId(tracks, leadOut), 0x1602ce03u);
  EXPECT_EQ(CddbQueryCommand(tracks, leadOut), "cddb+query+1602ce03+3+150+18780+36075+720");
}

TEST(CddbReply, QueryAnswers) {
  const struct {
    const char* what;
    std::string answer;
    std::vector<std::string> categories;
  } cases[] = {
      {"200 one", Http("200 rock 1602ce03 A/B\r\n"), {"rock"}},
      {"211 many", Http("211 close matches\r\nrock 1602ce03 A / B\r\njazz 0a0b0c0d C\r\n.\r\n"), {"rock", "jazz"}},
      {"202 none", Http("202 No match\r\n"), {}},
      {"500 error", Http("500 Command syntax error\r\n"), {}},
      {"no header", "200 blues 00000001 X / Y\r\n", {"blues"}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> categories;
    for (const CCddbMatch& m : ParseCddbQuery(c.answer)) categories.push_back(m.category);
    EXPECT_EQ(categories, c.categories);
  }
  const auto one = ParseCddbQuery(Http("200 rock 1602ce03 A/B\r\n"));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].discId, 0x1602ce03u);
  EXPECT_EQ(one[0].artist, "A");
  EXPECT_EQ(one[0].title, "B");
  const auto many = ParseCddbQuery(Http("211 x\r\nrock 1602ce03 A / B\r\njazz 0a0b0c0d C\r\n.\r\n"));
  ASSERT_EQ(many.size(), 2u);
  EXPECT_EQ(many[1].artist, "");
  EXPECT_EQ(many[1].title, "C");
}

TEST(CddbReply, XmcdEntries) {
  CCddbDiscRecord good;
  ASSERT_TRUE(ParseXmcdEntry(kGoodEntry, &good));
  EXPECT_EQ(good.frameOffsets, (std::vector<std::uint32_t>{150, 18780, 36075}));
  EXPECT_EQ(good.discLength, 720u);
  EXPECT_EQ(good.revision, 3u);
  EXPECT_EQ(good.submitterName, "tagger");
  EXPECT_EQ(good.submitterVersion, "1.2");
  EXPECT_EQ(good.submitterComment, "home");
  EXPECT_EQ(good.discId, 0x1602ce03u);
  EXPECT_EQ(good.artist, "The Pilots");
  EXPECT_EQ(good.title, "Harbour Songs");
  EXPECT_EQ(good.trackTitles, (std::vector<std::string>{"Low Tide", "Gulls", "Anchor\tDown"}));
  EXPECT_EQ(good.extendedData, "Notes\nmore");
  EXPECT_EQ(good.playOrder, (std::vector<std::uint32_t>{2, 1, 3}));
  EXPECT_EQ(good.year, 1999u);
  EXPECT_EQ(good.genre, "Folk");

  const std::string entry = kGoodEntry;
  auto without = [&](const std::string& line) {
    std::string text = entry;
    text.erase(text.find(line), line.size());
    return text;
  };
  auto replaced = [&](const std::string& line, const std::string& by) {
    std::string text = entry;
    text.replace(text.find(line), line.size(), by);
    return text;
  };
  const struct {
    const char* what;
    std::string text;
    bool valid;
  } cases[] = {
      {"no Submitted via", without("# Submitted via: tagger 1.2 home\r\n"), false},
      {"one submitter word", replaced("# Submitted via: tagger 1.2 home", "# Submitted via: tagger"), false},
      {"no header", replaced("# xmcd", "# other"), false},
      {"no offsets", without("#\t150\r\n#\t18780\r\n#\t36075\r\n"), false},
      {"no DISCID", without("DISCID=1602ce03\r\n"), false},
      {"no DTITLE", without("DTITLE=The Pilots / Harbour Songs\r\n"), false},
      {"TTITLE without EXTT", without("EXTT2=\r\n"), false},
      {"bare line feeds", replaced("\r\n", "\n"), true},
      {"DTITLE without separator", replaced("The Pilots / Harbour Songs", "Solo"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CCddbDiscRecord record;
    EXPECT_EQ(ParseXmcdEntry(c.text, &record), c.valid);
  }
  CCddbDiscRecord solo;
  ASSERT_TRUE(ParseXmcdEntry(replaced("The Pilots / Harbour Songs", "Solo"), &solo));
  EXPECT_EQ(solo.artist, "Solo");
  EXPECT_EQ(solo.title, "Solo");

  // TTITLE3 alone gives four titles; a number of 100 or more is ignored
  // (it would size the list from the network).
  CCddbDiscRecord sparse;
  ParseXmcdEntry("TTITLE3=Four\r\nTTITLE100=x\r\nEXTT4000000000=y\r\n", &sparse);
  EXPECT_EQ(sparse.trackTitles, (std::vector<std::string>{"", "", "", "Four"}));
  EXPECT_TRUE(sparse.trackExtendedData.empty());
}

// A server's lines are read up to 4,096 bytes, and a field gathered from
// lines of one key stops there too (never inside a UTF-8 sequence), so a
// server cannot hand the client a title of megabytes.
TEST(CddbReply, LinesAndFieldsAreBounded) {
  std::string entry = kGoodEntry;
  const std::string title = "DTITLE=The Pilots / Harbour Songs\r\n";
  entry.replace(entry.find(title), title.size(), "DTITLE=A / " + std::string(900000, 'x') + "\r\n");
  std::string manyLines;
  for (int i = 0; i < 2000; ++i) manyLines += "TTITLE1=" + std::string(249, 'y') + "\xC3\xA9\r\n";
  entry.replace(entry.find("TTITLE1=Gul\r\n"), 13, manyLines);
  CCddbDiscRecord record;
  ASSERT_TRUE(ParseXmcdEntry(entry, &record));
  EXPECT_EQ(record.artist, "A");
  EXPECT_EQ(record.title, std::string(kCddbMaxLineBytes - 7 - 4, 'x'));  // the line less "DTITLE=" and "A / "
  ASSERT_EQ(record.trackTitles.size(), 3u);
  const std::string& gathered = record.trackTitles[1];
  EXPECT_LE(gathered.size(), kCddbMaxFieldBytes);
  EXPECT_GT(gathered.size(), kCddbMaxFieldBytes - 260);
  EXPECT_NE(static_cast<unsigned char>(gathered.back()), 0xC3u);  // no sequence cut in two

  const std::string query = "HTTP/1.0 200 OK\r\n\r\n211 close\r\nrock 1602ce03 A / " + std::string(900000, 't') + "\r\n.\r\n";
  const std::vector<CCddbMatch> matches = ParseCddbQuery(query);
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_LE(matches[0].title.size(), kCddbMaxLineBytes);
}

class CddbLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = corvala::testing::MakeTempDir("cddb-lookup");
    cd_test::Disc disc;
    disc.title = "Harbour Songs";
    disc.performer = "The Pilots";
    disc.tracks = {{150, false, "Low Tide", ""}, {225, false, "Gulls", ""}, {90, false, "Anchor", ""}};
    const fs::path cue = cd_test::WriteImage(dir, "disc", disc);
    ::setenv("CORVALA_EXTRA_RECORDERS", ("CD-R=image:" + cue.string()).c_str(), 1);
    engine = std::make_unique<CCDCopyEngine>();
    ASSERT_EQ(engine->SetSource(CComBSTR("Z:\\")), S_OK);
    engine->SetLookupServer({"127.0.0.1", server.GetPort()});
  }
  void TearDown() override {
    engine.reset();
    ::unsetenv("CORVALA_EXTRA_RECORDERS");
    fs::remove_all(dir);
  }
  void Lookup(LookupResult& result) {
    // Through the copy engine's interface, as a client calls it.
    CCopyEngine* copy = engine.get();
    ASSERT_EQ(copy->StartDiscLookup(reinterpret_cast<ULONG_PTR>(&Callback), reinterpret_cast<ULONG_PTR>(&result), 2,
                                    3, 4),
              S_OK);
    ASSERT_TRUE(WaitForCall(result));
  }

  fs::path dir;
  CFakeHttpServer server;
  std::unique_ptr<CCDCopyEngine> engine;
};

TEST_F(CddbLookupTest, MatchReadAndRequests) {
  const std::string query = engine->LookupFacts().tracks.size() == 3 ? "" : "x";
  ASSERT_EQ(query, "");
  server.AddReply({CFakeHttpServer::Reply::Kind::kSend, Http("200 folk 1602ce03 The Pilots / Harbour Songs\r\n")});
  server.AddReply({CFakeHttpServer::Reply::Kind::kSend, Http(std::string("210 folk 1602ce03\r\n") + kGoodEntry + ".\r\n")});
  LookupResult result;
  Lookup(result);
  EXPECT_TRUE(result.hadRecord);
  EXPECT_EQ(result.record.title, "Harbour Songs");
  EXPECT_EQ(result.record.trackTitles.size(), 3u);
  EXPECT_EQ(result.values[1], 2u);
  EXPECT_EQ(result.values[3], 4u);
  const auto lines = server.GetRequestLines();
  ASSERT_EQ(lines.size(), 2u);
  // The image's tracks start at 0, 150 and 375 after the lead-in.
  const CddbDiscFacts facts = engine->LookupFacts();
  const std::string command = CddbQueryCommand(facts.tracks, facts.leadOut);
  EXPECT_EQ(lines[0].rfind("GET /~cddb/cddb.cgi?cmd=" + command + "&hello=", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("+Merrisk+4.0&proto=5 HTTP/1.0"), std::string::npos) << lines[0];
  char id[16];
  std::snprintf(id, sizeof id, "%08x", 0x1602ce03u);
  EXPECT_EQ(lines[1].rfind(std::string("GET /~cddb/cddb.cgi?cmd=cddb+read+folk+") + id + "&hello=", 0), 0u)
      << lines[1];
}

// Lookups that find nothing deliver the record made from the disc: its
// CD-Text names (or the first match's), its track titles, year 0 and its
// length in whole seconds.
TEST_F(CddbLookupTest, FallbackRecords) {
  const struct {
    const char* what;
    std::vector<CFakeHttpServer::Reply> replies;
    const char* title;
  } cases[] = {
      {"no match", {{CFakeHttpServer::Reply::Kind::kSend, Http("202 No match for disc ID\r\n")}}, "Harbour Songs"},
      {"server error", {{CFakeHttpServer::Reply::Kind::kSend, Http("500 Command syntax error\r\n")}}, "Harbour Songs"},
      {"silent server", {{CFakeHttpServer::Reply::Kind::kNoAnswer, ""}}, "Harbour Songs"},
      {"oversized answer",
       {{CFakeHttpServer::Reply::Kind::kSendAndHold, Http("211 many\r\n" + std::string(2 << 20, 'x'))}},
       "Harbour Songs"},
      {"bad entry",
       {{CFakeHttpServer::Reply::Kind::kSend, Http("200 folk 1602ce03 Match Artist / Match Title\r\n")},
        {CFakeHttpServer::Reply::Kind::kSend, Http("210 folk 1602ce03\r\nDTITLE=x\r\n.\r\n")}},
       "Match Title"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& reply : c.replies) server.AddReply(reply);
    LookupResult result;
    const auto began = std::chrono::steady_clock::now();
    Lookup(result);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
    EXPECT_TRUE(result.hadRecord);
    EXPECT_EQ(result.record.title, c.title);
    EXPECT_EQ(result.record.year, 0u);
    EXPECT_EQ(result.record.discLength, 2u + 3u + 1u);  // 150, 225 and 90 sectors in whole seconds
    EXPECT_EQ(result.record.trackTitles.size(), 3u);
    if (!result.record.trackTitles.empty()) {
      EXPECT_EQ(result.record.trackTitles.back(), "Anchor");
    }
  }
}

// As an outside client calls it: the control's IDiscLookup, the CD engine
// behind it chosen by SetSource. The callback is reached by its address and
// the values come back whole (a pointer, and a value with every bit of the
// slot but one), with the record.
TEST_F(CddbLookupTest, ThroughTheControlsInterfaceWithPointers) {
  const CddbServerAddress loopback{"127.0.0.1", server.GetPort()};
  CComPtr<CTamsikControl> control = CTamsikControl::Make(std::vector<CopyEngineMaker>{[loopback] {
    auto cd = std::make_unique<CCDCopyEngine>();
    cd->SetLookupServer(loopback);
    return std::unique_ptr<CCopyEngine>(std::move(cd));
  }});
  CComPtr<IDiscLookup> lookup;
  ASSERT_EQ(control->QueryInterface(IID_IDiscLookup, reinterpret_cast<void**>(&lookup.p)), S_OK);
  ASSERT_EQ(control->Open(0), S_OK);
  ASSERT_EQ(control->SetSource(CComBSTR("Z:\\")), S_OK);
  server.AddReply({CFakeHttpServer::Reply::Kind::kSend, Http("202 No match for disc ID\r\n")});
  auto result = std::make_unique<LookupResult>();
  const auto address = reinterpret_cast<ULONG_PTR>(result.get());
  const auto callback = reinterpret_cast<ULONG_PTR>(&Callback);
  static_assert(sizeof(ULONG_PTR) == sizeof(void*));
  const ULONG_PTR last = ~ULONG_PTR{0} - 1;  // every bit of the slot but one
  ASSERT_EQ(lookup->StartDiscLookup(callback, address, callback, address + 1, last), S_OK);
  ASSERT_TRUE(WaitForCall(*result));
  EXPECT_EQ(result->calls, 1);
  EXPECT_EQ(result->values[0], address);
  EXPECT_EQ(result->values[1], callback);
  EXPECT_EQ(result->values[2], address + 1);
  EXPECT_EQ(result->values[3], last);
  EXPECT_TRUE(result->hadRecord);
  EXPECT_EQ(result->record.title, "Harbour Songs");
  EXPECT_EQ(control->Close(), S_OK);
}

TEST_F(CddbLookupTest, NoServerAndNoDisc) {
  engine->SetLookupServer({"127.0.0.1", 1});  // nothing listens there
  LookupResult result;
  Lookup(result);
  EXPECT_TRUE(result.hadRecord);
  EXPECT_EQ(result.record.artist, "The Pilots");

  // An engine without a disc: a null record.
  engine = std::make_unique<CCDCopyEngine>();
  LookupResult none;
  Lookup(none);
  EXPECT_FALSE(none.hadRecord);
  EXPECT_EQ(none.calls, 1);

  EXPECT_EQ(engine->StartDiscLookup(0, 0, 0, 0, 0), S_OK);  // starts nothing
}

// A server that sends the start of an answer and then one byte every
// 100 ms never lets a receive wait out its 2,000 ms, yet the exchange ends
// at its deadline and the client gets the record made from the disc. The
// same server with the full deadline: releasing the engine mid-lookup
// returns at once. A name lookup that never answers is ended the same way.
TEST_F(CddbLookupTest, SlowServersCannotStretchTheLookup) {
  std::atomic<bool> over{false};
  CFakeSocketServer trickle([&over](int fd) {
    CFakeSocketServer::ReadUntil(fd, "\r\n\r\n");
    CFakeSocketServer::SendAll(fd, "HTTP/1.0 200 OK\r\n\r\n211 many\r\nrock 1602ce03 A / ");
    for (int i = 0; i < 600 && !over; ++i) {  // at most a minute
      if (::send(fd, "x", 1, MSG_NOSIGNAL) != 1) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  {
    engine->SetLookupServer({"127.0.0.1", trickle.GetPort(), 1500});
    LookupResult result;
    const auto began = std::chrono::steady_clock::now();
    Lookup(result);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
    EXPECT_TRUE(result.hadRecord);
    EXPECT_EQ(result.record.title, "Harbour Songs");
  }
  {
    engine->SetLookupServer({"127.0.0.1", trickle.GetPort()});
    LookupResult result;
    CCopyEngine* copy = engine.get();
    ASSERT_EQ(copy->StartDiscLookup(reinterpret_cast<ULONG_PTR>(&Callback), reinterpret_cast<ULONG_PTR>(&result), 0,
                                    0, 0),
              S_OK);
    // Released once the server has the connection and is trickling.
    for (int i = 0; i < 3000 && trickle.GetConnectionCount() < 2; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(trickle.GetConnectionCount(), 2);
    const auto began = std::chrono::steady_clock::now();
    engine.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(3));
    EXPECT_EQ(result.calls, 1);
  }
  over = true;
  {
    // A resolver that answers only when the test ends; its detached thread
    // holds the gate it waits on.
    struct Gate {
      std::mutex mutex;
      std::condition_variable released;
      bool release = false;
    };
    auto gate = std::make_shared<Gate>();
    SockSetResolver([gate](const std::string&) {
      std::unique_lock<std::mutex> lock(gate->mutex);
      gate->released.wait_for(lock, std::chrono::seconds(30), [&] { return gate->release; });
      return kNoAddress;
    });
    engine = std::make_unique<CCDCopyEngine>();
    ASSERT_EQ(engine->SetSource(CComBSTR("Z:\\")), S_OK);
    engine->SetLookupServer({"cddb.invalid", 80});
    LookupResult result;
    CCopyEngine* copy = engine.get();
    ASSERT_EQ(copy->StartDiscLookup(reinterpret_cast<ULONG_PTR>(&Callback), reinterpret_cast<ULONG_PTR>(&result), 0,
                                    0, 0),
              S_OK);
    const auto began = std::chrono::steady_clock::now();
    engine.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(3));
    {
      std::lock_guard<std::mutex> lock(gate->mutex);
      gate->release = true;
    }
    gate->released.notify_all();
    SockSetResolver({});
  }
}

// The disc ID of the lookup against libcddb's on the test images.
TEST(CddbDiscId, EqualsLibcddbsOnTestImages) {
  const fs::path dir = corvala::testing::MakeTempDir("cddb-id");
  const std::vector<std::vector<cd_test::Track>> discs = {
      {{150, false, "", ""}, {225, false, "", ""}, {90, false, "", ""}},
      {{300, true, "", ""}, {150, false, "", ""}, {75, false, "", ""}},
      {{4500 * 3 + 17, false, "", ""}},
      {{75, false, "", ""}, {75, false, "", ""}, {75, false, "", ""}, {75, false, "", ""}, {6000, false, "", ""}},
  };
  for (std::size_t i = 0; i < discs.size(); ++i) {
    SCOPED_TRACE(i);
    cd_test::Disc disc;
    disc.tracks = discs[i];
    const fs::path cue = cd_test::WriteImage(dir, "disc" + std::to_string(i), disc);
    ::setenv("CORVALA_EXTRA_RECORDERS", ("CD-R=image:" + cue.string()).c_str(), 1);
    CCDCopyEngine engine;
    ASSERT_EQ(engine.SetSource(CComBSTR("Z:\\")), S_OK);
    const CddbDiscFacts facts = engine.LookupFacts();
    cddb_disc_t* theirs = cddb_disc_new();
    for (const CddbMsf& t : facts.tracks) {
      cddb_track_t* track = cddb_track_new();
      cddb_track_set_frame_offset(track, t.minutes * 4500 + t.seconds * 75 + t.frames);
      cddb_disc_add_track(theirs, track);
    }
    cddb_disc_set_length(theirs, facts.leadOut.minutes * 60 + facts.leadOut.seconds);
    ASSERT_EQ(cddb_disc_calc_discid(theirs), 1);
    EXPECT_EQ(CddbDiscId(facts.tracks, facts.leadOut), cddb_disc_get_discid(theirs));
    cddb_disc_destroy(theirs);
  }
  ::unsetenv("CORVALA_EXTRA_RECORDERS");
  fs::remove_all(dir);
}
