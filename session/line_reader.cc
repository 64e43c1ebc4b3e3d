#include "session/line_reader.h"

#include "process/stream.h"

namespace {

// What a console reads for a Ctrl+Z.
constexpr int kControlZ = 0x1A;

constexpr int kUtf8Mark[3] = {0xEF, 0xBB, 0xBF};

enum class Mark { kNone, kUtf8, kUtf16 };

// Reads the byte-order mark at the start of `in`, if any: UTF-8, or UTF-16 in
// either byte order. The bytes read that turned out to be no mark are left in
// `ahead`, `*count` of them, for the line.
Mark ReadMark(FILE* in, int (&ahead)[3], int* count) {
  int c = ReadStreamChar(in);
  ahead[0] = c;
  *count = 1;
  if (c == 0xFF || c == 0xFE) {
    int d = ReadStreamChar(in);
    if (d == (c == 0xFF ? 0xFE : 0xFF))
      return Mark::kUtf16;
    ahead[(*count)++] = d;
    return Mark::kNone;
  }
  if (c != kUtf8Mark[0])
    return Mark::kNone;
  for (int i = 1; i < 3; ++i) {
    c = ReadStreamChar(in);
    ahead[(*count)++] = c;
    if (c != kUtf8Mark[i])
      return Mark::kNone;
  }
  *count = 0;
  return Mark::kUtf8;
}

// The next byte of `source`, as ReadStreamChar reads it; at a terminal, with
// the markers of a paste taken out.
int NextByte(LineSource* source) {
  if (!source->terminal)
    return ReadStreamChar(source->in);
  char c;
  while (!NextTypedByte(&source->marks, &c)) {
    int typed = ReadStreamChar(source->in);
    if (typed == EOF) {
      EndTypedBytes(&source->marks);
      return NextTypedByte(&source->marks, &c) ? static_cast<unsigned char>(c) : EOF;
    }
    TakeTypedByte(&source->marks, static_cast<char>(typed));
  }
  return static_cast<unsigned char>(c);
}

}  // namespace

LineRead ReadLine(LineSource* source, char (&line)[kLineSize]) {
  line[0] = '\0';
  if (source->ended)
    return LineRead::kEnd;
  int ahead[3];
  int ahead_count = 0;
  int ahead_next = 0;
  // What is typed at a terminal starts with no byte-order mark, and may start
  // with a paste's marker.
  if (source->at_start && !source->terminal) {
    source->at_start = false;
    if (ReadMark(source->in, ahead, &ahead_count) == Mark::kUtf16) {
      source->ended = true;
      return LineRead::kUtf16;
    }
  }
  auto next = [&] { return ahead_next < ahead_count ? ahead[ahead_next++] : NextByte(source); };

  int length = 0;
  bool too_long = false;
  bool has_nul = false;
  auto keep = [&](char c) {
    if (length < kLineSize - 1)
      line[length++] = c;
    else
      too_long = true;
  };

  int c = next();
  if (c == EOF)
    return LineRead::kEnd;
  if (c == kControlZ && source->console) {
    source->ended = true;
    return LineRead::kEnd;
  }
  while (c != '\n' && c != EOF) {
    if (c > '\r') {  // the common case: none of the characters looked at below
      keep(static_cast<char>(c));
    } else if (c == '\r') {
      // Dropped right before the line feed; kept anywhere else, also at the very
      // end of input.
      c = next();
      if (c == '\n')
        break;
      keep('\r');
      continue;
    } else {
      if (c == '\0')
        has_nul = true;
      keep(static_cast<char>(c));
    }
    c = next();
  }
  line[length] = '\0';

  if (too_long)
    return LineRead::kTooLong;
  if (has_nul)
    return LineRead::kHasNul;
  return LineRead::kLine;
}
