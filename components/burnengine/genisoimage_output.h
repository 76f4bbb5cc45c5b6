#pragma once
// CGenisoimageOutput: what genisoimage writes to its output while it makes
// an image, read piece by piece as it arrives. Its "NN.NN% done" lines give
// the progress; of the other lines the last few are kept, the reason of a
// failure in genisoimage's own words (a run over many files writes a note
// per renamed file, so only a bounded tail and no "Using ..." notes).

#include <cstddef>
#include <string>
#include <vector>

class CGenisoimageOutput {
 public:
  // Takes the next bytes of the output (any split, any bytes).
  void Add(const char* bytes, std::size_t count);
  // The output has ended: a last line without its newline counts too.
  void End();
  // The last "% done" figure in hundredths of a percent (0 before any).
  int Hundredths() const { return m_hundredths; }
  // The kept lines joined with " / ", the latest last; at most four lines
  // of at most 300 bytes each.
  std::string Reason() const;

 private:
  void Line(std::string line);

  std::string m_partial;
  std::vector<std::string> m_tail;
  int m_hundredths = 0;
};
