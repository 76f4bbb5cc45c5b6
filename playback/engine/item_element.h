#pragma once
// CItemElement: a timeline element over a media item's element interface,
// slot to slot, so that players take items and timelines alike. It does not
// own the item. The items hand their sound out in blocks of their own
// size; a block that does not fit into the caller's buffer is cut to it.

#include <vector>

#include "library/items/media_element.h"
#include "playback/engine/timeline_element.h"

class CItemElement : public CTimelineElement {
 public:
  explicit CItemElement(IMediaElement* item);

  IMediaElement* GetItem() const { return m_item; }

  int GetDuration() override { return m_item->GetDuration(); }
  int Seek(int ms) override { return m_item->Seek(ms); }
  int GetFrameInterval() override { return m_item->GetFrameInterval(); }
  int GetAudioRate() override { return m_item->GetAudioRate(); }
  int Open(int mode, const COutputPreset* format, int startMs, int lengthMs, int* outStart,
           int* outLength) override {
    return m_item->SetOutputFormat(mode, format, startMs, lengthMs, outStart, outLength);
  }
  int GetOutputFormat(COutputPreset* format) override { return m_item->GetOutputFormat(format); }
  int Start(int mode, int timeMs, int playMode, int flag) override {
    return m_item->Prepare(mode, timeMs, playMode, flag);
  }
  int Update() override { return m_item->GetPosition(); }
  int RenderFrame(CBaseImage* frame, int* produced, BYTE* audio, int audioCapacity, int* audioBytes, int* reserved,
                  int* timeMs, int* unchanged, int* interval) override;
  int Close() override { return m_item->Close(); }
  int RenderStill(CBaseImage* image, RECT* rect, int flag) override { return m_item->GrabFrame(image, rect, flag); }
  int GetFrameSize(int* width, int* height) override { return m_item->GetFrameSize(width, height); }
  int GetClassCode() override { return m_item->GetClassCode(); }
  int GetCurrentFrame(CBaseImage* image) override { return m_item->RenderNextFrame(0, image); }
  int GetAspectRatio(int* numerator, int* denominator) override { return m_item->GetAspect(numerator, denominator); }
  int IsStill() override { return 0; }

 protected:
  // The item's RenderVideo with the caller's buffer when the item's block
  // fits, else through a block of its own cut to the caller's room.
  int RenderItem(IMediaElement& item, CBaseImage* frame, int* produced, BYTE* audio, int audioCapacity,
                 int* audioBytes, int* timeMs, int* interval);

 private:
  IMediaElement* m_item;
  std::vector<BYTE> m_block;
};
