/*
 * Turns a SManifest tree into indented XML text with CRLF line ends. SerializeManifest creates a
 * CManifestWriter over a local string, and Root walks the tree once: metadata, context, albums,
 * asset list, marked assets, extra XML. The methods share the output string, which is only
 * appended to, and the current indent, so whatever raises the indent must lower it again. Fixed
 * elements are written by name, while generic SXmlNode subtrees go through Node, which works out
 * prefixes and default namespaces. Absent optionals produce no output.
 */
#include "libs/discformats/grenvik/manifest_writer.h"

#include <string_view>

namespace grenvik {

namespace {

constexpr std::string_view kNewline = "\r\n";

// Bound to the caller's string, which must outlive the writer. Root appends a whole document, so a
// second call would add a second XML declaration to the same string.
class CManifestWriter {
 public:
  explicit CManifestWriter(std::string& out) : m_out(out) {}

  void Root(const SManifest& manifest);

 private:
  void Newline() { m_out += kNewline; }
  void Indent() { m_out.append(m_indent, ' '); }
  // Each Enter needs its Leave: m_indent is unsigned, so one Leave too many wraps it round and
  // Indent would ask for an enormous run of spaces.
  void Enter() { m_indent += 4; }
  void Leave() { m_indent -= 4; }

  void Escaped(std::string_view text, bool attribute);
  void Attribute(std::string_view qualifiedName, const std::optional<std::string>& value);
  void TextElement(std::string_view qualifiedName, const std::optional<std::string>& text);
  // Leaves the tag open so that attributes can follow; the caller writes the closing bracket.
  void StartTag(std::string_view qualifiedName) {
    Indent();
    m_out += '<';
    m_out += qualifiedName;
  }
  // Indents first, so it suits elements whose content ended with a newline. Elements with their
  // text on one line write the end tag themselves.
  void EndTag(std::string_view qualifiedName) {
    Indent();
    m_out += "</";
    m_out += qualifiedName;
    m_out += '>';
    Newline();
  }

  void HeaderTexts(const SHeader& header);
  void Subtrees(const std::optional<SXmlNode>& first, const std::optional<SXmlNode>& second);
  void Node(const SXmlNode& node, const std::string& defaultNamespace);
  void Reference(const SReference& reference);
  void References(const std::vector<SReference>& references) {
    for (const SReference& reference : references) Reference(reference);
  }
  void MarkList(std::string_view qualifiedName, const SMarkList& list);
  void Related(const std::vector<SRelated>& related);
  void Renditions(const std::vector<SRendition>& renditions);
  // An asset element's start tag ends after its id and `more` attributes;
  // its header texts and subtrees follow one level in.
  template <class MoreAttributes>
  void OpenAsset(std::string_view name, const SHeader& header, MoreAttributes more) {
    StartTag(name);
    Attribute("mpv:id", header.id);
    // Runs while the start tag is still open, so `more` may only add attributes; ParSeq adds its
    // hint this way.
    more();
    m_out += '>';
    Newline();
    Enter();
    HeaderTexts(header);
  }
  void OpenAsset(std::string_view name, const SHeader& header) {
    OpenAsset(name, header, [] {});
  }
  // Its related assets and renditions, then its end tag.
  void CloseAsset(std::string_view name, const std::vector<SRelated>& related,
                  const std::vector<SRendition>& renditions) {
    Related(related);
    Renditions(renditions);
    Leave();
    EndTag(name);
  }
  void Album(const SAlbumElement& album);
  void AssetList(const SManifest& manifest);
  void Slot(const SAssetSlot& slot);
  void Simple(const SSimpleElement& element);
  void StillWithAudio(const SStillWithAudioElement& element);
  void StillSequence(const SStillSequenceElement& element);
  void ParSeq(const SParSeqElement& element);
  void MarkedAssets(const SMarkedAssets& marked);

  static std::string MpvName(int kind) { return std::string("mpv:") + ElementName(kind); }

  std::string& m_out;
  std::size_t m_indent = 0;
};

// Copies the text in runs: `plain` marks the start of the part not yet written, and each replaced
// character flushes the run before it. For a&b the run a goes out at i = 1, then the entity, and
// `plain` becomes 2, so the last append adds b.
void CManifestWriter::Escaped(std::string_view text, bool attribute) {
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char* replacement = nullptr;
    switch (c) {
      case '&': replacement = "&amp;"; break;
      case '<': replacement = "&lt;"; break;
      case '>': replacement = "&gt;"; break;
      // A double quote would end an attribute value but is ordinary in element text, so only
      // attributes need it replaced.
      case '"': replacement = attribute ? "&quot;" : nullptr; break;
      case '\n': replacement = "\r\n"; break;
      default: break;
    }
    if (!replacement) continue;
    m_out.append(text.data() + plain, i - plain);
    m_out += replacement;
    plain = i + 1;
  }
  m_out.append(text.data() + plain, text.size() - plain);
}

void CManifestWriter::Attribute(std::string_view qualifiedName, const std::optional<std::string>& value) {
  // An empty optional leaves the attribute out, while a present but empty string still writes it
  // with an empty value.
  if (!value) return;
  m_out += ' ';
  m_out += qualifiedName;
  m_out += "=\"";
  Escaped(*value, true);
  m_out += '"';
}

// Keeps the text and both tags on one line, because added line ends or spaces would become part of
// the text.
void CManifestWriter::TextElement(std::string_view qualifiedName, const std::optional<std::string>& text) {
  if (!text) return;
  StartTag(qualifiedName);
  m_out += '>';
  Escaped(*text, false);
  m_out += "</";
  m_out += qualifiedName;
  m_out += '>';
  Newline();
}

void CManifestWriter::HeaderTexts(const SHeader& header) {
  for (const std::string& contentId : header.contentIds) TextElement("mpv:ContentID", contentId);
  TextElement("mpv:DocumentID", header.documentId);
  TextElement("mpv:InstanceID", header.instanceId);
}

void CManifestWriter::Subtrees(const std::optional<SXmlNode>& first, const std::optional<SXmlNode>& second) {
  // `second` goes out before `first`; swapping the lines would reorder the children of elements
  // that carry both.
  if (second) Node(*second, std::string());
  if (first) Node(*first, std::string());
}

// `defaultNamespace` is the default namespace in force around the node. A URI from the table gives
// a prefixed name and leaves that default alone. Another URI gives a bare name, with an xmlns only
// where it differs from the default, and the children inherit it: under a node in urn:x, a child
// also in urn:x needs no second declaration.
void CManifestWriter::Node(const SXmlNode& node, const std::string& defaultNamespace) {
  if (!node.name) {
    // A nameless node is a mere container: its children are written at the same indent under the
    // same default namespace, and its own text and attributes are not.
    for (const SXmlNode& child : node.children) Node(child, defaultNamespace);
    return;
  }
  std::string qualified;
  std::string childDefault = defaultNamespace;
  const int ns = NamespaceOfUri(node.namespaceUri);
  if (ns != kNsNone) {
    qualified = std::string(NamespaceAt(ns).prefix) + ":" + *node.name;
    StartTag(qualified);
  } else {
    qualified = *node.name;
    StartTag(qualified);
    // A node without a URI inside a non-empty default also lands here and gets an empty xmlns,
    // which takes it out of that default.
    if (node.namespaceUri != defaultNamespace) {
      m_out += " xmlns=\"";
      m_out += node.namespaceUri;
      m_out += '"';
      childDefault = node.namespaceUri;
    }
  }
  for (const SXmlAttribute& attribute : node.attributes) {
    const int attributeNs = NamespaceOfUri(attribute.namespaceUri);
    std::string name = attributeNs != kNsNone ? std::string(NamespaceAt(attributeNs).prefix) + ":" + attribute.name
                                              : attribute.name;
    Attribute(name, attribute.value);
  }
  m_out += '>';
  if (node.text) Escaped(*node.text, false);
  // With children the end tag moves to its own indented line; without them it follows the text
  // directly, so text-only nodes gain no white space.
  if (!node.children.empty()) {
    Newline();
    Enter();
    for (const SXmlNode& child : node.children) Node(child, childDefault);
    Leave();
    Indent();
  }
  m_out += "</";
  m_out += qualified;
  m_out += '>';
  Newline();
}

void CManifestWriter::Reference(const SReference& reference) {
  const std::string name = MpvName(reference.kind);
  StartTag(name);
  Attribute("mpv:id", reference.id);
  Attribute("mpv:idRef", reference.idRef);
  Attribute("mpv:listIDRef", reference.listIDRef);
  Attribute("mpv:manifestLinkIDRef", reference.manifestLinkIDRef);
  if (!reference.first && !reference.second) {
    m_out += "/>";
    Newline();
    return;
  }
  m_out += '>';
  Newline();
  Enter();
  Subtrees(reference.first, reference.second);
  Leave();
  EndTag(name);
}

void CManifestWriter::MarkList(std::string_view qualifiedName, const SMarkList& list) {
  StartTag(qualifiedName);
  Attribute("mpv:id", list.header.id);
  Attribute("mpv:markType", list.markType);
  m_out += '>';
  Newline();
  Enter();
  HeaderTexts(list.header);
  Subtrees(list.header.first, list.header.second);
  References(list.references);
  Leave();
  EndTag(qualifiedName);
}

void CManifestWriter::Related(const std::vector<SRelated>& related) {
  for (const SRelated& entry : related) {
    StartTag("mpv:Related");
    Attribute("mpv:relationship", entry.relationship);
    m_out += '>';
    Newline();
    Enter();
    // References come before the subtrees here; Renditions has them the other way round.
    References(entry.references);
    Subtrees(entry.first, entry.second);
    Leave();
    EndTag("mpv:Related");
  }
}

void CManifestWriter::Renditions(const std::vector<SRendition>& renditions) {
  for (const SRendition& rendition : renditions) {
    StartTag("mpv:Rendition");
    Attribute("mpv:renditionUsage", rendition.usage);
    m_out += '>';
    Newline();
    Enter();
    Subtrees(rendition.first, rendition.second);
    Reference(rendition.reference);
    Leave();
    EndTag("mpv:Rendition");
  }
}

void CManifestWriter::Album(const SAlbumElement& album) {
  OpenAsset("mpvp:Album", album.header);
  Subtrees(album.header.first, album.header.second);
  // Foreground and background are written even when they hold no references.
  MarkList("mpvp:Foreground", album.foreground);
  MarkList("mpvp:Background", album.background);
  for (const SMarkList& list : album.markLists) MarkList("mpv:MarkList", list);
  CloseAsset("mpvp:Album", album.related, album.renditions);
}

void CManifestWriter::Simple(const SSimpleElement& element) {
  const std::string name = MpvName(element.kind);
  OpenAsset(name, element.header);
  for (const SLastURL& entry : element.lastURLs) {
    StartTag("mpv:LastURL");
    Attribute("mpv:hint", entry.hint);
    Attribute("mpv:filesystem", entry.filesystem);
    Attribute("mpv:leaseExpiresDate", entry.leaseExpiresDate);
    Attribute("mpv:leaseDur", entry.leaseDur);
    Attribute("mpv:leaseID", entry.leaseID);
    m_out += '>';
    Escaped(entry.url, false);
    m_out += "</mpv:LastURL>";
    Newline();
  }
  Subtrees(element.header.first, element.header.second);
  CloseAsset(name, element.related, element.renditions);
}

void CManifestWriter::StillWithAudio(const SStillWithAudioElement& element) {
  OpenAsset("mpv:StillWithAudio", element.header);
  Subtrees(element.header.first, element.header.second);
  if (element.still) Reference(*element.still);
  References(element.audio);
  TextElement("mpv:CaptureDur", element.captureDur);
  CloseAsset("mpv:StillWithAudio", element.related, element.renditions);
}

void CManifestWriter::StillSequence(const SStillSequenceElement& element) {
  const std::string name = MpvName(element.kind);
  OpenAsset(name, element.header);
  Subtrees(element.header.first, element.header.second);
  References(element.references);
  // One field serves both sequence kinds, and the kind picks the element name around it.
  TextElement(element.kind == kElementStillPanoramaSequence ? "mpv:CapturePath" : "mpv:CaptureRate",
              element.captureText);
  CloseAsset(name, element.related, element.renditions);
}

void CManifestWriter::ParSeq(const SParSeqElement& element) {
  const std::string name = MpvName(element.kind);
  OpenAsset(name, element.header, [&] { Attribute("mpv:hint", element.hint); });
  Subtrees(element.header.first, element.header.second);
  References(element.references);
  CloseAsset(name, element.related, element.renditions);
}

// A variant holds one alternative, so at most one test succeeds; for std::monostate none does and
// the slot leaves no element.
void CManifestWriter::Slot(const SAssetSlot& slot) {
  if (const auto* simple = std::get_if<SSimpleElement>(&slot)) Simple(*simple);
  if (const auto* still = std::get_if<SStillWithAudioElement>(&slot)) StillWithAudio(*still);
  if (const auto* sequence = std::get_if<SStillSequenceElement>(&slot)) StillSequence(*sequence);
  if (const auto* group = std::get_if<SParSeqElement>(&slot)) ParSeq(*group);
}

void CManifestWriter::AssetList(const SManifest& manifest) {
  StartTag("mpv:AssetList");
  Attribute("mpv:id", manifest.assetListHeader.id);
  m_out += '>';
  Newline();
  HeaderTexts(manifest.assetListHeader);
  Subtrees(manifest.assetListHeader.first, manifest.assetListHeader.second);
  Enter();
  std::size_t number = 0;
  for (const SAssetSlot& slot : manifest.slots) {
    m_out += "<!-- asset ";
    // Counts empty slots too, so the number is the slot's index plus one: with the second of three
    // slots empty, the third is still asset 3.
    m_out += std::to_string(++number);
    m_out += " -->";
    Newline();
    Slot(slot);
  }
  Leave();
  EndTag("mpv:AssetList");
}

// Root calls this without a condition, so a default SMarkedAssets still gives a start and an end
// tag.
void CManifestWriter::MarkedAssets(const SMarkedAssets& marked) {
  StartTag("mpvb:MarkedAssets");
  Attribute("mpv:id", marked.header.id);
  m_out += '>';
  Newline();
  Enter();
  HeaderTexts(marked.header);
  Subtrees(marked.header.first, marked.header.second);
  for (const SMarkList& list : marked.markLists) MarkList("mpv:MarkList", list);
  Related(marked.related);
  Renditions(marked.renditions);
  Leave();
  EndTag("mpvb:MarkedAssets");
}

void CManifestWriter::Root(const SManifest& manifest) {
  m_out += "<?xml version=\"1.0\"?>";
  Newline();
  m_out += "<file:Manifest";
  Newline();
  // Declares each prefix in the namespace table, so Node can use them without declaring them
  // again. The URIs go out unescaped, being constants without special characters.
  for (int i = 0; i < kNamespaceCount; ++i) {
    m_out += "   xmlns:";
    m_out += NamespaceAt(i).prefix;
    m_out += "=\"";
    m_out += NamespaceAt(i).uri;
    m_out += '"';
    Newline();
  }
  for (const SRootAttribute& attribute : manifest.rootAttributes) {
    m_out += "   ";
    if (const int ns = NamespaceOfUri(attribute.namespaceUri); ns != kNsNone) {
      m_out += NamespaceAt(ns).prefix;
      m_out += ':';
    }
    m_out += attribute.name;
    m_out += "=\"";
    Escaped(attribute.value, true);
    m_out += '"';
    Newline();
  }
  m_out += '>';
  Newline();
  Enter();
  if (manifest.metadata) Node(*manifest.metadata, std::string());
  // Tests both values so that no empty context is written when neither is set; with one set,
  // TextElement skips the other.
  if (manifest.wbisCoreAccessPoint || manifest.wbisUploadCompleteURL) {
    StartTag("wbis:Context");
    m_out += '>';
    Newline();
    Enter();
    TextElement("wbis:CoreAccessPoint", manifest.wbisCoreAccessPoint);
    TextElement("wbis:UploadCompleteURL", manifest.wbisUploadCompleteURL);
    Leave();
    EndTag("wbis:Context");
  }
  for (const SAlbumElement& album : manifest.albums) Album(album);
  AssetList(manifest);
  MarkedAssets(manifest.markedAssets);
  if (!manifest.moreXml.children.empty()) {
    Newline();
    m_out += "<!-- moreXml -->";
    Newline();
    Node(manifest.moreXml, std::string());
    Newline();
  }
  Leave();
  m_out += "</file:Manifest>";
  Newline();
}

}  // namespace

// The writer is a temporary holding a reference to `out`, and is gone before `out` is returned.
// The reserve is just a starting size; the string grows past it.
std::string SerializeManifest(const SManifest& manifest) {
  std::string out;
  out.reserve(1024);
  CManifestWriter(out).Root(manifest);
  return out;
}

}  // namespace grenvik
