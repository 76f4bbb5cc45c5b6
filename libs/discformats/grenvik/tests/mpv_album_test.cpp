// The album model: each case is a list of calls with the result each must
// give, and the album they leave, written out as identifiers, members,
// locations, marks and the slot count.

#include "libs/discformats/grenvik/mpv_album.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "idl/grenvik.h"

namespace grenvik {
namespace {

// One call: S add simple, P prepare composite, E end composite,
// B set background, F finish background, L set last URL, T set thumbnail,
// M set metadata.
struct SCall {
  // Selects the album method. Fields the method does not take are written as 0 or "" in the cases
  // and are not read.
  char op;
  LONG kind;
  LONG fileSystem;
  const char* name;
  HRESULT expected;
};

// Writes each location as fileSystem:fileName, joined by commas, e.g. "6:b,5:b". The text is empty
// only before the first location, so testing it places the comma correctly.
std::string Locations(const std::vector<SLocation>& locations) {
  std::string text;
  for (const SLocation& location : locations) {
    text += (text.empty() ? "" : ",") + std::to_string(location.fileSystem) + ":" + location.fileName;
  }
  return text;
}

// Writes id(kind;locations) and adds "^" with the thumbnail or "#" with the title only when there
// is one. A background image with two thumbnail locations reads
// "IDSimpleAsset0(0;6:bg.jpg)^IDThamnail1(6:t1.jpg,5:t2.jpg)".
std::string Asset(const SSimpleAsset& asset) {
  std::string text = asset.id + "(" + std::to_string(asset.kind) + ";" + Locations(asset.locations) + ")";
  if (!asset.thumbnail.id.empty()) text += "^" + asset.thumbnail.id + "(" + Locations(asset.thumbnail.locations) + ")";
  if (!asset.metadata.title.empty()) text += "#" + asset.metadata.title;
  return text;
}

// "top: ... | comp: ... | bg: ... | marks: ... | slots: N"
std::string Describe(const CMpvAlbum& album) {
  // Every section label is written even when its list is empty, so one string comparison also
  // catches an asset that landed in the wrong section.
  std::string text = "top:";
  for (const SSimpleAsset& asset : album.TopLevel()) text += " " + Asset(asset);
  text += " | comp:";
  for (const SCompositeAsset& composite : album.Composites()) {
    // ",open" shows that the composite has not been ended, which decides where the next simple
    // asset goes.
    text += " " + composite.id + "(" + std::to_string(composite.kind) + (composite.open ? ",open" : "") + "){";
    for (std::size_t i = 0; i < composite.members.size(); ++i) text += (i ? " " : "") + Asset(composite.members[i]);
    text += "}";
    if (!composite.metadata.title.empty()) text += "#" + composite.metadata.title;
  }
  text += " | bg:";
  for (const SSimpleAsset& asset : album.Background()) text += " " + Asset(asset);
  text += " | marks:";
  for (const SMark& mark : album.Marks()) text += " " + std::to_string(mark.kind) + "=" + mark.id;
  text += " | slots: " + std::to_string(album.AssetSlots());
  return text;
}

// One scenario: what it shows, the calls in order and the text Describe must give afterwards.
struct SAlbumCase {
  const char* what;
  std::vector<SCall> calls;
  const char* album;
};

// The result expected when a composite does not accept the kind of a new member.
constexpr HRESULT kBad = GRENVIK_E_INVALID_ARG;

// The expected texts fix the numbering. Simple and background assets draw on one counter,
// composites and thumbnails on their own, and a refused member still uses up its number. Marks
// list top-level assets and composites in the order of creation, but no members or background
// assets. Slots count each composite, accepted asset and accepted thumbnail: one composite holding
// two assets plus two top-level assets gives three marks and five slots.
TEST(MpvAlbum, CallsLeaveTheAlbumTheRulesDescribe) {
  const SAlbumCase cases[] = {
      {"still with audio takes a still and any number of sounds",
       {{'P', 8, 0, "", S_OK}, {'S', 0, 6, "a.jpg", S_OK}, {'S', 1, 6, "a.mp3", S_OK}, {'S', 1, 6, "b.mp3", S_OK}},
       "top: | comp: IDComposite0(8,open){IDSimpleAsset0(0;6:a.jpg) IDSimpleAsset1(1;6:a.mp3) "
       "IDSimpleAsset2(1;6:b.mp3)} | bg: | marks: 8=IDComposite0 | slots: 4"},
      {"a second still is refused and its number is used up",
       {{'P', 8, 0, "", S_OK}, {'S', 0, 6, "a.jpg", S_OK}, {'S', 0, 6, "b.jpg", kBad}, {'S', 1, 6, "c.mp3", S_OK}},
       "top: | comp: IDComposite0(8,open){IDSimpleAsset0(0;6:a.jpg) IDSimpleAsset2(1;6:c.mp3)} | bg: | "
       "marks: 8=IDComposite0 | slots: 3"},
      {"still with audio refuses a video",
       {{'P', 8, 0, "", S_OK}, {'S', 2, 6, "v.mpg", kBad}},
       "top: | comp: IDComposite0(8,open){} | bg: | marks: 8=IDComposite0 | slots: 1"},
      {"sequences take stills only, parallel takes anything",
       {{'P', 9, 0, "", S_OK}, {'S', 2, 6, "v.mpg", kBad}, {'S', 0, 6, "s.jpg", S_OK}, {'E', 0, 0, "", S_OK},
        {'P', 10, 0, "", S_OK}, {'S', 1, 6, "a.mp3", kBad}, {'E', 0, 0, "", S_OK},
        {'P', 11, 0, "", S_OK}, {'S', 2, 6, "v.mpg", S_OK}, {'E', 0, 0, "", S_OK}},
       "top: | comp: IDComposite0(9){IDSimpleAsset1(0;6:s.jpg)} IDComposite1(10){} "
       "IDComposite2(11){IDSimpleAsset3(2;6:v.mpg)} | bg: | marks: 9=IDComposite0 10=IDComposite1 "
       "11=IDComposite2 | slots: 5"},
      {"simple and background assets share one counter, composites their own",
       {{'S', 0, 6, "a", S_OK}, {'S', 1, 6, "b", S_OK}, {'P', 12, 0, "", S_OK}, {'E', 0, 0, "", S_OK},
        {'B', 1, 6, "c", S_OK}},
       "top: IDSimpleAsset0(0;6:a) IDSimpleAsset1(1;6:b) | comp: IDComposite0(12){} | bg: IDSimpleAsset2(1;6:c) | "
       "marks: 0=IDSimpleAsset0 1=IDSimpleAsset1 12=IDComposite0 | slots: 4"},
      {"simple, composite of two, simple: three marks, five slots",
       {{'S', 0, 6, "a", S_OK}, {'P', 11, 0, "", S_OK}, {'S', 0, 6, "b", S_OK}, {'S', 1, 6, "c", S_OK},
        {'E', 0, 0, "", S_OK}, {'S', 2, 6, "d", S_OK}},
       "top: IDSimpleAsset0(0;6:a) IDSimpleAsset3(2;6:d) | comp: IDComposite0(11){IDSimpleAsset1(0;6:b) "
       "IDSimpleAsset2(1;6:c)} | bg: | marks: 0=IDSimpleAsset0 11=IDComposite0 2=IDSimpleAsset3 | slots: 5"},
      {"background mode takes added assets until finished",
       {{'B', 1, 6, "bg.mp3", S_OK}, {'S', 0, 6, "in-bg.jpg", S_OK}, {'F', 0, 0, "", S_OK},
        {'S', 0, 6, "top.jpg", S_OK}},
       "top: IDSimpleAsset2(0;6:top.jpg) | comp: | bg: IDSimpleAsset0(1;6:bg.mp3) IDSimpleAsset1(0;6:in-bg.jpg) | "
       "marks: 0=IDSimpleAsset2 | slots: 3"},
      {"prepare composite ends background mode",
       {{'B', 1, 6, "bg.mp3", S_OK}, {'P', 11, 0, "", S_OK}, {'E', 0, 0, "", S_OK}, {'S', 0, 6, "a", S_OK}},
       "top: IDSimpleAsset1(0;6:a) | comp: IDComposite0(11){} | bg: IDSimpleAsset0(1;6:bg.mp3) | "
       "marks: 11=IDComposite0 0=IDSimpleAsset1 | slots: 3"},
      {"last URL needs a current asset and extends that one only",
       {{'L', 0, 5, "x", E_FAIL}, {'S', 0, 6, "a", S_OK}, {'S', 0, 6, "b", S_OK}, {'L', 0, 5, "b", S_OK}},
       "top: IDSimpleAsset0(0;6:a) IDSimpleAsset1(0;6:b,5:b) | comp: | bg: | marks: 0=IDSimpleAsset0 "
       "0=IDSimpleAsset1 | slots: 2"},
      {"an open composite without members has no current asset",
       {{'S', 0, 6, "a", S_OK}, {'P', 8, 0, "", S_OK}, {'L', 0, 5, "x", E_FAIL}, {'T', 0, 6, "t", E_FAIL},
        {'S', 0, 6, "b", S_OK}, {'L', 0, 5, "b", S_OK}},
       "top: IDSimpleAsset0(0;6:a) | comp: IDComposite0(8,open){IDSimpleAsset1(0;6:b,5:b)} | bg: | "
       "marks: 0=IDSimpleAsset0 8=IDComposite0 | slots: 3"},
      {"two thumbnails on one background asset: two locations, the second id, two slots",
       {{'B', 0, 6, "bg.jpg", S_OK}, {'T', 0, 6, "t1.jpg", S_OK}, {'T', 0, 5, "t2.jpg", S_OK}},
       "top: | comp: | bg: IDSimpleAsset0(0;6:bg.jpg)^IDThamnail1(6:t1.jpg,5:t2.jpg) | marks: | slots: 3"},
      {"thumbnail and metadata without any asset use no number",
       {{'T', 0, 6, "t.jpg", E_FAIL}, {'M', 0, 0, "title", E_FAIL}, {'S', 0, 6, "a", S_OK},
        {'T', 0, 6, "t.jpg", S_OK}},
       "top: IDSimpleAsset0(0;6:a)^IDThamnail0(6:t.jpg) | comp: | bg: | marks: 0=IDSimpleAsset0 | slots: 2"},
      {"metadata goes to the composite while it has no member, then to its last member",
       {{'P', 11, 0, "", S_OK}, {'M', 0, 0, "group", S_OK}, {'S', 0, 6, "a", S_OK}, {'M', 0, 0, "first", S_OK}},
       "top: | comp: IDComposite0(11,open){IDSimpleAsset0(0;6:a)#first}#group | bg: | marks: 11=IDComposite0 | "
       "slots: 2"},
      {"end without a composite changes nothing; kinds are stored as given",
       {{'E', 0, 0, "", S_OK}, {'P', 77, 0, "", S_OK}, {'S', 128, 6, "u", S_OK}},
       "top: | comp: IDComposite0(77,open){IDSimpleAsset0(128;6:u)} | bg: | marks: 77=IDComposite0 | slots: 2"},
  };
  for (const SAlbumCase& c : cases) {
    // Each case gets a new album, so its numbers start again at 0.
    CMpvAlbum album;
    for (std::size_t i = 0; i < c.calls.size(); ++i) {
      const SCall& call = c.calls[i];
      // No case expects E_UNEXPECTED, so a letter the switch does not know fails the check instead
      // of passing unnoticed.
      HRESULT hr = E_UNEXPECTED;
      switch (call.op) {
        case 'S': hr = album.AddSimpleAsset(call.kind, call.fileSystem, call.name); break;
        case 'P': hr = album.PrepareCompositeAsset(call.kind); break;
        case 'E': hr = album.EndCompositeAsset(); break;
        case 'B': hr = album.SetBackground(call.kind, call.fileSystem, call.name); break;
        case 'F': hr = album.FinishSetBackground(); break;
        case 'L': hr = album.SetLastURL(call.fileSystem, call.name); break;
        case 'T': hr = album.SetThumbnail(call.fileSystem, call.name); break;
        // Only the third field is filled. It has to be the title, the one metadata field that
        // Asset and Describe print.
        case 'M': hr = album.SetMetaData(SMetadata{"", "", call.name, "", "", ""}); break;
        default: break;
      }
      // EXPECT lets the remaining calls run after a mismatch, so the final album is still
      // compared; the index tells which call of the case went wrong.
      EXPECT_EQ(hr, call.expected) << c.what << ", call " << i;
    }
    // Compared once after the last call, so a refused call must have left no trace apart from a
    // used number.
    EXPECT_EQ(Describe(album), c.album) << c.what;
  }
}

// The album holds two marks, index 0 for the simple asset and index 1 for the composite, so 2 is
// the first index past the end.
TEST(MpvAlbum, MarkAtAnswersNothingOutOfRange) {
  CMpvAlbum album;
  album.AddSimpleAsset(0, 6, "a");
  album.PrepareCompositeAsset(8);
  // ASSERT stops the test here on null, because the next line dereferences the mark.
  ASSERT_NE(album.MarkAt(1), nullptr);
  EXPECT_EQ(album.MarkAt(1)->id, "IDComposite0");
  // A negative index must give null and not wrap round to some entry.
  EXPECT_EQ(album.MarkAt(-1), nullptr);
  EXPECT_EQ(album.MarkAt(2), nullptr);
  // The low 32 bits of 1LL << 40 are all zero, so an index cut to 32 bits would become 0 and find
  // the first mark. Null shows that the full width is compared.
  EXPECT_EQ(album.MarkAt(1LL << 40), nullptr);
}

}  // namespace
}  // namespace grenvik
