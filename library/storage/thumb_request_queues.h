#pragma once
// The two thread-safe containers between the thumbnail views and the
// loader thread that makes large pictures:
// - CThumbRequestArray: the media ids waiting for the loader, oldest first,
//   bounded: when full, the oldest request falls out so the newest are
//   served. Guarded by the named mutex "ScrollThread".
// - CThumbRequestQueue: finished pictures waiting to be taken by media id.
//   Guarded by the named mutex "ArrayThread".
// Both mutexes are the process's own (the containers are its memory): a
// lock shared by name with the user's other processes let their thumbnail
// work starve this one's until requests and pictures were dropped.
// Every operation waits at most 5000 ms for its mutex and gives up without
// change when it does not get it; no operation holds both mutexes.

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/owned_ptr_array.h"

class CBaseImage;
class CNamedMutex;

inline constexpr unsigned kThumbRequestWaitMs = 5000;

class CThumbRequestArray {
 public:
  explicit CThumbRequestArray(int capacity);
  ~CThumbRequestArray();
  CThumbRequestArray(const CThumbRequestArray&) = delete;
  CThumbRequestArray& operator=(const CThumbRequestArray&) = delete;

  void Push(std::int32_t mediaId);
  // The oldest request, -1 when there is none or the mutex was not had.
  std::int32_t Pop();
  int GetCount() const { return m_count; }
  int GetCapacity() const { return m_capacity; }
  // Whether the id waits (false also when the mutex was not had).
  bool Contains(std::int32_t mediaId);
  // The number of waiting ids read under the mutex (-1 when it was not
  // had), for callers on another thread than the one that pops.
  int CountWaiting();

 private:
  std::unique_ptr<CNamedMutex> m_mutex;
  int m_capacity = 0;
  int m_count = 0;
  std::vector<std::int32_t> m_ids;
};

class CThumbRequestQueue {
 public:
  explicit CThumbRequestQueue(int capacity);
  // Deletes the pairs still held with their pictures.
  ~CThumbRequestQueue();
  CThumbRequestQueue(const CThumbRequestQueue&) = delete;
  CThumbRequestQueue& operator=(const CThumbRequestQueue&) = delete;

  // Stores a finished picture and takes it over; false (the picture stays
  // with the caller) when the mutex was not had or it could not be stored.
  bool Push(std::int32_t mediaId, std::unique_ptr<CBaseImage>& image);
  // The first picture stored for the id, removed from the queue; null when
  // there is none or the mutex was not had. The taker owns it.
  std::unique_ptr<CBaseImage> Take(std::int32_t mediaId);
  // Deletes every picture still waiting (when the loader stops).
  void DeleteImages();
  int GetCount() const { return m_entries.GetCount(); }
  int GetCapacity() const { return m_entries.GetCapacity(); }

 private:
  struct Entry {
    std::int32_t mediaId;
    CBaseImage* image;  // not owned by the pair
  };
  COwnedPtrArray<Entry> m_entries;
  std::unique_ptr<CNamedMutex> m_mutex;
};
