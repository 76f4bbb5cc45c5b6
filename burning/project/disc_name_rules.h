#pragma once
// The rules for names on a disc that need no project: character classes,
// legalisation of a name for a file-system mode, and numbered work-file
// names. Names are UTF-8; one encoded character is never split, and a
// byte that is not part of a valid sequence counts as an illegal one.

#include <string>

// Legalisation modes.
constexpr int kNameModeNone = 0;
constexpr int kNameModeUdf = 1;
constexpr int kNameModeIso = 2;
constexpr int kNameModeJoliet = 4;

// Name kinds of LegaliseName.
constexpr int kNameKindVolume = 0;
constexpr int kNameKindFolder = 1;
constexpr int kNameKindBase = 2;
constexpr int kNameKindExtension = 3;

int IsIsoDChar(unsigned char c);
int IsFileNameChar(unsigned char c);
int IsTrailingDotOrSpace(const std::string& text);
int CountDecimalDigits(unsigned value);

// Length in bytes of the valid UTF-8 sequence starting at `pos`, 0 when
// the byte there does not start one.
std::size_t Utf8SequenceLength(const std::string& text, std::size_t pos);

std::string LegaliseName(const std::string& name, int mode, int kind);
std::string LegaliseVolumeName(const std::string& name, int fileSystemFlags, int isoOnly);

// "clip.wav" -> "clip_0.wav", then "clip_1.wav", ... (one counter per process).
std::string MakeNumberedName(const std::string& name);

// ASCII letters folded; every other byte compared as it is.
bool EqualsNoCase(const std::string& a, const std::string& b);
std::string ToUpperAscii(std::string text);
