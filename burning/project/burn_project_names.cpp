// The naming rules of a project that need its tree and settings.
#include "burning/project/burn_project.h"
#include "burning/project/disc_name_rules.h"

namespace {

void SplitName(const std::string& name, std::string* base, std::string* extension) {
  const auto dot = name.find_last_of('.');
  if (dot == std::string::npos) {
    *base = name;
    extension->clear();
  } else {
    *base = name.substr(0, dot);
    *extension = name.substr(dot + 1);
  }
}

// The first `limit` bytes of `text`, never splitting a character.
std::string CutUtf8(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t pos = 0;
  while (pos < limit) {
    const std::size_t n = Utf8SequenceLength(text, pos);
    const std::size_t step = n == 0 ? 1 : n;
    if (pos + step > limit) break;
    pos += step;
  }
  return text.substr(0, pos);
}

// The Joliet tree written beside UDF keeps the first 103 UTF-16 characters
// of a name; two names alike in those are one name there, and the write
// fails on them.
constexpr std::size_t kJolietNameUnits = 103;

// The UTF-16 characters of the first characters of `text` that fit in
// `units` of them, as its leading bytes (a character past U+FFFF takes two).
std::string CutUtf16Units(const std::string& text, std::size_t units) {
  std::size_t pos = 0;
  std::size_t used = 0;
  while (pos < text.size()) {
    const std::size_t n = Utf8SequenceLength(text, pos);
    const std::size_t step = n == 0 ? 1 : n;
    const std::size_t cost = step == 4 ? 2 : 1;
    if (used + cost > units) break;
    used += cost;
    pos += step;
  }
  return text.substr(0, pos);
}

std::size_t Utf16Units(const std::string& text) {
  std::size_t units = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t n = Utf8SequenceLength(text, pos);
    const std::size_t step = n == 0 ? 1 : n;
    units += step == 4 ? 2 : 1;
    pos += step;
  }
  return units;
}

// Whether two disc names are one name in the Joliet tree beside UDF (whose
// readers take names case-blind, as they do in any Joliet tree).
bool SameJolietName(const std::string& a, const std::string& b) {
  return EqualsNoCase(CutUtf16Units(a, kJolietNameUnits), CutUtf16Units(b, kJolietNameUnits));
}

// A numbered name for `mode`; in UDF mode the number falls within the
// characters the Joliet tree keeps, so that the name stays apart there too.
std::string NumberedName(const std::string& base, const std::string& number, const std::string& tail, int mode) {
  std::string name = base + number + tail;
  if (mode != kNameModeUdf || Utf16Units(name) <= kJolietNameUnits) return name;
  const std::size_t tailUnits = Utf16Units(tail);
  if (tailUnits + number.size() < kJolietNameUnits) {
    return CutUtf16Units(base, kJolietNameUnits - tailUnits - number.size()) + number + tail;
  }
  return CutUtf16Units(base + tail, kJolietNameUnits - number.size()) + number;
}

bool AllDChars(const std::string& text) {
  for (unsigned char c : text)
    if (!IsIsoDChar(c)) return false;
  return true;
}

std::string MakeLongName(const std::string& name, bool folder, std::size_t limit) {
  std::string base;
  std::string extension;
  SplitName(name, &base, &extension);
  const bool hasExtension = !folder && name.find('.') != std::string::npos;
  if (hasExtension && base.size() > limit) return CutUtf8(base, limit) + "." + extension;
  if (!hasExtension) return CutUtf8(name, limit + 4);
  return name;
}

}  // namespace

void CBurnNode::Rename(const std::string& name, int force) {
  if (!m_project) return;
  const int kind = m_project->GetKind();
  if (kind == kBurnKindMp3 || kind == kBurnKindWma) {
    m_displayName = name;
    if ((m_flags & (kNodeFolder | kNodeRoot)) || force) m_name = name;
    return;
  }
  m_name = name;
}

int CBurnProject::IsIsoName(const CBurnNode* node, const std::string& name) const {
  std::string base = name;
  std::string extension;
  FileStatus status;
  node->GetFileRecord(&status);
  if (!status.IsFolder()) SplitName(name, &base, &extension);
  return base.size() <= 8 && extension.size() <= 3 && AllDChars(base) && AllDChars(extension) ? 1 : 0;
}

int CBurnProject::IsNameInUse(const std::string& name, const CBurnNode* node, int mode) const {
  const CBurnNode* parent = node->GetParent();
  if (!parent) return 0;
  for (unsigned i = 0; i < parent->GetChildCount(); ++i) {
    const CBurnNode* sibling = parent->GetChild(i);
    if (sibling == node) continue;
    const bool iso = mode == kNameModeIso && !(sibling->GetFlags() & kNodeImported);
    const std::string& other = iso ? sibling->GetAlternateName() : sibling->GetName(0);
    if (mode == kNameModeUdf ? SameJolietName(other, name) : EqualsNoCase(other, name)) return 1;
  }
  return 0;
}

std::string CBurnProject::MakeUniqueName(const std::string& base, const std::string& extension, int kind,
                                         const CBurnNode* node, int mode) const {
  const std::size_t limit = mode == kNameModeUdf ? 255 : mode == kNameModeIso ? 8 : mode == kNameModeJoliet ? 63 : 0;
  const std::string tail = (kind == 2 && !extension.empty()) ? "." + extension : std::string();
  std::string candidate = base + tail;
  for (unsigned n = 2;; ++n) {
    if (!IsNameInUse(candidate, node, mode)) return candidate;
    if (base.size() + static_cast<std::size_t>(CountDecimalDigits(n)) > limit) break;
    candidate = NumberedName(base, std::to_string(n), tail, mode);
  }
  for (unsigned n = 2;; ++n) {
    const auto digits = static_cast<std::size_t>(CountDecimalDigits(n));
    if (base.size() <= digits) return std::string();
    candidate = CutUtf8(base, base.size() - digits) + std::to_string(n) + tail;
    if (!IsNameInUse(candidate, node, mode)) return candidate;
  }
}

void CBurnProject::SetNodeDiscName(const std::string& name, CBurnNode* node, int unique) {
  FileStatus status;
  node->GetFileRecord(&status);
  const bool folder = status.IsFolder();
  const int kind = folder ? 1 : 2;
  std::string base = name;
  std::string extension;
  if (!folder) SplitName(name, &base, &extension);
  int mode;
  if (m_fsFlags & 1) {
    mode = kNameModeUdf;
  } else if (m_fsFlags & 4) {
    mode = kNameModeJoliet;
  } else {
    if (!folder) extension = LegaliseName(extension, kNameModeIso, kNameKindExtension);
    const std::string isoBase = LegaliseName(base, kNameModeIso, kind);
    std::string iso = MakeUniqueName(isoBase, extension, kind, node, kNameModeIso);
    if (iso.size() > 259) iso.resize(259);
    node->Rename(iso, 1);
    node->SetAlternateName(iso);
    mode = kNameModeJoliet;
  }
  if (m_fsFlags == 2) return;
  const std::size_t limit = ((m_fsFlags & 4) && !(m_fsFlags & 1)) ? 59 : 123;
  std::string longName = MakeLongName(name, folder, limit);
  if (unique) {
    std::string b;
    std::string e;
    if (folder) b = longName;
    else SplitName(longName, &b, &e);
    longName = MakeUniqueName(b, e, kind, node, mode);
  }
  node->Rename(longName, 1);
}

std::string CBurnProject::MakeDiscNameForPath(const std::string& name, std::uint8_t attributes) const {
  const bool folder = (attributes & kFileAttrDirectory) != 0;
  if (m_fsFlags == 2) {
    std::string base;
    std::string extension;
    SplitName(name, &base, &extension);
    const bool dot = name.find('.') != std::string::npos;
    return CutUtf8(ToUpperAscii(base), 8) + (dot ? "." + ToUpperAscii(extension) : std::string());
  }
  const std::size_t limit = ((m_fsFlags & 4) && !(m_fsFlags & 1)) ? 59 : 123;
  // Characters other systems forbid in a name (legal in a Linux file name:
  // "a<b>.jpg", "AC\\DC.mp3") become "_" as the Joliet tree needs them.
  return MakeLongName(LegaliseName(name, kNameModeNone, folder ? kNameKindFolder : kNameKindBase), folder, limit);
}

HRESULT CBurnProject::MakeValidNodeName(CBurnNode* node, std::string* name) {
  std::string text = *name;
  std::size_t first = 0;
  while (first < text.size() && (text[first] == '.' || text[first] == ' ')) ++first;
  text.erase(0, first);
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
  *name = text;
  if (IsNameInUse(text, node, 0)) return 1;
  if (m_fsFlags == 2 && !IsIsoName(node, text)) return E_FAIL;
  FileStatus status;
  node->GetFileRecord(&status);
  if (status.IsFolder()) {
    node->SetAlternateName(LegaliseName(text, kNameModeIso, kNameKindFolder));
  } else {
    std::string base;
    std::string extension;
    SplitName(text, &base, &extension);
    std::string iso = LegaliseName(base, kNameModeIso, kNameKindBase);
    if (text.find('.') != std::string::npos) iso += "." + LegaliseName(extension, kNameModeIso, kNameKindBase);
    node->SetAlternateName(iso);
  }
  node->SetDiscName(text);
  return S_OK;
}

int CBurnProject::IsValidVolumeName(const std::string& name, int isoOnly) const {
  if (name.size() > 15) return 0;
  for (unsigned char c : name)
    if (isoOnly ? !IsIsoDChar(c) : !IsFileNameChar(c)) return 0;
  return 1;
}

int CBurnProject::SetVolumeName(const std::string& name, int isoOnly) {
  const int valid = IsValidVolumeName(name, isoOnly);
  const std::string used = valid ? name : LegaliseVolumeName(name, 4, isoOnly);
  if (m_kind == kBurnKindMixedMode || m_kind == kBurnKindEnhancedCd) {
    for (unsigned i = 0; m_root && i < m_root->GetChildCount(); ++i) {
      CBurnNode* part = m_root->GetChild(i);
      if ((part->GetFlags() & (kNodeFixed | kNodeData | kNodePart)) && part->GetName(0) == m_volumeName) {
        part->Rename(used, 1);
        break;
      }
    }
  } else if (m_kind != kBurnKindMpv && m_kind != kBurnKindHighMat && m_root) {
    m_root->Rename(used, 1);
  }
  m_volumeName = used;
  return valid;
}

void CBurnProject::RebuildName(CBurnNode* node) {
  std::string name = CBurnNode::GetFileNamePart(node->GetUserRenamed() ? node->GetName(0) : node->GetSourcePath());
  if (m_fsFlags == 2) {
    // A node named while Joliet or UDF was chosen has no ISO name yet: it
    // gets the ISO form of its source's name, not an empty one.
    const std::string iso = CBurnNode::GetFileNamePart(node->GetAlternateName());
    if (!iso.empty()) name = iso;
  }
  if (!node->IsFile())
    for (unsigned i = 0; i < node->GetChildCount(); ++i) RebuildName(node->GetChild(i));
  if (!(node->GetFlags() & kNodeFixed)) SetNodeDiscName(name, node, 1);
}

HRESULT CBurnProject::ApplyFileSystemToNames() {
  if (m_kind == kBurnKindMpv || m_kind == kBurnKindHighMat || !m_root) return E_FAIL;
  if (m_root->GetFlags() & kNodeAudio) return E_FAIL;
  if (m_kind == kBurnKindMixedMode || m_kind == kBurnKindEnhancedCd) {
    for (unsigned i = 0; i < m_root->GetChildCount(); ++i) {
      CBurnNode* part = m_root->GetChild(i);
      if (part->GetFlags() & kNodeAudio) continue;
      for (unsigned j = 0; j < part->GetChildCount(); ++j) RebuildName(part->GetChild(j));
    }
  } else {
    for (unsigned i = 0; i < m_root->GetChildCount(); ++i) RebuildName(m_root->GetChild(i));
  }
  return S_OK;
}

HRESULT CBurnProject::ResolveNameClash(const std::string& sourcePath, int context, CBurnNode* node) {
  if (m_addPrompt) {
    int answer = -1;
    m_addPrompt(sourcePath, context, &answer, 0);
    if (answer == 3) {
      m_addAnswer = 3;
      return E_FAIL;
    }
    if (answer == 4) return E_FAIL;
  }
  CBurnNode* parent = node->GetParent();
  if (!parent || (parent->GetFlags() & kNodeAudio)) return S_OK;
  SetNodeDiscName(node->GetName(0), node, 0);
  CBurnNode* clash = nullptr;
  for (unsigned i = 0; i < parent->GetChildCount(); ++i) {
    CBurnNode* c = parent->GetChild(i);
    // Source paths are compared exactly: "Readme.txt" and "README.TXT" are
    // two files here. Only the same source under the same disc name is the
    // same file added again.
    if (c != node && c->GetSourcePath() == sourcePath && EqualsNoCase(c->GetName(0), node->GetName(0))) {
      clash = c;
      break;
    }
  }
  if (!clash) {
    // Another file of this project whose disc name differs only in case (or
    // not at all) would be one file in a case-blind tree, or be replaced by
    // this one on the disc: it keeps its name, this one gets a distinct one.
    // (A name of an imported session is left to stand for the new version
    // of that file, as before.)
    for (unsigned i = 0; i < parent->GetChildCount(); ++i) {
      const CBurnNode* c = parent->GetChild(i);
      // On a UDF disc, names alike in the characters its Joliet tree keeps
      // are kept apart in the same way.
      const bool same = (m_fsFlags & 1) ? SameJolietName(c->GetName(0), node->GetName(0))
                                        : EqualsNoCase(c->GetName(0), node->GetName(0));
      if (c != node && !(c->GetFlags() & kNodeImported) && same) {
        SetNodeDiscName(node->GetName(0), node, 1);
        break;
      }
    }
    return S_OK;
  }
  if (m_addAnswer != 1) {
    // Without a handler the file on the disc is kept.
    int answer = 2;
    const bool imported = (clash->GetFlags() & kNodeImported) != 0;
    if (m_addPrompt) m_addPrompt(sourcePath, context, &answer, imported ? 2 : 1);
    if (imported) answer = 2;
    m_addAnswer = answer;
    if (answer != 0 && answer != 1) return E_FAIL;
  }
  if (m_addAnswer == 0 || m_addAnswer == 1) parent->DeleteChild(clash);  // not leaked
  return S_OK;
}
