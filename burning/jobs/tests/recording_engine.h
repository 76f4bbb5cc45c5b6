/*
 * Plays a burn engine so that a test can compare the exact sequence of calls a job makes with the
 * text it expects. The query methods answer from the public fields, which a test sets before the
 * job runs, and add nothing to the log. The writing methods turn their arguments into one line of
 * text through Text, Texts, Ints and Hex, and Log appends that line to log in call order. The
 * three Begin calls return beginResult, so a test can make the start of a disc fail; the other
 * logged calls succeed.
 */
#pragma once
// An engine that records every write call with its arguments, for the burn
// job tests: one recorder 'Z' holding a disc of a chosen medium, scripted
// answers for the calls that start a disc.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "components/burnengine/tallyra_unimplemented.h"
#include "platform/com/bstr.h"

class CRecordingEngine : public CTallyraTestEngine {
 public:
  // Record 0 is a blank default entry, so the drive 'Z' sits at index 1 and needs room for two. A
  // caller passing 5 gets both and a count of 2; one passing 1 gets just the blank record and a
  // count of 1.
  HRESULT EnumRecorders(int* count, TallyraRecorderRecord* records) override {
    TallyraRecorderRecord image{};
    TallyraRecorderRecord drive{};
    drive.key = 'Z';
    drive.capabilities = capabilities;
    records[0] = image;
    if (*count > 1) records[1] = drive;
    *count = std::min(*count, 2);
    return S_OK;
  }
  HRESULT Open(std::uint32_t) override { return S_OK; }
  // The record is copied byte for byte into the caller's integers, so the array must hold at least
  // sizeof disc bytes and TallyraDiscRecord must stay trivially copyable.
  HRESULT DiscInfo(std::uint32_t, std::int32_t* values) override {
    std::memcpy(values, &disc, sizeof disc);
    return S_OK;
  }
  HRESULT GetTracks(std::uint32_t, int* count, TallyraTrackRecord* tracks) override {
    std::fill(tracks, tracks + *count, TallyraTrackRecord{});
    return S_OK;
  }

  HRESULT Abort() override { return Log("Abort()", S_OK); }
  HRESULT SetFileDate(int y, int mo, int d, int h, int mi, int s) override {
    return Log("SetFileDate(" + Ints({y, mo, d, h, mi, s}) + ")", S_OK);
  }
  HRESULT BeginData(std::uint32_t key, BSTR volume, std::uint32_t fs, int tracks, BSTR work) override {
    // The logged name is not the method's name here, and the same holds for a few calls below, so
    // expected texts must follow the strings. For key 'Z', which prints as 90, volume "VOL", fs 3,
    // one track and a null work folder the line reads SetDataDisc(90,"VOL",0x3,1,null).
    return Log("SetDataDisc(" + Ints({int(key)}) + "," + Text(volume) + "," + Hex(fs) + "," + Ints({tracks}) + "," +
                   Text(work) + ")",
               beginResult);
  }
  HRESULT BurnData(std::uint32_t flags, int speed, int* out) override {
    *out = 0;
    return Log("BurnData(" + Hex(flags) + "," + Ints({speed}) + ")", S_OK);
  }
  HRESULT WriteDataCdi(BSTR path, int*) override { return Log("WriteDataImageCdi(" + Text(path) + ")", S_OK); }
  HRESULT WriteDataIso(BSTR path, int*) override { return Log("WriteDataImageIso(" + Text(path) + ")", S_OK); }
  HRESULT EndData() override { return Log("EndData()", S_OK); }
  HRESULT AddDataFolder(BSTR path, BSTR alt) override {
    return Log("AddFolder(" + Text(path) + "," + Text(alt) + ")", S_OK);
  }
  HRESULT AddDataFile(BSTR path, BSTR source, BSTR alt) override {
    return Log("AddFile(" + Text(path) + "," + Text(source) + "," + Text(alt) + ")", S_OK);
  }
  HRESULT SetBootImage(BSTR image, BSTR message, int emulation, int segment, int sectors) override {
    return Log("AddBootImage(" + Text(image) + "," + Text(message) + "," + Ints({emulation}) + "," + Hex(segment) +
                   "," + Ints({sectors}) + ")",
               S_OK);
  }
  HRESULT BeginAudio(std::uint32_t key) override { return Log("BeginAudio(" + Ints({int(key)}) + ")", beginResult); }
  HRESULT BurnAudio(std::uint32_t flags, int speed) override {
    return Log("BurnAudio(" + Hex(flags) + "," + Ints({speed}) + ")", S_OK);
  }
  HRESULT WriteAudioImage(BSTR path, int*) override { return Log("WriteAudioImage(" + Text(path) + ")", S_OK); }
  HRESULT EndAudio() override { return Log("EndAudio()", S_OK); }
  HRESULT AddAudioTrack(BSTR source, int pause, int* out) override {
    *out = 0;
    return Log("AddAudioTrack(" + Text(source) + "," + Ints({pause}) + ")", S_OK);
  }
  HRESULT SetDiscCdText(BSTR a, BSTR b, BSTR c, BSTR d, BSTR e, BSTR f) override {
    return Log("SetDiscCdText(" + Texts({a, b, c, d, e, f}) + ")", S_OK);
  }
  HRESULT SetTrackCdText(int n, BSTR title, BSTR artist, BSTR extra) override {
    return Log("SetTrackCdText(" + Ints({n}) + "," + Texts({title, artist, extra}) + ")", S_OK);
  }
  HRESULT BeginMixed(std::uint32_t key, BSTR volume, std::uint32_t fs) override {
    return Log("BeginMixed(" + Ints({int(key)}) + "," + Text(volume) + "," + Hex(fs) + ")", beginResult);
  }
  HRESULT BurnMixed(std::uint32_t flags, int speed, int layout, int* out) override {
    *out = 0;
    return Log("BurnMixed(" + Hex(flags) + "," + Ints({speed, layout}) + ")", S_OK);
  }
  HRESULT WriteMixedImage(BSTR path, int layout, int*) override {
    return Log("WriteMixedImage(" + Text(path) + "," + Ints({layout}) + ")", S_OK);
  }
  HRESULT EndMixed() override { return Log("EndMixed()", S_OK); }
  HRESULT AddMixedFolder(BSTR path, BSTR alt) override {
    return Log("AddMixedFolder(" + Text(path) + "," + Text(alt) + ")", S_OK);
  }
  HRESULT AddMixedFile(BSTR path, BSTR source, BSTR alt) override {
    return Log("AddMixedFile(" + Text(path) + "," + Text(source) + "," + Text(alt) + ")", S_OK);
  }
  HRESULT SetMixedDiscCdText(BSTR a, BSTR b, BSTR c, BSTR d, BSTR e, BSTR f) override {
    return Log("SetMixedDiscCdText(" + Texts({a, b, c, d, e, f}) + ")", S_OK);
  }
  HRESULT SetMixedTrackCdText(int n, BSTR title, BSTR artist, BSTR extra) override {
    return Log("SetMixedTrackCdText(" + Ints({n}) + "," + Texts({title, artist, extra}) + ")", S_OK);
  }
  HRESULT AddMixedTrack(BSTR source, int pause, int* out) override {
    *out = 0;
    return Log("AddMixedAudioTrack(" + Text(source) + "," + Ints({pause}) + ")", S_OK);
  }

  std::uint32_t capabilities = 0x3FF6;
  TallyraDiscRecord disc{0x2, 0, 0, 0, 0, 0, 333000, 333000, 1};
  // Shared by BeginData, BeginAudio and BeginMixed. A failing value is returned after the call has
  // been logged, so the log still shows the attempt.
  HRESULT beginResult = S_OK;
  // Replaced by "$" in the logged texts (the test's temporary folder).
  std::string folder;
  std::vector<std::string> log;

 private:
  HRESULT Log(const std::string& call, HRESULT result) {
    log.push_back(call);
    return result;
  }
  std::string Text(BSTR text) const {
    // Null prints without quotes and an empty string as a pair of quotes, so the log tells the two
    // apart.
    if (!text) return "null";
    std::string s = BstrToUtf8(text);
    // An empty pattern is found at once each time, so without this test the loop would not end
    // while folder is unset. With folder "/tmp/t1", the path "/tmp/t1/a.mp3" is logged as
    // "$/a.mp3".
    if (!folder.empty()) {
      for (std::size_t at; (at = s.find(folder)) != std::string::npos;) s.replace(at, folder.size(), "$");
    }
    return "\"" + s + "\"";
  }
  std::string Texts(std::initializer_list<BSTR> texts) const {
    std::string out;
    // Text yields at least null or a pair of quotes, so out is empty just before the first item
    // and the commas fall in the right places.
    for (BSTR t : texts) out += (out.empty() ? "" : ",") + Text(t);
    return out;
  }
  static std::string Ints(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += (out.empty() ? "" : ",") + std::to_string(v);
    return out;
  }
  static std::string Hex(std::uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%X", value);
    return buffer;
  }
};
