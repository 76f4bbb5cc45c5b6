#pragma once
// One node of a network's programme chain. A chain is a head node (its
// previous link holds the head mark) followed by the programmes, sorted by
// start time; every node owns the node after it, its texts, its copy of the
// source record and the screen rectangle its button gives it. A chain is
// made by constructing a node and adding the first programme to it with
// `Add` (tPI, raw): the node becomes the head.
//
// The chain takes no lock of its own: the guide database guards every
// chain (CEPGDatabase::ReadGuard for readers).

#include <cstdint>
#include <memory>

#include "idl/teletext.h"
#include "platform/win/types.h"
#include "libs/teletext/core/ttx_export.h"

class TTX_EXPORT CEPGProgramming {
 public:
  // The previous link of a chain's head (never dereferenced).
  static CEPGProgramming* HeadMark() { return reinterpret_cast<CEPGProgramming*>(std::uintptr_t{0xFFFEFEFF}); }

  CEPGProgramming() = default;
  // A node owns its texts and the chain behind it: it is not copied.
  CEPGProgramming(const CEPGProgramming&) = delete;
  CEPGProgramming& operator=(const CEPGProgramming&) = delete;

  // The CNI the node carries (the guide database gives each chain's head
  // its network's CNI).
  virtual WORD GetCNI() const;
  virtual CEPGProgramming* GetNext() const;
  // The programme's data; null for a head.
  virtual tProgramming* GetData();
  // Among the nodes that start at or before `to`, the first whose end is
  // at or after `from` (a stop below the start ends the next day), and how
  // many do (at most 255). Null when none.
  virtual CEPGProgramming* Find(DWORD from, DWORD to, BYTE* count, CEPGProgramming** first);
  // Releases the chain behind this node and this node's texts. 0.
  virtual HRESULT Done();
  // Replaces each link that is given. 0.
  virtual HRESULT Update(CEPGProgramming* previous, std::unique_ptr<CEPGProgramming> next);
  // Adds a programme at this node or behind it (see the public form): the
  // node filled, or null when an existing node was refreshed or on
  // failure. A given `previous` becomes this node's previous link; `next`
  // is not taken (a node owns the node after it).
  virtual CEPGProgramming* Add(const tPI* pi, CEPGProgramming* previous, CEPGProgramming* next, bool raw);
  // Adds a programme to the chain whose head this node is (a fresh node
  // becomes a head). Sorted by start; the same start and stop refresh the
  // node in place (null); the same start with another stop goes behind.
  virtual CEPGProgramming* Add(const tPI* pi, bool raw);
  virtual ~CEPGProgramming();
  // The display flags of PI feature flags (kProg*).
  virtual DWORD AddFlags(WORD features) const;
  // "Title (marks,age+)": null without a title.
  virtual std::unique_ptr<char[]> MakeInfo(const tProgramming& data, DWORD flags, BYTE age, bool unused) const;
  // Replaces every `from` by `to`: 1 for an empty or missing text, else 0.
  virtual HRESULT StringConvert(char* text, char from, char to) const;
  // Releases the texts, the tooltip and the record copy.
  virtual void ReleaseBuffers();
  // A zero-filled copy of at most `length` characters (length + 1 bytes);
  // null for a zero length or no source. Unless `raw`: control characters
  // become spaces, leading spaces go, runs of spaces become one, and the
  // German national characters become code page 1252.
  virtual std::unique_ptr<char[]> NewString(std::size_t length, const char* source, bool raw) const;

  // The minimum age of a parental rating (0 for none).
  static BYTE AgeOfRating(BYTE rating);

  // What the programme's button gives the node to own.
  void SetCell(std::unique_ptr<RECT> cell);
  void SetTooltip(std::unique_ptr<char[]> tooltip);
  void SetCNI(WORD cni) { m_cni = cni; }
  bool IsHead() const { return m_previous == HeadMark(); }
  CEPGProgramming* GetPrevious() const { return m_previous; }

 private:
  // Fills this node from `pi`: the node, or null when it was filled before.
  CEPGProgramming* Fill(const tPI& pi, CEPGProgramming* previous, bool raw);
  // Inserts a node for `pi` before this one.
  CEPGProgramming* InsertBefore(const tPI& pi, bool raw);

  tProgramming m_data{};
  CEPGProgramming* m_previous = nullptr;
  std::unique_ptr<CEPGProgramming> m_next;
  WORD m_cni = 0;
  std::unique_ptr<RECT> m_cell;
  // Title, short and long information and the info line back to back in
  // one allocation (a programme is filled once and its texts go together).
  std::unique_ptr<char[]> m_texts;
  std::unique_ptr<char[]> m_tooltip;
  tPI m_pi{};  // the copy of the source record while the node is filled
};
