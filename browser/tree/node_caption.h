#pragma once
// The captions of the media tree's nodes, which the library tree also asks
// for (its text provider): the root after the current module, tag groups
// after their value ("Others" for a value without a name), date groups by a
// date pattern that depends on the view mode and on a Year grouping above
// them (in the age view the age of the chosen person on that date),
// resolution groups as "larger x smaller", orientation groups as
// "Landscape" or "Portrait".
//
// Texts come from the string table by id; captions are cut to 259 bytes,
// the root's to 63 and month names to 15, never inside a UTF-8 character.
//
// Plain C++.

#include <functional>
#include <string>

#include "platform/win/time.h"
#include "platform/win/types.h"

class CMediaTree;
class CTagTable;
struct CTreeNode;

inline constexpr UINT IDS_MY_PICTURES = 12341;
inline constexpr UINT IDS_MY_MOVIES = 12342;
inline constexpr UINT IDS_MY_MUSIC = 12343;
inline constexpr UINT IDS_MY_DOCUMENTS = 12344;
inline constexpr UINT IDS_MY_MEDIA = 12021;
inline constexpr UINT IDS_OTHERS = 12033;
inline constexpr UINT IDS_FIRST_MONTH = 12009;  // "Jan" .. 12020 "Dec"
inline constexpr UINT IDS_BEFORE_BIRTH = 12025;
inline constexpr UINT IDS_DAYS_BEFORE_BIRTH = 12026;
inline constexpr UINT IDS_DAYS_OLD = 12027;
inline constexpr UINT IDS_BIRTHDAY = 12028;
inline constexpr UINT IDS_MONTHS_OLD = 12029;
inline constexpr UINT IDS_BIRTHDAY_PARTY = 12030;
inline constexpr UINT IDS_YEARS_OLD = 12031;
inline constexpr UINT IDS_HALF_YEARS_OLD = 12032;
inline constexpr UINT IDS_LANDSCAPE = 10111;
inline constexpr UINT IDS_PORTRAIT = 10112;

inline constexpr std::size_t kCaptionBytes = 259;
inline constexpr std::size_t kRootCaptionBytes = 63;
inline constexpr std::size_t kMonthNameBytes = 15;

struct CNodeCaptionContext {
  const CMediaTree* tree = nullptr;
  const CTagTable* tags = nullptr;
  // The application's current module (-1 none).
  int module = -1;
  // Whether the system's default language is Chinese (dates year first).
  bool chinese = false;
  // The string table.
  std::function<std::string(UINT id)> text;
};

// The caption of a node of the context's tree.
std::string FormatNodeCaption(const CNodeCaptionContext& context, const CTreeNode& node);

// A date: without Year grouping, in view mode 0 "%04d-%02d-%02d" on a
// Chinese system else "%02d/%02d/%04d" (month, day, year), in other modes
// "%04d-%02d"; with Year grouping the month name, followed by " %02d" and
// the day in view mode 0.
std::string FormatNodeDate(const SYSTEMTIME& date, bool yearGrouping, int viewMode, bool chinese,
                           const std::function<std::string(UINT id)>& text);

// The age caption of a date for a person born at `birth`.
std::string FormatAgeCaption(const SYSTEMTIME& birth, const SYSTEMTIME& date,
                             const std::function<std::string(UINT id)>& text);

// Whether the system's default language is Chinese: the locale of dates
// (GetSystemLanguage: LC_ALL, LC_TIME, LANG; replaceable in tests) starts
// with "zh".
bool IsChineseSystemLanguage();
