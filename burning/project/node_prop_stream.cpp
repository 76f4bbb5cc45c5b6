/*
 * Saves and restores the project's node tree in a structured storage. Each node writes one
 * "NodeProp" stream and puts its children into numbered substorages, so Save and Load recurse in
 * step with the tree. The stream has no field tags: CNodePropCodec's Encode and Decode must keep
 * the same order and widths. Decode returns S_FALSE for a node that is to be dropped, and the
 * parent's Load then skips it with its whole subtree.
 */
#include "burning/project/node_prop_stream.h"

#include <cstdio>
#include <cstring>

#include "burning/project/burn_node.h"
#include "burning/project/burn_project.h"
#include "platform/com/com_ptr.h"
#include "platform/com/storage.h"

namespace {

// STGM_CREATE replaces an element of the same name, so saving into a used storage overwrites the
// old stream.
constexpr DWORD kCreateMode = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kOpenMode = STGM_READ | STGM_SHARE_EXCLUSIVE;

// Gathers the record in memory, so the stream gets a single write. Integers are split by shifts,
// lowest byte first, whatever the machine's byte order.
class PropWriter {
 public:
  void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void U64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void Text(const std::string& s) {
    U32(static_cast<std::uint32_t>(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
  }
  void Raw(const std::uint8_t* p, std::size_t n) { bytes.insert(bytes.end(), p, p + n); }
  std::vector<std::uint8_t> bytes;
};

// Borrows the stream without holding a reference, so the caller must keep it alive.
class PropReader {
 public:
  explicit PropReader(IStream* stream) : m_stream(stream) {}
  HRESULT Raw(void* out, std::size_t n) {
    ULONG done = 0;
    const HRESULT hr = m_stream->Read(out, static_cast<ULONG>(n), &done);
    if (FAILED(hr)) return hr;
    // A read at the end of a stream can succeed with fewer bytes than asked, so the count is
    // checked too.
    return done == n ? S_OK : BURN_E_BAD_STREAM;
  }
  // The bytes 00 08 00 00 give 2048. The top byte is cast before its shift, because 128 or more
  // shifted by 24 would not fit an int.
  HRESULT U32(std::uint32_t* v) {
    std::uint8_t b[4];
    const HRESULT hr = Raw(b, 4);
    if (FAILED(hr)) return hr;
    *v = static_cast<std::uint32_t>(b[0] | b[1] << 8 | b[2] << 16) | static_cast<std::uint32_t>(b[3]) << 24;
    return S_OK;
  }
  // A failed read still writes the target, as 0.
  HRESULT I32(int* v) {
    std::uint32_t u = 0;
    const HRESULT hr = U32(&u);
    *v = static_cast<int>(u);
    return hr;
  }
  HRESULT U64(std::uint64_t* v) {
    std::uint8_t b[8];
    const HRESULT hr = Raw(b, 8);
    if (FAILED(hr)) return hr;
    *v = 0;
    for (int i = 7; i >= 0; --i) *v = (*v << 8) | b[i];
    return S_OK;
  }
  HRESULT Text(std::string* s) {
    std::uint32_t n = 0;
    HRESULT hr = U32(&n);
    if (FAILED(hr)) return hr;
    // The limit is tested before the string is sized, so a damaged count cannot force a huge
    // allocation.
    if (n > kNodePropMaxText) return BURN_E_BAD_STREAM;
    s->assign(n, '\0');
    return n ? Raw(s->data(), n) : S_OK;
  }

 private:
  IStream* m_stream;
};

// Only failure codes return; S_FALSE passes as success. Load therefore tests Decode's result
// itself.
#define RETURN_IF_FAILED(expr)     \
  do {                             \
    const HRESULT hr_ = (expr);    \
    if (FAILED(hr_)) return hr_;   \
  } while (0)

// Index 12 gives "Folder000000012". Load rebuilds the names from the index alone, so the format
// must match what Save used.
std::string ChildStorageName(unsigned index) {
  char name[32];
  std::snprintf(name, sizeof name, "Folder%09u", index);
  return name;
}

}  // namespace

std::vector<std::uint8_t> CNodePropCodec::Encode(const CBurnNode& node) {
  PropWriter w;
  w.U32(static_cast<std::uint32_t>(node.m_children.size()));
  w.U32(node.m_flags);
  w.U32(node.m_dirty);
  w.Text(node.m_name);
  w.Text(node.m_sourcePath);
  w.Text(node.m_alternateName);
  w.U32(node.m_extFlag);
  std::uint8_t record[kFileStatusRecordSize];
  EncodeFileStatus(node.m_status, record);
  w.Raw(record, sizeof record);
  w.U32(static_cast<std::uint32_t>(node.m_fileCount));
  w.U32(static_cast<std::uint32_t>(node.m_folderCount));
  w.U64(node.m_size);
  w.U64(node.m_trackLength);
  w.U32(static_cast<std::uint32_t>(node.m_minutes));
  w.U32(static_cast<std::uint32_t>(node.m_seconds));
  w.U32(static_cast<std::uint32_t>(node.m_frames));
  w.Text(node.m_artist);
  // The block is written at full size even when m_extFlag is 0, then as zeros; the two values
  // before it appear only when the flag is set.
  std::uint8_t block[256] = {};
  if (node.m_extFlag) {
    w.U32(node.m_extValue1);
    w.U32(node.m_extValue2);
    std::memcpy(block, node.m_extBytes, sizeof node.m_extBytes);
  }
  w.Raw(block, sizeof block);
  return w.bytes;
}

HRESULT CNodePropCodec::Decode(IStream* stream, CBurnNode* node, std::uint32_t* childCount) {
  PropReader r(stream);
  RETURN_IF_FAILED(r.U32(childCount));
  RETURN_IF_FAILED(r.U32(&node->m_flags));
  RETURN_IF_FAILED(r.U32(&node->m_dirty));
  // Whatever was saved, a loaded node starts with every kDirtyAll bit set.
  node->m_dirty |= kDirtyAll;
  RETURN_IF_FAILED(r.Text(&node->m_name));
  node->m_displayName = node->m_name;
  RETURN_IF_FAILED(r.Text(&node->m_sourcePath));
  RETURN_IF_FAILED(r.Text(&node->m_alternateName));
  RETURN_IF_FAILED(r.U32(&node->m_extFlag));
  CBurnProject* project = node->m_project;
  // Only plain nodes with a source file are checked. The answer starts at 2, so a check that
  // leaves it alone keeps the node, while 0 and 1 both drop it. The unread rest of the record does
  // not matter, as each node has its own stream.
  if (!(node->m_flags & (kNodePart | kNodeRoot | kNodeFixed | kNodeNewFolder)) && node->m_extFlag == 0 && project &&
      project->GetSourceAnswer() != 3) {
    int answer = 2;
    project->CheckSourceFile(node->m_sourcePath, &answer);
    if (answer == 0 || answer == 1) return S_FALSE;
  }
  std::uint8_t record[kFileStatusRecordSize];
  RETURN_IF_FAILED(r.Raw(record, sizeof record));
  // The path must hold its NUL.
  if (!DecodeFileStatus(record, &node->m_status)) return BURN_E_BAD_STREAM;
  RETURN_IF_FAILED(r.I32(&node->m_fileCount));
  RETURN_IF_FAILED(r.I32(&node->m_folderCount));
  RETURN_IF_FAILED(r.U64(&node->m_size));
  RETURN_IF_FAILED(r.U64(&node->m_trackLength));
  RETURN_IF_FAILED(r.I32(&node->m_minutes));
  RETURN_IF_FAILED(r.I32(&node->m_seconds));
  RETURN_IF_FAILED(r.I32(&node->m_frames));
  RETURN_IF_FAILED(r.Text(&node->m_artist));
  // Without the flag, the zero block is left unread; it is the last field.
  if (node->m_extFlag) {
    RETURN_IF_FAILED(r.U32(&node->m_extValue1));
    RETURN_IF_FAILED(r.U32(&node->m_extValue2));
    std::uint8_t block[256];
    RETURN_IF_FAILED(r.Raw(block, sizeof block));
    std::memcpy(node->m_extBytes, block, sizeof node->m_extBytes);
  }
  return S_OK;
}

HRESULT CBurnNode::Save(IStorage* storage) {
  if (!storage) return E_POINTER;
  {
    CComPtr<IStream> stream;
    RETURN_IF_FAILED(storage->CreateStream("NodeProp", kCreateMode, &stream));
    const std::vector<std::uint8_t> bytes = CNodePropCodec::Encode(*this);
    ULONG done = 0;
    RETURN_IF_FAILED(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &done));
    if (done != bytes.size()) return STG_E_MEDIUMFULL;
  }
  // The children are written after the node's own stream is released, numbered by position, so
  // Load restores their order.
  for (std::size_t i = 0; i < m_children.size(); ++i) {
    CComPtr<IStorage> child;
    RETURN_IF_FAILED(storage->CreateStorage(ChildStorageName(static_cast<unsigned>(i)), kCreateMode, &child));
    RETURN_IF_FAILED(m_children[i]->Save(child));
  }
  return S_OK;
}

HRESULT CBurnNode::Load(IStorage* storage) {
  if (!storage) return E_POINTER;
  std::uint32_t count = 0;
  {
    CComPtr<IStream> stream;
    RETURN_IF_FAILED(storage->OpenStream("NodeProp", kOpenMode, &stream));
    const HRESULT hr = CNodePropCodec::Decode(stream, this, &count);
    // This catches S_FALSE as well as failures, so a dropped node never opens its children.
    if (hr != S_OK) return hr;
  }
  m_stale = 0x3F;
  for (std::uint32_t i = 0; i < count; ++i) {
    auto child = std::make_unique<CAudioTrackNode>(this, nullptr);
    CComPtr<IStorage> sub;
    if (FAILED(storage->OpenStorage(ChildStorageName(i), kOpenMode, &sub))) return E_FAIL;
    const HRESULT hr = child->Load(sub);
    // One unreadable child fails the whole load, but children already added stay in the tree.
    if (FAILED(hr)) return E_FAIL;
    // A dropped child leaves a gap in the numbers only; its later siblings still load.
    if (hr == S_FALSE) continue;
    // The parent clears this flag, so the node on which Load was first called keeps its own.
    child->m_flags &= ~kNodeWritten;
    AddChild(std::move(child));
  }
  return S_OK;
}
