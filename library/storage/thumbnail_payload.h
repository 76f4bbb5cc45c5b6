#pragma once
// CThumbnailPayload: what a thumbnail file stores in one slot. The file does
// not know what a payload is; the caller hands it an object that reads or
// writes itself on the file's stream.

#include <cstdint>

class CStream;

class CThumbnailPayload {
 public:
  virtual ~CThumbnailPayload() = default;
  // Reads the payload from the stream (which ends at the end of the slot's
  // data when the file records sizes). A result of 0 means failure; the
  // file's read passes any other result back.
  virtual int Load(CStream& stream) = 0;
  // Writes the payload at the stream's position; the bytes written.
  virtual std::int64_t Save(CStream& stream) = 0;
};
