#pragma once
// Which engine answers what: the fixed answers of the five copy engines to
// the engine operations, as one table every engine's tests check their
// engine against (ExpectFixedAnswers). "Own" cells are the engine's own
// bodies: their queries must answer neither E_NOTIMPL nor E_COPY_BAD_INDEX,
// and their values are tested by the engine's own tests; every other cell
// is a fixed answer given without looking at the arguments.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "libs/copyengine/control/copy_engine.h"

enum class EngineColumn { Cd = 0, Image = 1, DvdVideo = 2, DvdVr = 3, Vcd = 4 };

enum class FixedAnswer {
  Own,          // the engine's body
  NotImpl,      // E_NOTIMPL
  BadIndex,     // E_COPY_BAD_INDEX
  Base,         // the base body (E_NOTIMPL for slots 46-55, the setters store)
  Value,        // S_OK with `value` written to the out argument
  OkUnwritten,  // S_OK, the out argument untouched
};

struct AnswerCell {
  FixedAnswer answer = FixedAnswer::Own;
  ULONG value = 0;
};

struct AnswerRow {
  int slot;
  const char* operation;
  AnswerCell cells[5];  // CD, image, DVD-Video, DVD-VR, VCD
};

inline constexpr AnswerCell O{FixedAnswer::Own, 0};
inline constexpr AnswerCell NI{FixedAnswer::NotImpl, 0};
inline constexpr AnswerCell BI{FixedAnswer::BadIndex, 0};
inline constexpr AnswerCell B{FixedAnswer::Base, 0};
inline constexpr AnswerCell V1{FixedAnswer::Value, 1};
inline constexpr AnswerCell V7{FixedAnswer::Value, 7};
inline constexpr AnswerCell OK{FixedAnswer::OkUnwritten, 0};

// The rows with a fixed answer in at least one engine.
inline const std::vector<AnswerRow>& EngineAnswerMatrix() {
  static const std::vector<AnswerRow> rows = {
      {7, "GetDiscType", {V7, NI, O, O, O}},
      {8, "GetDiscVersion", {V1, NI, O, O, O}},
      {9, "Reserved9", {NI, NI, NI, NI, NI}},
      {10, "GetDiscVolumeName", {O, NI, O, O, O}},
      {11, "GetVolumeInfo", {V1, NI, O, O, V1}},
      {12, "GetDiscLayout", {V1, NI, O, O, V1}},
      {13, "GetTitleCount", {O, NI, O, O, O}},
      {14, "GetChapterCount", {O, NI, O, O, OK}},
      {15, "GetAngleCount", {NI, NI, V1, V1, BI}},
      {16, "Reserved16", {NI, NI, NI, NI, NI}},
      {17, "GetTotalSize", {O, NI, O, O, O}},
      {18, "GetVideoAttributes", {NI, NI, O, O, BI}},
      {19, "GetAudioStreams", {O, BI, O, O, BI}},
      {20, "GetSubPictureStreams", {NI, BI, O, O, BI}},
      {21, "GetTitleDuration", {O, BI, O, O, O}},
      {22, "GetTitleSize", {O, BI, O, O, O}},
      {23, "GetChapterDuration", {NI, BI, O, O, BI}},
      {24, "GetChapterSize", {NI, BI, O, O, BI}},
      {25, "MarkTitle", {O, BI, O, O, O}},
      {26, "DeleteTitle", {NI, BI, O, BI, BI}},
      {27, "MarkChapter", {NI, BI, O, O, BI}},
      {28, "MarkAngle", {NI, BI, O, BI, BI}},
      {29, "MarkAudioStream", {NI, BI, O, O, BI}},
      {30, "MarkSubPictureStream", {NI, BI, O, O, BI}},
      {33, "GetTitleName", {O, BI, O, O, O}},
      {34, "GetChapterName", {NI, BI, BI, NI, BI}},
      {35, "SetTitleName", {NI, BI, O, BI, BI}},
      {36, "Reset", {O, BI, O, O, O}},
      {39, "Resume", {O, BI, O, O, O}},
      {41, "Parse", {NI, BI, O, BI, BI}},
      {42, "GetMenuSize", {NI, BI, O, BI, BI}},
      {43, "SetTitleQuality", {NI, BI, O, BI, BI}},
      {44, "GetTitleQuality", {NI, BI, O, BI, BI}},
      {45, "ResetTitleQuality", {NI, BI, O, BI, BI}},
      {46, "EnablePreview", {NI, BI, O, BI, BI}},
      {47, "ResetBitrate", {O, NI, NI, NI, NI}},
      {48, "SetBitrate", {O, NI, NI, NI, NI}},
      {49, "GetBitrate", {O, NI, NI, NI, NI}},
      {50, "SetPartitionSize", {O, NI, NI, NI, NI}},
      {51, "GetPartitionSize", {O, NI, NI, NI, NI}},
      {52, "StartDiscLookup", {O, NI, NI, NI, NI}},
      {53, "GetTitleSetSizes", {NI, NI, O, NI, NI}},
      {54, "GetTitlePlaybackType", {NI, NI, O, O, NI}},
      {55, "SetFileSystem", {NI, O, NI, NI, NI}},
  };
  return rows;
}

// Calls the operation of `row` on `engine` with plain arguments (title 1,
// chapter 1, state TRUE); `out` receives the first 32-bit out value.
inline HRESULT CallEngineOperation(CCopyEngine& engine, int slot, ULONG* out) {
  ULONG second = 0;
  ULONGLONG big = 0, big2 = 0;
  BSTR text = nullptr;
  HRESULT hr = E_UNEXPECTED;
  switch (slot) {
    case 7: hr = engine.GetDiscType(out); break;
    case 8: hr = engine.GetDiscVersion(out); break;
    case 9: hr = engine.GetReserved9(out); break;
    case 10: hr = engine.GetDiscVolumeName(&text); break;
    case 11: hr = engine.GetVolumeInfo(out, &second); break;
    case 12: hr = engine.GetDiscLayout(out); break;
    case 13: hr = engine.GetTitleCount(out); break;
    case 14: hr = engine.GetChapterCount(1, out); break;
    case 15: hr = engine.GetAngleCount(1, out); break;
    case 16: hr = engine.GetReserved16(out); break;
    case 17: hr = engine.GetTotalSize(&big); break;
    case 18: hr = engine.GetVideoAttributes(1, nullptr); break;
    case 19: hr = engine.GetAudioStreams(1, out, nullptr); break;
    case 20: hr = engine.GetSubPictureStreams(1, out, nullptr); break;
    case 21: hr = engine.GetTitleDuration(1, &big); break;
    case 22: hr = engine.GetTitleSize(1, &big); break;
    case 23: hr = engine.GetChapterDuration(1, 1, &big); break;
    case 24: hr = engine.GetChapterSize(1, 1, &big); break;
    case 25: hr = engine.MarkTitle(1, TRUE); break;
    case 26: hr = engine.DeleteTitle(1); break;
    case 27: hr = engine.MarkChapter(1, 1, TRUE); break;
    case 28: hr = engine.MarkAngle(1, 1, TRUE); break;
    case 29: hr = engine.MarkAudioStream(1, 1, TRUE); break;
    case 30: hr = engine.MarkSubPictureStream(1, 1, TRUE); break;
    case 33: hr = engine.GetTitleName(1, &text); break;
    case 34: hr = engine.GetChapterName(1, 1, &text); break;
    case 35: hr = engine.SetTitleName(1, nullptr); break;
    case 36: hr = engine.Reset(TRUE); break;
    case 39: hr = engine.Resume(); break;
    case 41: hr = engine.Parse(); break;
    case 42: hr = engine.GetMenuSize(&big, &big2); break;
    case 43: hr = engine.SetTitleQuality(1, 1); break;
    case 44: hr = engine.GetTitleQuality(1, out); break;
    case 45: hr = engine.ResetTitleQuality(); break;
    case 46: hr = engine.EnablePreview(TRUE, nullptr); break;
    case 47: hr = engine.ResetBitrate(); break;
    case 48: hr = engine.SetBitrate(1, 1, 128000); break;
    case 49: hr = engine.GetBitrate(1, 1, out); break;
    case 50: hr = engine.SetPartitionSize(1); break;
    case 51: hr = engine.GetPartitionSize(&big); break;
    case 52: hr = engine.StartDiscLookup(0, 0, 0, 0, 0); break;
    case 53: hr = engine.GetTitleSetSizes(1, &big, &big2); break;
    case 54: hr = engine.GetTitlePlaybackType(1, nullptr); break;
    case 55: hr = engine.SetFileSystem(1); break;
    default: break;
  }
  SysFreeString(text);
  return hr;
}

// Checks every fixed answer of `column` on `engine`.
inline void ExpectFixedAnswers(CCopyEngine& engine, EngineColumn column) {
  for (const AnswerRow& row : EngineAnswerMatrix()) {
    const AnswerCell& cell = row.cells[static_cast<int>(column)];
    SCOPED_TRACE(std::string(row.operation) + " (slot " + std::to_string(row.slot) + ")");
    ULONG out = 0xDEADBEEF;
    switch (cell.answer) {
      case FixedAnswer::Own:
        // A query the engine answers itself never gives the answers of an
        // operation that is not there. (Operations that change the engine
        // are left to the engine's own tests.)
        if (std::string_view(row.operation).starts_with("Get")) {
          const HRESULT hr = CallEngineOperation(engine, row.slot, &out);
          EXPECT_NE(hr, E_NOTIMPL);
          EXPECT_NE(hr, E_COPY_BAD_INDEX);
          EXPECT_NE(hr, E_UNEXPECTED);
        }
        break;
      case FixedAnswer::NotImpl: EXPECT_EQ(CallEngineOperation(engine, row.slot, &out), E_NOTIMPL); break;
      case FixedAnswer::BadIndex: EXPECT_EQ(CallEngineOperation(engine, row.slot, &out), E_COPY_BAD_INDEX); break;
      case FixedAnswer::Base:
        if (row.slot >= 46) {
          EXPECT_EQ(CallEngineOperation(engine, row.slot, &out), E_NOTIMPL);
        }
        break;
      case FixedAnswer::Value:
        EXPECT_EQ(CallEngineOperation(engine, row.slot, &out), S_OK);
        EXPECT_EQ(out, cell.value);
        break;
      case FixedAnswer::OkUnwritten:
        EXPECT_EQ(CallEngineOperation(engine, row.slot, &out), S_OK);
        EXPECT_EQ(out, 0xDEADBEEFu);
        break;
    }
  }
}
