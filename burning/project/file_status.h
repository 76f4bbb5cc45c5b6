#pragma once
// The status of a node's source file as the project keeps it: times,
// 64-bit size, attribute bits and the full path, in the 296-byte record
// that the node property stream carries.

#include <cstddef>
#include <cstdint>
#include <string>

// Attribute bits of the record.
constexpr std::uint8_t kFileAttrReadOnly = 0x01;
constexpr std::uint8_t kFileAttrHidden = 0x02;
constexpr std::uint8_t kFileAttrDirectory = 0x10;
constexpr std::uint8_t kFileAttrArchive = 0x20;

constexpr std::size_t kFileStatusRecordSize = 296;
constexpr std::size_t kFileStatusPathSize = 260;

struct FileStatus {
  std::int64_t created = 0;  // seconds since 1970 (birth, else modification)
  std::int64_t written = 0;
  std::int64_t accessed = 0;
  std::uint64_t size = 0;
  std::uint8_t attributes = 0;
  char path[kFileStatusPathSize] = {};  // UTF-8, NUL-terminated

  bool IsFolder() const { return (attributes & kFileAttrDirectory) != 0; }
  bool operator==(const FileStatus&) const = default;
};

// Fills `status` from the file at `path` (a link is described as the file
// or folder it leads to). False when the file cannot be reached: missing,
// a dangling link, a loop of links, or neither a file nor a folder (a pipe,
// a socket, a device).
bool QueryFileStatus(const std::string& path, FileStatus* status);

// The record's bytes, little-endian.
void EncodeFileStatus(const FileStatus& status, std::uint8_t out[kFileStatusRecordSize]);
// False when the path field holds no NUL.
bool DecodeFileStatus(const std::uint8_t in[kFileStatusRecordSize], FileStatus* status);
