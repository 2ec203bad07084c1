// Where each entry's bytes lie in the archive, and whether two entries share any.
#include <algorithm>
#include <vector>

#include "zip_reader_state.h"

namespace {

constexpr ZPOS64_T kLocalHeaderBytes = 30;

struct Span {
  ZPOS64_T begin;  // the local header
  ZPOS64_T end;    // just after the stored data
  LONG index;
};

// The span of minizip's current entry; false when its local header cannot be read.
bool CurrentSpan(unzFile archive, LONG index, Span* span) {
  unz_file_info64 info;
  if (unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  int method = 0;
  if (unzOpenCurrentFile2(archive, &method, nullptr, 1) != UNZ_OK) return false;
  ZPOS64_T data = unzGetCurrentFileZStreamPos64(archive);
  int extra = unzGetLocalExtrafield(archive, nullptr, 0);
  unzCloseCurrentFile(archive);
  // minizip has checked that the local name is as long as the central directory's.
  ZPOS64_T header = kLocalHeaderBytes + info.size_filename + static_cast<ZPOS64_T>(extra > 0 ? extra : 0);
  span->begin = data >= header ? data - header : 0;
  span->end = data + info.compressed_size;
  span->index = index;
  return true;
}

}  // namespace

DWORD FindOverlappingEntries(ZipReader* reader, LONG* first, LONG* second, const BYTE* considered) {
  if (first) *first = -1;
  if (second) *second = -1;
  if (!reader) return ZIPRES_BAD_ARGUMENT;
  CloseOpenEntry(reader);
  std::vector<Span> spans;
  spans.reserve(static_cast<size_t>(reader->count));
  for (LONG i = 0; i < reader->count; ++i) {
    if (considered && !considered[i]) continue;
    Span span;
    if (!PositionOnEntry(reader, i) || !CurrentSpan(reader->archive, i, &span)) {
      if (first) *first = i;
      return ZIPRES_BAD_ENTRY;
    }
    spans.push_back(span);
  }
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
    return a.begin < b.begin || (a.begin == b.begin && a.index < b.index);
  });
  for (size_t k = 1; k < spans.size(); ++k) {
    if (spans[k].begin < spans[k - 1].end) {
      LONG a = spans[k - 1].index, b = spans[k].index;
      if (first) *first = a < b ? a : b;
      if (second) *second = a < b ? b : a;
      return ZIPRES_BAD_ENTRY;
    }
  }
  return ZIPRES_OK;
}
