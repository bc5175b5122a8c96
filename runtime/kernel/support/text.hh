#pragma once

// Small text functions that the kernel's parsers share.

// An integer with an optional sign and an optional base prefix 0b, 0d, 0o or 0x (a plain leading
// 0 is decimal). *end is set after the last character read, or to text when nothing was read.
long _tev_ParseInteger(const char* text, const char** end);

// Case-insensitive comparisons: -1, 0 or 1. The counted form compares at most n characters.
int _tev_StrCaseCmp(const char* a, const char* b);
int _tev_StrNCaseCmp(const char* a, const char* b, unsigned long n);
