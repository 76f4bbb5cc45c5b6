#pragma once
// The digest of a library: what a user would notice of it, as a canonical
// text and a hash of that text. It covers
//   - every field of the tag table with its values (as paths of names),
//   - every record: index, path, kind and its tag values resolved to text
//     per field; a value or field the tag table does not have resolves to
//     "?<n>", so that records saved with another tag table than the one
//     beside them differ from both states,
//   - the tree: each node's field, value, text, own media and children,
//   - the album list: its size and the state kept for each tree node,
//   - per video record its scene list (start, length, picture named).
// Order is kept where it means something (records by index, the media of
// a node, scenes) and sorted where it does not (a record's fields).

#include <cstdint>
#include <string>

class CMediaLibrary;
class CSceneManager;

// The canonical text. `openScenes` (may be null) is a scene manager whose
// open video's list in memory stands for that video's index file on disk
// (a session's changes not yet committed).
std::string LibraryDigestText(const CMediaLibrary& library, CSceneManager* openScenes);

// Tag values of records that the tag table does not have (a value number
// or a field it lacks): records saved with another tag table than the one
// beside them.
int CountUnknownTagValues(const CMediaLibrary& library);

// A 128-bit hash of the text as 32 hex digits.
std::string DigestOf(const std::string& text);
