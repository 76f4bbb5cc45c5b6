/*
 * Holds a compound file in memory as a tree of nodes and shows it through IStorage and IStream
 * objects. The Stg functions load the tree with libgsf or start an empty one and wrap its root;
 * deeper storages and streams are handed out from there. The objects share the tree and one
 * StgDocument, so a change through one is seen at once by others on the same node. Changes reach
 * the disk when the last object holding a writable document goes.
 */
#include "platform/com/storage.h"

#include <fcntl.h>
#include <gsf/gsf.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "platform/com/local_object.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Children are shared pointers, so an open object keeps its node or bytes alive after the entry is
// replaced or destroyed; detached like that, they are no longer saved.
struct StgNode {
  std::map<std::string, std::shared_ptr<StgNode>> storages;
  std::map<std::string, std::shared_ptr<Bytes>> streams;
  GUID clsid{};
};

// The file stores the first three fields low byte first, whatever the host's order, and Data4 as
// it stands: Data1 0x12345678 becomes 78 56 34 12.
void GuidToBytes(const GUID& g, std::uint8_t out[16]) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(g.Data1 >> (8 * i));
  out[4] = static_cast<std::uint8_t>(g.Data2);
  out[5] = static_cast<std::uint8_t>(g.Data2 >> 8);
  out[6] = static_cast<std::uint8_t>(g.Data3);
  out[7] = static_cast<std::uint8_t>(g.Data3 >> 8);
  std::memcpy(out + 8, g.Data4, 8);
}

GUID GuidFromBytes(const std::uint8_t in[16]) {
  GUID g{};
  // The top byte is made unsigned before its shift; as an int, 0x80 or more shifted by 24 would
  // run into the sign bit.
  g.Data1 = static_cast<std::uint32_t>(in[0] | in[1] << 8 | in[2] << 16) | static_cast<std::uint32_t>(in[3]) << 24;
  g.Data2 = static_cast<std::uint16_t>(in[4] | in[5] << 8);
  g.Data3 = static_cast<std::uint16_t>(in[6] | in[7] << 8);
  std::memcpy(g.Data4, in + 8, 8);
  return g;
}

void EnsureGsf() {
  static std::once_flag once;
  std::call_once(once, [] { gsf_init(); });
}

// Reads the tree below an OLE storage; false when it is damaged.
bool ReadTree(GsfInfile* dir, StgNode* node, int depth) {
  // The root is depth 0, so storages nest down to depth 64; a deeper file fails here instead of
  // using up the stack.
  if (depth > 64) return false;
  if (GSF_IS_INFILE_MSOLE(dir)) {
    std::uint8_t id[16] = {};
    if (gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(dir), id)) node->clsid = GuidFromBytes(id);
  }
  const int count = gsf_infile_num_children(dir);
  for (int i = 0; i < count; ++i) {
    const char* name = gsf_infile_name_by_index(dir, i);
    GsfInput* child = gsf_infile_child_by_index(dir, i);
    if (!child || !name) {
      if (child) g_object_unref(child);
      return false;
    }
    bool ok = true;
    // A stream of a compound file is an infile to libgsf too, so the type alone does not decide: a
    // child count of -1 marks a stream, while an empty storage has 0.
    if (GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0) {
      auto sub = std::make_shared<StgNode>();
      ok = ReadTree(GSF_INFILE(child), sub.get(), depth + 1);
      node->storages[name] = sub;
    } else {
      auto bytes = std::make_shared<Bytes>(static_cast<std::size_t>(gsf_input_size(child)));
      if (!bytes->empty() && !gsf_input_read(child, bytes->size(), bytes->data())) ok = false;
      node->streams[name] = bytes;
    }
    g_object_unref(child);
    if (!ok) return false;
  }
  return true;
}

// Writes a node's streams, then its storages by recursion. Each child is closed and released even
// after a failed write, and a failed close fails the whole tree.
bool WriteTree(GsfOutfile* dir, const StgNode& node) {
  std::uint8_t id[16];
  GuidToBytes(node.clsid, id);
  if (GSF_IS_OUTFILE_MSOLE(dir)) gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(dir), id);
  for (const auto& [name, bytes] : node.streams) {
    GsfOutput* out = gsf_outfile_new_child(dir, name.c_str(), FALSE);
    if (!out) return false;
    const bool ok = bytes->empty() || gsf_output_write(out, bytes->size(), bytes->data());
    const bool closed = gsf_output_close(out);
    g_object_unref(out);
    if (!ok || !closed) return false;
  }
  for (const auto& [name, sub] : node.storages) {
    GsfOutput* out = gsf_outfile_new_child(dir, name.c_str(), TRUE);
    if (!out) return false;
    const bool ok = WriteTree(GSF_OUTFILE(out), *sub);
    const bool closed = gsf_output_close(out);
    g_object_unref(out);
    if (!ok || !closed) return false;
  }
  return true;
}

// One open compound file: its tree, where it goes back to, its lock.
struct StgDocument {
  std::string path;
  bool writable = false;
  int lockFd = -1;
  std::shared_ptr<StgNode> root = std::make_shared<StgNode>();

  // Writes the whole tree to path, replacing what was there. The container is closed before the
  // file under it, since its close completes the compound file. The closes still run after an
  // earlier failure, which the result keeps.
  bool Flush() const {
    GError* error = nullptr;
    GsfOutput* file = gsf_output_stdio_new(path.c_str(), &error);
    if (!file) {
      if (error) g_error_free(error);
      return false;
    }
    GsfOutfile* ole = gsf_outfile_msole_new(file);
    bool ok = ole && WriteTree(ole, *root);
    if (ole) {
      ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
      g_object_unref(ole);
    }
    ok = (gsf_output_is_closed(file) || gsf_output_close(file)) && ok;
    g_object_unref(file);
    return ok;
  }

  // Runs when the last storage or stream object lets go. Closing lockFd gives up the lock, so it
  // comes after the write.
  ~StgDocument() {
    if (writable) Flush();
    if (lockFd >= 0) close(lockFd);
  }
};

class CStgStream final : public CLocalComObject<CStgStream, IStream> {
 public:
  CStgStream(std::shared_ptr<StgDocument> doc, std::shared_ptr<Bytes> bytes, bool writable)
      : m_doc(std::move(doc)), m_bytes(std::move(bytes)), m_writable(writable) {}

  HRESULT Read(void* data, ULONG size, ULONG* done) override {
    if (!data && size) return STG_E_INVALIDPOINTER;
    // Past the end nothing is left, and the read succeeds with 0 bytes. With 10 bytes, position 8
    // and size 4, n is 2 and the position ends at 10.
    const std::uint64_t left = m_pos < m_bytes->size() ? m_bytes->size() - m_pos : 0;
    const ULONG n = static_cast<ULONG>(std::min<std::uint64_t>(left, size));
    if (n) std::memcpy(data, m_bytes->data() + m_pos, n);
    m_pos += n;
    if (done) *done = n;
    return S_OK;
  }
  HRESULT Write(const void* data, ULONG size, ULONG* done) override {
    if (done) *done = 0;
    if (!m_writable) return STG_E_ACCESSDENIED;
    if (!data && size) return STG_E_INVALIDPOINTER;
    // A gap before the position is filled with zeros: 2 bytes written at position 10 of a 4-byte
    // stream make it 12 long, with bytes 4 to 9 zero.
    if (m_pos + size > m_bytes->size()) m_bytes->resize(static_cast<std::size_t>(m_pos + size));
    if (size) std::memcpy(m_bytes->data() + m_pos, data, size);
    m_pos += size;
    if (done) *done = size;
    return S_OK;
  }
  HRESULT Seek(std::int64_t move, DWORD origin, std::uint64_t* position) override {
    std::int64_t base = 0;
    if (origin == STREAM_SEEK_CUR) base = static_cast<std::int64_t>(m_pos);
    else if (origin == STREAM_SEEK_END) base = static_cast<std::int64_t>(m_bytes->size());
    else if (origin != STREAM_SEEK_SET) return STG_E_INVALIDFUNCTION;
    // A target before the start is refused and the position kept; one past the end is allowed.
    if (base + move < 0) return STG_E_INVALIDFUNCTION;
    m_pos = static_cast<std::uint64_t>(base + move);
    if (position) *position = m_pos;
    return S_OK;
  }
  HRESULT SetSize(std::uint64_t size) override {
    if (!m_writable) return STG_E_ACCESSDENIED;
    if (size > 0x7FFFFFFFull) return STG_E_MEDIUMFULL;
    m_bytes->resize(static_cast<std::size_t>(size));
    return S_OK;
  }
  HRESULT Stat(STATSTG* stat, DWORD) override {
    if (!stat) return STG_E_INVALIDPOINTER;
    stat->cbSize = m_bytes->size();
    return S_OK;
  }

 private:
  // Held only to keep the document alive, so a stream may outlive its storage and still be written
  // back.
  std::shared_ptr<StgDocument> m_doc;
  std::shared_ptr<Bytes> m_bytes;
  bool m_writable;
  std::uint64_t m_pos = 0;
};

// Shows one node of the tree. The write right belongs to the object, not the node: the Open
// methods grant it only if this storage has it and the mode asks for it.
class CStgStorage final : public CLocalComObject<CStgStorage, IStorage> {
 public:
  CStgStorage(std::shared_ptr<StgDocument> doc, std::shared_ptr<StgNode> node, bool writable)
      : m_doc(std::move(doc)), m_node(std::move(node)), m_writable(writable) {}

  HRESULT CreateStream(const std::string& name, DWORD, IStream** stream) override {
    if (!stream) return STG_E_INVALIDPOINTER;
    *stream = nullptr;
    if (!m_writable) return STG_E_ACCESSDENIED;
    if (name.empty() || name.size() > 31) return STG_E_INVALIDFUNCTION;
    // A name is either a storage or a stream, so a storage of that name goes with all it holds. An
    // existing stream is replaced by an empty one.
    m_node->storages.erase(name);
    auto bytes = std::make_shared<Bytes>();
    m_node->streams[name] = bytes;
    return Hand(new (std::nothrow) CStgStream(m_doc, bytes, true), stream);
  }
  HRESULT OpenStream(const std::string& name, DWORD mode, IStream** stream) override {
    if (!stream) return STG_E_INVALIDPOINTER;
    *stream = nullptr;
    auto it = m_node->streams.find(name);
    if (it == m_node->streams.end()) return STG_E_FILENOTFOUND;
    const bool write = (mode & (STGM_WRITE | STGM_READWRITE)) != 0;
    if (write && !m_writable) return STG_E_ACCESSDENIED;
    return Hand(new (std::nothrow) CStgStream(m_doc, it->second, write), stream);
  }
  HRESULT CreateStorage(const std::string& name, DWORD, IStorage** storage) override {
    if (!storage) return STG_E_INVALIDPOINTER;
    *storage = nullptr;
    if (!m_writable) return STG_E_ACCESSDENIED;
    if (name.empty() || name.size() > 31) return STG_E_INVALIDFUNCTION;
    m_node->streams.erase(name);
    auto node = std::make_shared<StgNode>();
    m_node->storages[name] = node;
    return Hand(new (std::nothrow) CStgStorage(m_doc, node, true), storage);
  }
  HRESULT OpenStorage(const std::string& name, DWORD mode, IStorage** storage) override {
    if (!storage) return STG_E_INVALIDPOINTER;
    *storage = nullptr;
    auto it = m_node->storages.find(name);
    if (it == m_node->storages.end()) return STG_E_FILENOTFOUND;
    const bool write = (mode & (STGM_WRITE | STGM_READWRITE)) != 0;
    if (write && !m_writable) return STG_E_ACCESSDENIED;
    return Hand(new (std::nothrow) CStgStorage(m_doc, it->second, write), storage);
  }
  HRESULT EnumElements(std::vector<StorageElement>* elements) override {
    if (!elements) return STG_E_INVALIDPOINTER;
    elements->clear();
    for (const auto& [name, sub] : m_node->storages) elements->push_back({name, true, 0});
    for (const auto& [name, bytes] : m_node->streams) elements->push_back({name, false, bytes->size()});
    // Each map is in order by itself, but storages were added before streams: storage "b" and
    // stream "a" must come out as a, b.
    std::sort(elements->begin(), elements->end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return S_OK;
  }
  HRESULT DestroyElement(const std::string& name) override {
    if (!m_writable) return STG_E_ACCESSDENIED;
    if (m_node->storages.erase(name) + m_node->streams.erase(name) == 0) return STG_E_FILENOTFOUND;
    return S_OK;
  }
  HRESULT SetClass(const GUID& clsid) override {
    if (!m_writable) return STG_E_ACCESSDENIED;
    m_node->clsid = clsid;
    return S_OK;
  }
  HRESULT GetClass(GUID* clsid) override {
    if (!clsid) return STG_E_INVALIDPOINTER;
    *clsid = m_node->clsid;
    return S_OK;
  }

  // Adds the caller's reference to a new object. Null means that the nothrow new failed; *out is
  // then not touched, so callers set it to null beforehand.
  template <class T, class I>
  static HRESULT Hand(T* object, I** out) {
    if (!object) return E_OUTOFMEMORY;
    object->AddRef();
    *out = object;
    return S_OK;
  }

 private:
  std::shared_ptr<StgDocument> m_doc;
  std::shared_ptr<StgNode> m_node;
  bool m_writable;
};

// Without STGM_SHARE_EXCLUSIVE no lock is taken or looked for. The lock belongs to this
// descriptor, so a second exclusive open conflicts even within one process. After a failed flock
// the descriptor stays in doc, whose destructor closes it.
HRESULT LockFile(StgDocument* doc, DWORD mode) {
  if (!(mode & STGM_SHARE_EXCLUSIVE)) return S_OK;
  doc->lockFd = open(doc->path.c_str(), O_RDONLY | O_CLOEXEC);
  if (doc->lockFd < 0) return STG_E_FILENOTFOUND;
  if (flock(doc->lockFd, LOCK_EX | LOCK_NB) != 0) return STG_E_SHAREVIOLATION;
  return S_OK;
}

// Whether the first directory entry, the root storage, names siblings. A
// compound file's root has none (both links "no stream"); a damaged file
// whose root has them is refused, since the reader below loses the entries
// it reaches through them (they belong to no storage) when it frees the
// file. A file too short or too strange to tell is left to the reader.
bool RootHasSiblings(GsfInput* input) {
  std::uint8_t header[0x34];
  // gsf_input_seek returns true on failure, while gsf_input_read returns null, so only the read is
  // negated.
  if (gsf_input_size(input) < static_cast<gsf_off_t>(sizeof header) || gsf_input_seek(input, 0, G_SEEK_SET) ||
      !gsf_input_read(input, sizeof header, header)) {
    return false;
  }
  const unsigned shift = header[0x1E] | header[0x1F] << 8;
  const std::uint32_t directory =
      header[0x30] | header[0x31] << 8 | header[0x32] << 16 | static_cast<std::uint32_t>(header[0x33]) << 24;
  if ((shift != 9 && shift != 12) || directory >= 0xFFFFFFFAu) return false;
  // The header takes the place of one sector, so sector n begins at (n + 1) << shift. With shift 9
  // and directory 1 the entry is at 1024 and its two links at 1092 to 1099, so the file needs at
  // least 1100 bytes.
  const gsf_off_t entry = (static_cast<gsf_off_t>(directory) + 1) << shift;
  std::uint8_t links[8];
  if (entry + 0x4C > gsf_input_size(input) || gsf_input_seek(input, entry + 0x44, G_SEEK_SET) ||
      !gsf_input_read(input, sizeof links, links)) {
    return false;
  }
  gsf_input_seek(input, 0, G_SEEK_SET);
  for (const std::uint8_t byte : links) {
    // "No stream" is 0xFFFFFFFF, so one byte other than 0xFF shows that a link is set.
    if (byte != 0xFF) return true;
  }
  return false;
}

HRESULT ReadDocument(GsfInput* input, StgNode* root) {
  if (RootHasSiblings(input)) return STG_E_INVALIDHEADER;
  // The check above can return with the input moved, so it is rewound for the reader.
  gsf_input_seek(input, 0, G_SEEK_SET);
  GError* error = nullptr;
  GsfInfile* ole = gsf_infile_msole_new(input, &error);
  if (!ole) {
    if (error) g_error_free(error);
    return STG_E_INVALIDHEADER;
  }
  const bool ok = ReadTree(ole, root, 0);
  g_object_unref(ole);
  return ok ? S_OK : STG_E_INVALIDHEADER;
}

}  // namespace

HRESULT StgCreateDocfile(const std::string& path, DWORD mode, IStorage** storage) {
  if (!storage) return STG_E_INVALIDPOINTER;
  *storage = nullptr;
  EnsureGsf();
  if (!(mode & STGM_CREATE) && access(path.c_str(), F_OK) == 0) return STG_E_FILEALREADYEXISTS;
  auto doc = std::make_shared<StgDocument>();
  doc->path = path;
  // Writing the empty tree now reports an unusable path to the caller and makes the file that
  // LockFile opens, as that does not create one.
  if (!doc->Flush()) return STG_E_ACCESSDENIED;
  if (const HRESULT hr = LockFile(doc.get(), mode); FAILED(hr)) return hr;
  // Set only here, so that a failed create does not write again from the destructor.
  doc->writable = true;
  // Copied first: the arguments below may be evaluated in either order, and doc may be moved from
  // before its root is read.
  auto root = doc->root;
  return CStgStorage::Hand(new (std::nothrow) CStgStorage(std::move(doc), std::move(root), true), storage);
}

HRESULT StgOpenStorage(const std::string& path, DWORD mode, IStorage** storage) {
  if (!storage) return STG_E_INVALIDPOINTER;
  *storage = nullptr;
  EnsureGsf();
  auto doc = std::make_shared<StgDocument>();
  doc->path = path;
  if (const HRESULT hr = LockFile(doc.get(), mode); FAILED(hr)) return hr;
  GError* error = nullptr;
  GsfInput* input = gsf_input_stdio_new(path.c_str(), &error);
  if (!input) {
    if (error) g_error_free(error);
    return STG_E_FILENOTFOUND;
  }
  const HRESULT hr = ReadDocument(input, doc->root.get());
  g_object_unref(input);
  if (FAILED(hr)) return hr;
  const bool write = (mode & (STGM_WRITE | STGM_READWRITE)) != 0;
  // Stays false until the tree is complete; otherwise a failed read would make the destructor
  // overwrite the file with a partial tree.
  doc->writable = write;
  auto root = doc->root;
  return CStgStorage::Hand(new (std::nothrow) CStgStorage(std::move(doc), std::move(root), write), storage);
}

// ReadTree copies the bytes, and FALSE leaves the buffer to the caller, so data need only last for
// this call. With no path, lock or write right, the document's destructor does nothing.
HRESULT StgOpenStorageOnMemory(const std::uint8_t* data, std::size_t size, IStorage** storage) {
  if (!storage || (!data && size)) return STG_E_INVALIDPOINTER;
  *storage = nullptr;
  EnsureGsf();
  auto doc = std::make_shared<StgDocument>();
  GsfInput* input = gsf_input_memory_new(data, static_cast<gsf_off_t>(size), FALSE);
  if (!input) return STG_E_INVALIDHEADER;
  const HRESULT hr = ReadDocument(input, doc->root.get());
  g_object_unref(input);
  if (FAILED(hr)) return hr;
  auto root = doc->root;
  return CStgStorage::Hand(new (std::nothrow) CStgStorage(std::move(doc), std::move(root), false), storage);
}
