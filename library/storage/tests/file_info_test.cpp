// The file information record: its stored layouts, field texts and edits,
// and the calendar arithmetic behind the Age field.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/core/my_error.h"
#include "imaging/core/stream.h"
#include "library/storage/age_list.h"
#include "library/storage/media_file_info.h"
#include "library/storage/storage_io.h"
#include "testing/test_support.h"

namespace {

// Serializes one record into memory. The flush has to come before GetBuffer, or bytes still held
// by the writer could be absent from the block. The result is a copy, because the stream goes out
// of scope on return.
std::vector<std::uint8_t> WriteInfo(const CMediaFileInfo& info) {
  CMemoryStream stream(nullptr, 64);
  CStorageWriter writer(stream);
  info.Write(writer, false);
  writer.Flush();
  void* block = nullptr;
  const std::int64_t length = stream.GetBuffer(&block);
  const auto* bytes = static_cast<const std::uint8_t*>(block);
  return std::vector<std::uint8_t>(bytes, bytes + length);
}

// The bytes are taken by value so the stream gets a writable buffer of its own for the call. The
// layout number comes from the caller; the tests use 1 for the form without audio fields and 2 for
// the form that WriteInfo produces.
bool ReadInfo(std::vector<std::uint8_t> bytes, CMediaFileInfo& info, int layout) {
  CMemoryStream stream(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  CStorageReader reader(stream);
  return info.Read(reader, layout);
}

SYSTEMTIME Date(int y, int m, int d) {
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(y);
  t.wMonth = static_cast<WORD>(m);
  t.wDay = static_cast<WORD>(d);
  return t;
}

// Builds the expected time stamps. Milliseconds stay zero and no time zone is applied, so the same
// calendar values give the same FILETIME on every machine. Values that cannot be converted leave
// the result zero.
FILETIME FileTimeOf(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  SYSTEMTIME t = Date(y, mo, d);
  t.wHour = static_cast<WORD>(h);
  t.wMinute = static_cast<WORD>(mi);
  t.wSecond = static_cast<WORD>(s);
  FILETIME f{};
  SystemTimeToFileTime(&t, &f);
  return f;
}

// Installs fixed texts so that expected strings do not depend on the program's language resources.
// The label callback writes nothing for ids other than 263 and 264. The providers are shared by
// the whole process, so a test that installs them must take them out again.
void InstallEnglishProviders() {
  CFileInfoTextProviders p;
  p.fieldLabel = [](int id, std::string& label) {
    if (id == 263) label = "Duration";
    if (id == 264) label = "Resolution";
  };
  p.audioText = [](std::string& f, std::string& mono, std::string& stereo, std::string& none, std::string& label) {
    f = "%dHZ,%dBits";
    mono = "Mono";
    stereo = "Stereo";
    none = "No Audio";
    label = "Audio";
  };
  p.ageText = [](std::string& y, std::string& yo, std::string& m, std::string& d) {
    y = "Years";
    yo = "Years Old";
    m = "Months";
    d = "Days";
  };
  p.orientationText = [](std::string& l, std::string& p2) {
    l = "Landscape";
    p2 = "Portrait";
  };
  SetFileInfoTextProviders(p);
}

// Fixes the two process-wide settings that the field texts depend on, the text providers and the
// date form, before each test and releases them after it. A test may change either one in its body
// without affecting the next.
class FileInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallEnglishProviders();
    ForceChineseDateForm(false);
  }
  void TearDown() override {
    SetFileInfoTextProviders({});
    // An empty optional ends the forcing, so the date form follows the system language again.
    // Forcing false here would carry the month-first form into later tests.
    ForceChineseDateForm(std::nullopt);
  }
};

TEST_F(FileInfoTest, Layout2IsWrittenByteExact) {
  CMediaFileInfo info("C:\\Pics\\a.jpg");
  info.m_size = 0x01020304;
  info.m_created = {0x11, 0x12};
  info.m_modified = {0x21, 0x22};
  info.m_time = {0x31, 0x32};
  info.m_start = 5;
  info.m_duration = 6;
  info.m_length = 7;
  info.m_thumbnailOffset = 8;
  info.m_width = 640;
  info.m_height = 480;
  info.m_caption = "cap";
  info.m_sampleRate = 44100;
  info.m_channels = 2;
  info.m_bitsPerSample = 16;
  info.m_audioFormat = 4;
  info.m_frameRate = 29970;
  const auto bytes = WriteInfo(info);
  // The fixed part is 308 bytes: path 260, size 4, three times 24, four integers 16, width and
  // height 4. After it come the caption with its count (6), two empty strings (2 each), sample
  // rate, channels and bits (2 each), audio format (1), frame rate (2) and the IPTC flag (1), 328
  // in total.
  ASSERT_EQ(bytes.size(), 308u + 6 + 2 + 2 + 2 + 2 + 2 + 1 + 2 + 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), "C:\\Pics\\a.jpg");
  EXPECT_EQ(bytes[259], 0);
  // Integers are little-endian: the size 0x01020304 begins with 04 at offset 260 and ends with 01
  // at 263. In a time, the low half comes before the high half, so 0x11 is at 264 and 0x12 at 268.
  EXPECT_EQ(bytes[260], 0x04);
  EXPECT_EQ(bytes[263], 0x01);
  EXPECT_EQ(bytes[264], 0x11);
  EXPECT_EQ(bytes[268], 0x12);
  EXPECT_EQ(bytes[280], 0x31);
  EXPECT_EQ(bytes[288], 5);
  EXPECT_EQ(bytes[300], 8);
  EXPECT_EQ(bytes[304] | (bytes[305] << 8), 640);
  // caption: count 4, "cap\0"; then two empty strings.
  const std::vector<std::uint8_t> tail = {4, 0, 'c', 'a', 'p', 0, 0, 0, 0, 0, 0x44, 0xAC, 2, 0, 16, 0, 4,
                                          0x12, 0x75, 0};
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 308, bytes.end()), tail);
}

TEST_F(FileInfoTest, RoundTripKeepsEveryFieldAndCutsSixteenBitValues) {
  CMediaFileInfo info("/photos/2004/b.jpg");
  info.m_size = 123456;
  info.m_created = FileTimeOf(2004, 5, 6, 7, 8, 9);
  info.m_modified = FileTimeOf(2005, 1, 2);
  info.m_time = FileTimeOf(2003, 12, 31, 23, 59, 0);
  info.m_duration = 90000;
  info.m_width = 96;
  info.m_height = 72;
  info.m_description = "desc";
  info.m_keyword = "k1 k2";
  info.m_sampleRate = 96000;  // does not fit 16 bits
  info.m_channels = 1;
  info.m_frameRate = -1;
  auto iptc = std::make_unique<CIptcInfo>();
  iptc->SetText(416, "By me");
  iptc->SetText(433, "Rights");
  info.SetIptcRecord(std::move(iptc));

  CMediaFileInfo back;
  ASSERT_TRUE(ReadInfo(WriteInfo(info), back, 2));
  EXPECT_EQ(back.m_path, info.m_path);
  EXPECT_EQ(back.m_size, info.m_size);
  EXPECT_EQ(back.m_created, info.m_created);
  EXPECT_EQ(back.m_modified, info.m_modified);
  EXPECT_EQ(back.m_time, info.m_time);
  EXPECT_EQ(back.m_duration, 90000);
  EXPECT_EQ(back.m_width, 96);
  EXPECT_EQ(back.m_height, 72);
  // A caption that was not set is written as a zero count and reads back as no value, not as an
  // empty string.
  EXPECT_FALSE(back.m_caption.has_value());
  EXPECT_EQ(back.m_description, "desc");
  EXPECT_EQ(back.m_keyword, "k1 k2");
  // Storing keeps the low 16 bits: 96000 - 65536 = 30464. The value comes back unsigned, so a
  // frame rate of -1 returns as 65535 here, while a layout 1 record gives -1.
  EXPECT_EQ(back.m_sampleRate, 96000 & 0xFFFF);
  EXPECT_EQ(back.m_frameRate, 65535);
  ASSERT_NE(back.GetIptcRecord(), nullptr);
  EXPECT_TRUE(*back.GetIptcRecord() == *info.GetIptcRecord());
}

TEST_F(FileInfoTest, Layout1ReadsWithClearedAudioFields) {
  std::vector<std::uint8_t> bytes(308 + 8, 0);
  std::memcpy(bytes.data(), "C:\\old.jpg", 10);
  bytes[260] = 10;
  bytes.insert(bytes.end(), {0, 0, 0, 0, 0, 0, 0});  // three none strings, no IPTC
  CMediaFileInfo info;
  // A value set before the read shows that layout 1 resets the audio fields instead of leaving
  // what the object held.
  info.m_sampleRate = 5;
  ASSERT_TRUE(ReadInfo(bytes, info, 1));
  EXPECT_EQ(info.m_path, "C:\\old.jpg");
  EXPECT_EQ(info.m_size, 10);
  EXPECT_EQ(info.m_frameRate, -1);
  EXPECT_EQ(info.m_sampleRate, 0);
}

TEST_F(FileInfoTest, DamagedRecordsAreRefused) {
  CMediaFileInfo info("C:\\x.jpg");
  info.m_caption = "hello";
  const auto good = WriteInfo(info);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"cut in path", std::vector<std::uint8_t>(good.begin(), good.begin() + 100)});
  // The caption's count is at 308 and 309 and its text starts at 310, so a cut at 312 leaves two
  // letters of "hello".
  cases.push_back({"cut in caption", std::vector<std::uint8_t>(good.begin(), good.begin() + 312)});
  cases.push_back({"cut before IPTC flag", std::vector<std::uint8_t>(good.begin(), good.end() - 1)});
  auto longCount = good;
  // The low byte of the count turns 6 into 240, while 20 bytes remain after the count.
  longCount[308] = 0xF0;  // caption count far past the end
  cases.push_back({"caption count past end", longCount});
  auto noNul = good;
  // Offset 308 plus the two count bytes plus five letters is the terminating zero at 315. The
  // count alone is not enough; the text must also end with its NUL.
  noNul[308 + 2 + 5] = 'X';  // the caption's NUL
  cases.push_back({"caption without NUL", noNul});
  auto iptcCut = good;
  iptcCut.back() = 1;  // announces an IPTC record that is not there
  cases.push_back({"IPTC announced, missing", iptcCut});
  for (const auto& c : cases) {
    CMediaFileInfo back;
    EXPECT_FALSE(ReadInfo(c.bytes, back, 2)) << c.name;
  }
}

// The stored path field has 260 bytes including the NUL, so 259 characters are the longest that
// fit. A longer path throws instead of being shortened, since a shortened one would name another
// file.
TEST_F(FileInfoTest, PathTooLongForTheFieldIsRefused) {
  CMediaFileInfo info(std::string(260, 'a'));
  EXPECT_THROW(WriteInfo(info), EMyError);
  CMediaFileInfo fits(std::string(259, 'a'));
  EXPECT_NO_THROW(WriteInfo(fits));
}

TEST_F(FileInfoTest, FieldTexts) {
  CMediaFileInfo info("C:\\Pics\\Trip\\a.jpg");
  info.m_size = 1;
  info.m_width = 100;
  info.m_height = 100;
  info.m_sampleRate = 44100;
  info.m_bitsPerSample = 16;
  info.m_channels = 1;
  info.m_duration = 3723000;
  info.m_created = FileTimeOf(2004, 3, 7, 9, 5, 1);
  std::string text;
  struct Case {
    int id;
    int form;
    const char* expected;
  };
  // Form 1 puts the label before audio, duration and resolution texts, but for a date it drops the
  // seconds and one space. Sizes round up to whole KB, so 1 byte gives 1KB. The duration is in
  // milliseconds: 3723000 is 1 hour, 2 minutes and 3 seconds. A square picture counts as
  // landscape.
  const Case cases[] = {
      {256, 0, "a.jpg"},
      {257, 0, "C:\\Pics\\Trip"},
      {258, 0, "1KB"},
      {259, 0, "03/07/2004  09:05:01"},
      {259, 1, "03/07/2004 09:05"},
      {261, 0, "44100HZ,16Bits,Mono"},
      {261, 1, "Audio:   44100HZ,16Bits,Mono"},
      {263, 0, "01:02:03"},
      {263, 1, "Duration:  01:02:03"},
      {264, 0, "100x100"},
      {264, 1, "Resolution:  100x100"},
      {266, 0, ""},
      {271, 0, "Landscape"},
  };
  for (const auto& c : cases) {
    // The marker shows whether the call wrote to the text: the unset description, field 266, must
    // replace it with an empty string.
    text = "?";
    EXPECT_EQ(info.GetFieldText(c.id, text, c.form), 1) << c.id;
    EXPECT_EQ(text, c.expected) << c.id;
  }
  info.m_size = 0;
  info.GetFieldText(258, text, 0);
  EXPECT_EQ(text, "0KB");
  info.m_sampleRate = 0;
  info.GetFieldText(261, text, 0);
  EXPECT_EQ(text, "No Audio");
  info.m_height = 101;
  info.GetFieldText(271, text, 0);
  EXPECT_EQ(text, "Portrait");
  text = "kept";
  // A return of 1 does not promise that text was written. Field 265, and 420 on a record without
  // IPTC data, return 1 and leave the caller's string alone, while 255 and 511 return 0. Callers
  // should clear the string first.
  EXPECT_EQ(info.GetFieldText(265, text, 0), 1);
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(info.GetFieldText(420, text, 0), 1);
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(info.GetFieldText(255, text, 0), 0);
  EXPECT_EQ(info.GetFieldText(511, text, 0), 0);
  ForceChineseDateForm(true);
  info.GetFieldText(259, text, 0);
  EXPECT_EQ(text, "2004-03-07  09:05:01");
}

// The provider's format is treated as plain text in which %d is replaced. %s, %n and %x stay as
// written, because handing them to a printf function would make it fetch arguments of the wrong
// kind or none at all. The bits value finds no second %d and is left out.
TEST_F(FileInfoTest, ProviderFormatCannotReadMissingArguments) {
  CFileInfoTextProviders p;
  p.audioText = [](std::string& f, std::string& mono, std::string&, std::string&, std::string&) {
    f = "%s%n%dHz %x";
    mono = "M";
  };
  SetFileInfoTextProviders(p);
  CMediaFileInfo info;
  info.m_sampleRate = 8000;
  std::string text;
  info.GetFieldText(261, text, 0);
  EXPECT_EQ(text, "%s%n8000Hz %x,M");
}

TEST_F(FileInfoTest, AgeTexts) {
  // The birth date travels in the form argument: years since 1700 from bit 9 up, month in bits 5
  // to 8, day in bits 0 to 4. For 2004-01-31 this is (304 << 9) | (1 << 5) | 31 = 155711.
  auto packed = [](int y, int m, int d) { return ((y - 1700) << 9) | (m << 5) | d; };
  CMediaFileInfo info;
  std::string text;
  struct Case {
    FILETIME time;
    const char* expected;
  };
  // At most two parts are shown and zero parts are skipped. From 2004-01-31 to 2006-04-02 is 2
  // years, 2 months and 2 days, and the days are dropped. For 2004-03-05 the first month ends on
  // March 1, because February has no 31st, which leaves 4 days.
  const Case cases[] = {
      {FileTimeOf(2005, 1, 31), "1Years Old"},
      {FileTimeOf(2006, 4, 2), "2Years 2Months"},
      {FileTimeOf(2005, 2, 10), "1Years 10Days"},
      {FileTimeOf(2004, 3, 5), "1Months 4Days"},
  };
  for (const auto& c : cases) {
    info.m_time = c.time;
    info.GetFieldText(270, text, packed(2004, 1, 31));
    EXPECT_EQ(text, c.expected);
  }
  info.m_time = FileTimeOf(2003, 6, 1, 10, 30);
  info.GetFieldText(270, text, packed(2004, 1, 31));
  // A picture taken before the birth has no age, so its time is shown in the short date form.
  EXPECT_EQ(text, "06/01/2003 10:30");
}

TEST_F(FileInfoTest, SetTimeTextNeedsAValidSixteenCharacterDate) {
  CMediaFileInfo info;
  info.SetFieldText(267, "02/29/2004 13:45");
  EXPECT_EQ(info.m_time, FileTimeOf(2004, 2, 29, 13, 45));
  const FILETIME kept = info.m_time;
  // The inputs fail on a day that February lacks, month 13, hour 24, 15 characters, year 0999, and
  // 17 characters because of a trailing space. A refused text leaves the earlier time in place.
  for (const char* bad : {"02/30/2004 13:45", "13/01/2004 13:45", "02/01/2004 24:00", "02/01/2004 13:4",
                          "02/01/0999 10:00", "02/01/2004 10:00 "}) {
    info.SetFieldText(267, bad);
    EXPECT_EQ(info.m_time, kept) << bad;
  }
  ForceChineseDateForm(true);
  info.SetFieldText(267, "2004-13-01 10:00");
  EXPECT_EQ(info.m_time, kept);
  info.SetFieldText(267, "2001-07-04 08:09");
  EXPECT_EQ(info.m_time, FileTimeOf(2001, 7, 4, 8, 9));
}

TEST_F(FileInfoTest, StringEditsAndIptc) {
  CMediaFileInfo info;
  info.SetFieldText(268, "Caption");
  info.SetFieldText(269, "Key");
  info.SetFieldText(266, nullptr);
  info.SetFieldText(425, "20040101");
  std::string text;
  info.GetFieldText(268, text, 0);
  EXPECT_EQ(text, "Caption");
  info.GetFieldText(425, text, 0);
  EXPECT_EQ(text, "20040101");
  EXPECT_FALSE(info.m_description.has_value());
  const std::string huge(70000, 'x');
  // The stored count has 16 bits and could not express 70000 characters, so the edit is refused
  // and the earlier caption stays.
  info.SetFieldText(268, huge.c_str());
  EXPECT_EQ(info.m_caption, "Caption");

  CMediaFileInfo copy;
  copy.m_audioFormat = 6;
  copy.Assign(info);
  EXPECT_EQ(copy.m_caption, "Caption");
  // Assign leaves the target's audio format alone, and it copies the IPTC data by content, so the
  // later change to field 425 of the source does not reach the copy.
  EXPECT_EQ(copy.m_audioFormat, 6);
  info.SetFieldText(425, "changed");
  copy.GetFieldText(425, text, 0);
  EXPECT_EQ(text, "20040101");
}

TEST(AgeListDates, CalendarArithmetic) {
  EXPECT_TRUE(CAgeList::IsLeapYear(2000));
  EXPECT_FALSE(CAgeList::IsLeapYear(1900));
  EXPECT_TRUE(CAgeList::IsLeapYear(2004));
  const SYSTEMTIME birth = Date(2004, 1, 31);
  // Going forward, a day that the target month lacks moves to the first of the next month: January
  // 31 plus one month is March 1. Going back, it becomes the month's last day: March 31 minus one
  // month is February 29.
  EXPECT_EQ(CAgeList::AddMonths(birth, 1), Date(2004, 3, 1));
  EXPECT_EQ(CAgeList::AddMonths(Date(2004, 3, 31), -1), Date(2004, 2, 29));
  EXPECT_EQ(CAgeList::AddMonths(Date(2004, 1, 15), -1), Date(2003, 12, 15));
  // The first month after January 31 is complete on March 1, so February 29 still counts as zero
  // months. AddMonths and the age functions must agree on this.
  EXPECT_EQ(CAgeList::MonthsBetween(birth, Date(2004, 2, 29)), 0);
  EXPECT_EQ(CAgeList::AgeInYears(birth, Date(2004, 2, 29)), 0);
  const CAgeParts age = CAgeList::AgeAt(birth, Date(2005, 1, 31));
  EXPECT_EQ(age.years, 1);
  EXPECT_EQ(age.months, 0);
  EXPECT_EQ(age.days, 0);
  EXPECT_EQ(CAgeList::AddDays(Date(2004, 2, 28), 2), Date(2004, 3, 1));
  EXPECT_EQ(CAgeList::AddDays(Date(2004, 1, 1), -1), Date(2003, 12, 31));
  EXPECT_EQ(CAgeList::AddDays(Date(2004, 3, 1), -1), Date(2004, 2, 29));
  // The result is the number of days from the first date to the second, negative when the second
  // is earlier. 2004 is a leap year, hence 366.
  EXPECT_EQ(CAgeList::CompareDates(Date(2004, 1, 1), Date(2005, 1, 1)), 366);
  EXPECT_EQ(CAgeList::CompareDates(Date(2005, 1, 1), Date(2004, 1, 1)), -366);
  EXPECT_EQ(CAgeList::CompareDates(Date(2004, 1, 31), Date(2004, 3, 1)), 30);
  EXPECT_EQ(CAgeList::AgeInYears(birth, Date(2004, 1, 31)), 0);
  EXPECT_EQ(CAgeList::AgeInYears(birth, Date(2005, 1, 30)), 0);
  EXPECT_TRUE(CAgeList::IsValidDate(Date(2004, 2, 29)));
  EXPECT_FALSE(CAgeList::IsValidDate(Date(2003, 2, 29)));
  EXPECT_FALSE(CAgeList::IsValidDate(Date(2003, 13, 1)));
}

TEST_F(FileInfoTest, ReadFileTimesTakesSizeAndTimesFromTheOpenFile) {
  const auto path = corvala::testing::WriteTempFile("times.bin", std::string(1500, 'x'));
  CCrtFileStream stream(path.string(), 0);
  CMediaFileInfo info(path.string());
  ASSERT_TRUE(info.ReadFileTimes(stream));
  EXPECT_EQ(info.m_size, 1500);
  EXPECT_NE(FileTimeToUInt64(info.m_modified), 0u);
  std::string text;
  info.GetFieldText(258, text, 0);
  // 1500 bytes are more than 1 KB and round up to 2.
  EXPECT_EQ(text, "2KB");
  // Constructing a stream on a path that does not exist does not throw; the failure shows as false
  // from ReadFileTimes.
  CCrtFileStream missing("/nowhere/none.bin", 0);
  EXPECT_FALSE(info.ReadFileTimes(missing));
}

}  // namespace

#include "platform/win/ui_language.h"
#include "testing/date_locale_cases.h"

namespace {

// Date texts take the form of the system's default language, the rule the
// date entries of the program read them by, under every setting of the
// locale variables.
TEST(FileInfoDateForm, DateTextsFollowTheLocaleOfDates) {
  // Without this a form forced earlier would hide the locale that each case sets up.
  ForceChineseDateForm(std::nullopt);
  FILETIME time{};
  SYSTEMTIME st{};
  st.wYear = 2005;
  st.wMonth = 7;
  st.wDay = 15;
  st.wHour = 10;
  st.wMinute = 20;
  ASSERT_TRUE(SystemTimeToFileTime(&st, &time));
  for (const auto& c : corvala::testing::kDateLocaleCases) {
    // The locale is in force while this object lives, so each case sees its own setting. The date
    // form must therefore be worked out again for each case and not remembered from the first use.
    const corvala::testing::CScopedDateLocale locale(c);
    EXPECT_EQ(UseChineseDateForm(), IsChineseSystemDefaultLanguage()) << c.name;
    EXPECT_EQ(UseChineseDateForm(), c.yearFirst) << c.name;
    EXPECT_EQ(FormatFileInfoDate(time, true), c.yearFirst ? "2005-07-15 10:20" : "07/15/2005 10:20") << c.name;
  }
}

}  // namespace
