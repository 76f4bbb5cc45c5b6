#pragma once
// The "NodeProp" stream of one project node and the storage walk that
// saves and loads a whole subtree (a sub-storage "Folder%09d" per child).
// Integers little-endian; a text is a 32-bit byte count and the bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/types.h"

class CBurnNode;
struct IStream;

// Texts longer than this make a stream damaged.
constexpr std::uint32_t kNodePropMaxText = 65535;

class CNodePropCodec {
 public:
  // The node's properties in stream form.
  static std::vector<std::uint8_t> Encode(const CBurnNode& node);
  // Reads the node's properties from `stream`; `childCount` receives the
  // number of children saved. 1: the node's source is missing and the
  // node is to be dropped.
  static HRESULT Decode(IStream* stream, CBurnNode* node, std::uint32_t* childCount);
};
