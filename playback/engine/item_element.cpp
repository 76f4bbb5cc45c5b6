/*
 * Passes a frame request on to a media item and fits the item's sound to the caller's buffer.
 * RenderFrame hands its item to RenderItem, which lets the item write straight into that buffer if
 * a whole block fits, and otherwise renders into m_block and copies over the part that fits.
 */
#include "playback/engine/item_element.h"

#include <algorithm>
#include <cstring>

#include "library/items/mpeg_item.h"

namespace {

// Room an item may fill with one frame's sound: its own block when it says,
// else what a frame of 48 kHz stereo can take at the lowest rates.
constexpr int kItemBlockRoom = 60000;

}  // namespace

CItemElement::CItemElement(IMediaElement* item) : m_item(item) {}

int CItemElement::RenderItem(IMediaElement& item, CBaseImage* frame, int* produced, BYTE* audio, int audioCapacity,
                             int* audioBytes, int* timeMs, int* interval) {
  if (audio == nullptr) return item.RenderVideo(frame, produced, nullptr, audioBytes, timeMs, interval);
  int need = kItemBlockRoom;
  if (auto* mpeg = dynamic_cast<CMpegItem*>(&item)) need = std::max(mpeg->GetAudioBlockBytes(), 1);
  int bytes = audioCapacity;
  if (audioCapacity >= need) {
    const int result = item.RenderVideo(frame, produced, audio, &bytes, timeMs, interval);
    if (audioBytes) *audioBytes = std::min(std::max(bytes, 0), audioCapacity);
    return result;
  }
  // The item may write a full block whatever the caller's room is, so the block it gets is at
  // least `need` bytes.
  m_block.resize(static_cast<std::size_t>(std::max(need, kItemBlockRoom)));
  bytes = static_cast<int>(m_block.size());
  const int result = item.RenderVideo(frame, produced, m_block.data(), &bytes, timeMs, interval);
  // Sound past the capacity is dropped, not held for the next call: 7680 bytes into room for 4096
  // gives n = 4096.
  const int n = std::min(std::max(bytes, 0), std::max(audioCapacity, 0));
  if (n > 0) std::memcpy(audio, m_block.data(), static_cast<std::size_t>(n));
  if (audioBytes) *audioBytes = n;
  return result;
}

int CItemElement::RenderFrame(CBaseImage* frame, int* produced, BYTE* audio, int audioCapacity, int* audioBytes,
                              int*, int* timeMs, int*, int* interval) {
  return RenderItem(*m_item, frame, produced, audio, audioCapacity, audioBytes, timeMs, interval);
}
