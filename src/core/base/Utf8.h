// UTF-8 checked and made valid, and text in the Windows-1252 code page turned into UTF-8: files
// written on Windows reach the program with names in that code page, and every file the program
// writes holds UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The character as UTF-8 (code below 0x110000).
void AppendUtf8(std::string &out, uint32_t code);

// The length of the valid UTF-8 sequence at the start of s (1 to 4), its code in `code`; 0 when
// s does not start with one (an unexpected or missing continuation byte, an overlong form, a
// surrogate, a code past U+10FFFF). `s` is not empty.
size_t Utf8SequenceAt(std::string_view s, uint32_t &code);

bool IsValidUtf8(std::string_view s);

// Appends the character at the start of s (not empty), or U+FFFD for an invalid sequence there;
// the bytes taken (the whole invalid sequence, as ValidUtf8 replaces it). `code` is the character
// appended.
size_t AppendValidCharacter(std::string &out, std::string_view s, uint32_t &code);

// The text with each invalid sequence (the longest start of a sequence that could still have been
// valid, or else one byte) replaced by U+FFFD.
std::string ValidUtf8(std::string_view s);

// Windows-1252 text as UTF-8; the five bytes that code page leaves unassigned (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) become the C1 characters of the same code, as Windows converts them.
std::string Windows1252ToUtf8(std::string_view s);
